// The import of a package against its floor, and the list steps of both wizards:
// - BM_ImportMerge/N/R: MergePackage of N persons (about 40 rows each over 13 information sets) into a
//   database without them (R = 0) or holding them already, so that every person is replaced (R = 1);
// - BM_ParseAndInsert/N: the floor: every member read with Recordset::openFile and its rows inserted
//   with plain sqlite3 prepared statements in one transaction;
// - BM_ExportListStep / BM_ImportListStep: the export wizard's loading and its person step, and the
//   import wizard's package step (unpack, person list, select-all) and person step, at 10,000 persons.
#include "BenchSupport.h"

#include "app/MainModule.h"
#include "app/MessageBox.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "exchange/ModPersonDataEmpOrImp.h"
#include "exchange/frmDataEmport.h"
#include "exchange/frmDataImport.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

class QuietMessages : public MessageHandler {
public:
    MsgResult show(const MessageRequest &request) override
    {
        if (request.buttons != MsgButtons::YesNo)
            std::fprintf(stderr, "message: %s\n", qPrintable(request.text));
        return request.buttons == MsgButtons::YesNo ? MsgResult::Yes : MsgResult::Ok;
    }
};

// Rows per person and set: 1 + 1 + 38 over the sets below, 40 in all.
const std::map<QString, int> kRowsPerPerson{{"A24", 2}, {"A16", 8}, {"A92", 3}, {"A06", 3}, {"A08", 4}, {"A09", 2},
                                            {"A10", 2}, {"A11", 4}, {"A22", 5}, {"A21", 3}, {"A17", 2}};

void execute(Connection &db, const QString &sql)
{
    db.check(sqlite3_exec(db.handle(), sql.toUtf8().constData(), nullptr, nullptr, nullptr), sql);
}

// Persons p0.. with their sets, written by plain SQL so that setting up stays quick.
void seedPersons(Connection &db, int persons)
{
    execute(db, "BEGIN");
    execute(db, QStringLiteral("insert into B01 (DmCod,DmLevCod,DmCpt) values ('001000000000000','001','本单位')"));
    execute(db, QStringLiteral("insert into B01 (DmCod,DmLevCod,DmCpt) values ('001001000000000','001001','下级单位')"));
    const QString series = QStringLiteral("with recursive n(i) as (select 0 union all select i + 1 from n where i < %1) ").arg(persons - 1);
    execute(db, series + QStringLiteral("insert into A01 (A00,A0101,A0102,A0104,A0107,A0117,A0134,A0141,A0184,A01006,"
                                        "A01024,A01098,A01B00) select printf('%08d-0000-4000-8000-000000000000', i), "
                                        "'专家' || i, 'ZJ', '1', '1960-05-01', '01', '1985.07', '13', '11010119600501' || i, "
                                        "'0101', 1, i + 1, '001001000000000' from n"));
    execute(db, series + QStringLiteral("insert into A37 (A00,A3701,A3704,A3707C,A3708) select "
                                        "printf('%08d-0000-4000-8000-000000000000', i), '北京市海淀区某某路' || i || '号', "
                                        "'100080', '13800000000', 'x' || i || '@example.org' from n"));
    for (const auto &[table, rows] : kRowsPerPerson) {
        const TableDef *def = findTable(table);
        for (int k = 1; k <= rows; ++k) {
            QStringList columns{QStringLiteral("A00")}, values{QStringLiteral("printf('%08d-0000-4000-8000-000000000000', i)")};
            for (const ColumnDef &c : def->columns.mid(1, 3)) {
                columns << c.name;
                switch (c.kind) {
                case ColumnKind::Date: values << QStringLiteral("'2001.09'"); break;
                case ColumnKind::Number: values << QString::number(k); break;
                case ColumnKind::YesNo: values << QStringLiteral("1"); break;
                case ColumnKind::Code: values << QStringLiteral("'01'"); break;
                default: values << QStringLiteral("'第%1条<&>'").arg(k); break;
                }
            }
            if (!def->orderColumn().isEmpty() && !columns.contains(def->orderColumn())) {
                columns << def->orderColumn();
                values << QString::number(k);
            }
            execute(db, series + QStringLiteral("insert into %1 (%2) select %3 from n")
                                     .arg(table, columns.join(','), values.join(',')));
        }
    }
    execute(db, "COMMIT");
}

// A sender's package of `persons` persons, unpacked, and a receiver holding the same persons.
struct PackageFixture {
    QTemporaryDir dir;
    QString folder, receiver, package;
    Collection persons;
    explicit PackageFixture(int count)
    {
        QuietMessages quiet;
        setMessageHandler(&quiet);
        qputenv("WELVARIN_HOME", QFile::encodeName(dir.path()));
        receiver = dir.filePath(QStringLiteral("receiver.mdb"));
        QFile::copy(QStringLiteral(WELVARIN_BUILD_DIR "/Dravik.mdb"), receiver);
        QFile::copy(QStringLiteral(WELVARIN_BUILD_DIR "/Dravik.mdb"), dir.filePath(QStringLiteral("Dravik.mdb")));
        gcnnDatabase.openFile(dir.filePath(QStringLiteral("Dravik.mdb")));
        seedPersons(gcnnDatabase, count);
        for (Recordset rs = gcnnDatabase.openRecordset(QStringLiteral("select A00 from A01")); !rs.eof(); rs.moveNext())
            persons << rs.value(0).toString();
        gintEdition = 1;
        gstrUnitCode = QStringLiteral("001000000000000");
        gstrPhotoPath = dir.filePath(QStringLiteral("ExpertPhotos"));
        package = dir.filePath(QStringLiteral("package.arj"));
        WritePackage(package, persons);
        gcnnDatabase.close();
        folder = dir.filePath(QStringLiteral("members"));
        UnpackToFolder(package, folder);
        Connection db;
        db.openFile(receiver);
        seedPersons(db, count);
        setMessageHandler(nullptr);
    }
};

