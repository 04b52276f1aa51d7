// Opening the person editor on a person with many set rows: from creating the window until it is
// shown and painted, with the record read, every page built and every grid filled with captions.
#include "BenchSupport.h"

#include "app/MainModule.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "editor/FrmPersonEditor.h"
#include "editor/PersonData.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

const QString kId = QStringLiteral("00000000-0000-0000-0000-000000000001");

QString valueFor(Connection &db, const ColumnDef &column, int n)
{
    switch (column.kind) {
    case ColumnKind::Date: return QStringLiteral("'%1'").arg(QDate(1990, 1, 1).addDays(n * 40).toString(Qt::ISODate));
    case ColumnKind::Number: return QString::number(n);
    case ColumnKind::YesNo: return QStringLiteral("1");
    case ColumnKind::Code: {
        Recordset rs = db.openRecordset(QStringLiteral("select DmCod from %1 where DmAttr = true").arg(column.codeTable));
        for (int skip = n % 7; skip > 0 && !rs.eof(); --skip)
            rs.moveNext();
        return rs.eof() ? QStringLiteral("null") : QStringLiteral("'%1'").arg(sqlEscape(rs.value(0).toString()));
    }
    default: {
        const QString text = QStringLiteral("第 %1 条：某某研究院高级工程师，负责某项目").arg(n);
        return QStringLiteral("'%1'").arg(sqlEscape(text.left(column.length > 0 ? column.length : text.size())));
    }
    }
}

// A person with `rows` rows spread over the information sets in turn, every column filled.
void storePerson(Connection &db, int rows)
{
    db.execute(QStringLiteral("insert into A01 (A00, A0101, A0104, A0107, A0117, A01098) values "
                              "('%1', '王大明', '1', '1960-03-08', '01', 1)").arg(kId));
    const QList<const TableDef *> sets = InformationSets();
    for (int n = 0; n < rows; ++n) {
        const TableDef &set = *sets.at(n % sets.size());
        QStringList names{QStringLiteral("A00")};
        QStringList values{QStringLiteral("'%1'").arg(kId)};
        for (const ColumnDef &column : set.columns) {
            if (column.name == QLatin1String("A00"))
                continue;
            names << column.name;
            values << (column.name == set.orderColumn() ? QString::number(n) : valueFor(db, column, n));
        }
        db.execute(QStringLiteral("insert into %1 (%2) values (%3)").arg(set.name, names.join(QLatin1Char(',')),
                                                                       values.join(QLatin1Char(','))));
    }
}

void BM_OpenEditor(benchmark::State &state)
{
    const ShippedDatabaseCopy database;
    storePerson(gcnnDatabase, int(state.range(0)));
    for (auto _ : state) {
        FrmPersonEditor editor(gcnnDatabase, 3, kId, database.folder());
        if (!editor.load())
            state.SkipWithError("the editor did not load");
        editor.show();
        QCoreApplication::processEvents();
        editor.repaint();
        editor.hide();
    }
    state.SetLabel(std::to_string(state.range(0)) + " set rows");
}
// 40 rows over all sets, and 40 rows in every one of the 17 sets.
BENCHMARK(BM_OpenEditor)->Arg(40)->Arg(680)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv);
}