PackageFixture &fixture(int persons)
{
    static std::map<int, std::unique_ptr<PackageFixture>> fixtures;
    auto &f = fixtures[persons];
    if (!f)
        f = std::make_unique<PackageFixture>(persons);
    return *f;
}

QString workingCopy(const PackageFixture &f)
{
    const QString path = f.dir.filePath(QStringLiteral("work.mdb"));
    QFile::remove(path);
    QFile::copy(f.receiver, path);
    return path;
}

// range(1): 1 when the receiver holds the persons already, so the merge also deletes them.
void BM_ImportMerge(benchmark::State &state)
{
    PackageFixture &f = fixture(int(state.range(0)));
    QuietMessages quiet;
    setMessageHandler(&quiet);
    qint64 rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        gcnnDatabase.openFile(workingCopy(f));
        if (state.range(1) == 0)
            execute(gcnnDatabase, "delete from A01");
        state.ResumeTiming();
        const bool merged = MergePackage(f.folder, f.persons, QStringLiteral("001"));
        state.PauseTiming();
        if (!merged) {
            state.SkipWithError("merge refused");
            break;
        }
        rows = gcnnDatabase.execute(QStringLiteral("select count(*) from A16")).value(0).toLongLong();
        gcnnDatabase.close();
        state.ResumeTiming();
    }
    setMessageHandler(nullptr);
    state.counters["A16 rows"] = double(rows);
    state.counters["persons_per_second"] = benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ParseAndInsert(benchmark::State &state)
{
    PackageFixture &f = fixture(int(state.range(0)));
    qint64 rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Connection db;
        db.openFile(workingCopy(f));
        execute(db, "delete from A01");
        state.ResumeTiming();
        rows = 0;
        execute(db, "BEGIN");
        for (const QString &name : QDir(f.folder).entryList({QStringLiteral("A*.xml")}, QDir::Files, QDir::Name)) {
            const Recordset rs = Recordset::openFile(QDir(f.folder).filePath(name));
            QStringList marks;
            for (int i = 0; i < rs.fieldCount(); ++i)
                marks << QStringLiteral("?");
            const QByteArray sql = QStringLiteral("insert into %1 values (%2)").arg(name.chopped(4), marks.join(',')).toUtf8();
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(db.handle(), sql.constData(), -1, &st, nullptr);
            for (int r = 0; r < rs.recordCount(); ++r, ++rows) {
                for (int i = 0; i < rs.fieldCount(); ++i) {
                    const QVariant v = rs.valueAt(r, i);
                    if (v.isNull())
                        sqlite3_bind_null(st, i + 1);
                    else {
                        const QByteArray text = storedText(v).toUtf8();
                        sqlite3_bind_text(st, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                    }
                }
                sqlite3_step(st);
                sqlite3_reset(st);
            }
            sqlite3_finalize(st);
        }
        execute(db, "COMMIT");
    }
    state.counters["rows"] = double(rows);
}

void BM_ExportListStep(benchmark::State &state)
{
    PackageFixture &f = fixture(10000);
    QuietMessages quiet;
    setMessageHandler(&quiet);
    gcnnDatabase.openFile(f.receiver);
    for (auto _ : state) {
        frmDataEmport wizard;
        wizard.loadWindow();
        wizard.findChild<QPushButton *>(QStringLiteral("cmdNav(3)"))->click();  // to the person step
        wizard.findChild<QPushButton *>(QStringLiteral("cmdNav(3)"))->click();  // leaving it: the checks
        if (wizard.currentStep() != 2) {
            state.SkipWithError("the person step was not left");
            break;
        }
    }
    gcnnDatabase.close();
    setMessageHandler(nullptr);
}

void BM_ImportListStep(benchmark::State &state)
{
    PackageFixture &f = fixture(10000);
    QuietMessages quiet;
    setMessageHandler(&quiet);
    gcnnDatabase.openFile(f.receiver);
    gstrUnitName = QStringLiteral("本单位");
    for (auto _ : state) {
        frmDataImport wizard;
        wizard.loadWindow();
        wizard.findChild<QPushButton *>(QStringLiteral("cmdNav(3)"))->click();
        wizard.findChild<QLineEdit *>(QStringLiteral("txtFileDir"))->setText(f.package);
        wizard.findChild<QPushButton *>(QStringLiteral("cmdNav(3)"))->click();  // unpack, list, select all
        wizard.findChild<QPushButton *>(QStringLiteral("cmdNav(3)"))->click();  // the person step's checks
        if (wizard.currentStep() != 3) {
            state.SkipWithError("the person step was not left");
            break;
        }
    }
    gcnnDatabase.close();
    setMessageHandler(nullptr);
}

} // namespace

BENCHMARK(BM_ImportMerge)->ArgsProduct({{1000, 10000}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ParseAndInsert)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ExportListStep)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ImportListStep)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv);
}
