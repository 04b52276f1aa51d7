// The access layer against raw SQLite on the person list statement (ten nested LEFT JOINs over
// 10,000 persons), and XML save and open of a 100,000-row, 20-column recordset.
#include "data/Database.h"
#include "data/JetSql.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

const char kPersonList[] =
    "SELECT A01.A00,A01.A0101,GB22611_A0104.dmcpt as A0104,A01.A0107,GB4762_A0141.dmcpt as A0141,ZB08_A01006.dmcpt as "
    "A01006,GB8561_A01010.dmcpt as A01010,ZB01_A0111.dmcpt as A0111,GB3304_A0117.dmcpt as A0117,GB22612_A0131.dmcpt as "
    "A0131,format(A01.A0134,'yyyy.mm') as A0134,BJB04_A01020.dmcpt as A01020,A01.A01098,GB22613_A0127.dmcpt as A0127,"
    "B01_A01B00.dmcpt as A01B00  From ((((((((((A01 LEFT JOIN GB22611 GB22611_A0104 ON A01.A0104 = GB22611_A0104.DmCod) "
    "LEFT JOIN GB4762 GB4762_A0141 ON A01.A0141 = GB4762_A0141.DmCod) LEFT JOIN ZB08 ZB08_A01006 ON A01.A01006 = "
    "ZB08_A01006.DmCod) LEFT JOIN GB8561 GB8561_A01010 ON A01.A01010 = GB8561_A01010.DmCod) LEFT JOIN ZB01 ZB01_A0111 ON "
    "A01.A0111=ZB01_A0111.DmCod) LEFT JOIN GB3304 GB3304_A0117 ON A01.A0117=GB3304_A0117.DmCod) LEFT JOIN GB22612 "
    "GB22612_A0131 ON A01.A0131=GB22612_A0131.DmCod) LEFT JOIN BJB04 BJB04_A01020 ON A01.A01020 = BJB04_A01020.DmCod) "
    "LEFT JOIN GB22613 GB22613_A0127 ON A01.A0127=GB22613_A0127.DmCod) LEFT JOIN B01 B01_A01B00 ON "
    "A01.A01B00=B01_A01B00.DmCod) Order by A01.A01098";

QString firstCode(Connection &db, const QString &table, int skip)
{
    Recordset rs = db.openRecordset(QStringLiteral("select DmCod from %1 where DmAttr = true order by DmCod").arg(table));
    rs.move(skip % qMax(1, rs.recordCount()));
    return rs.value(0).toString();
}

// A copy of the shipped database with 10,000 persons in 50 units.
struct PersonDatabase {
    QTemporaryDir dir;
    QString path;
    PersonDatabase()
    {
        path = dir.filePath(QStringLiteral("Dravik.mdb"));
        QFile::copy(QStringLiteral(WELVARIN_BUILD_DIR "/Dravik.mdb"), path);
        Connection db;
        db.openFile(path);
        Transaction tx(db);
        for (int u = 0; u < 50; ++u)
            db.execute(QStringLiteral("insert into B01 (DmCod, DmLevCod, DmCpt) values ('%1', '%2', '单位%3')")
                           .arg(QStringLiteral("001%1").arg(u + 1, 3, 10, QLatin1Char('0')).leftJustified(15, QLatin1Char('0')),
                                QStringLiteral("001%1").arg(u + 1, 3, 10, QLatin1Char('0')))
                           .arg(u));
        Recordset rs = db.openRecordset(QStringLiteral("select * from A01 where 1 = 0"), CursorKind::Updatable);
        for (int i = 0; i < 10000; ++i) {
            rs.addNew();
            rs.setValue(QStringLiteral("A00"), QStringLiteral("%1").arg(i, 36, 10, QLatin1Char('0')));
            rs.setValue(QStringLiteral("A0101"), QStringLiteral("专家%1").arg(i));
            rs.setValue(QStringLiteral("A0104"), firstCode(db, QStringLiteral("GB22611"), i));
            rs.setValue(QStringLiteral("A0107"), QDate(1950, 1, 1).addDays(i));
            rs.setValue(QStringLiteral("A0141"), firstCode(db, QStringLiteral("GB4762"), i));
            rs.setValue(QStringLiteral("A01006"), firstCode(db, QStringLiteral("ZB08"), i));
            rs.setValue(QStringLiteral("A01010"), firstCode(db, QStringLiteral("GB8561"), i));
            rs.setValue(QStringLiteral("A0111"), firstCode(db, QStringLiteral("ZB01"), i * 7));
            rs.setValue(QStringLiteral("A0117"), firstCode(db, QStringLiteral("GB3304"), i));
            rs.setValue(QStringLiteral("A0131"), firstCode(db, QStringLiteral("GB22612"), i));
            rs.setValue(QStringLiteral("A0134"), QDate(1975, 1, 1).addDays(i));
            rs.setValue(QStringLiteral("A01020"), firstCode(db, QStringLiteral("BJB04"), i));
            rs.setValue(QStringLiteral("A0127"), firstCode(db, QStringLiteral("GB22613"), i));
            rs.setValue(QStringLiteral("A01098"), i);
            rs.setValue(QStringLiteral("A01B00"), QStringLiteral("001%1").arg(i % 50 + 1, 3, 10, QLatin1Char('0')).leftJustified(15, QLatin1Char('0')));
            rs.update();
        }
        tx.commit();
    }
};

PersonDatabase &personDatabase()
{
    static PersonDatabase db;
    return db;
}

void BM_PersonList_AccessLayer(benchmark::State &state)
{
    Connection db;
    db.openFile(personDatabase().path);
    for (auto _ : state) {
        Recordset rs = db.openRecordset(QString::fromUtf8(kPersonList));
        if (rs.recordCount() != 10000)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rs);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_PersonList_AccessLayer)->Unit(benchmark::kMillisecond);

// Raw SQLite on the translated text, reading every column as the access layer does.
void BM_PersonList_RawSqlite(benchmark::State &state)
{
    Connection db;  // for the registered functions (format) on the same handle
    db.openFile(personDatabase().path);
    const QByteArray sql = translateJet(QString::fromUtf8(kPersonList)).toUtf8();
    for (auto _ : state) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db.handle(), sql.constData(), int(sql.size()), &st, nullptr);
        int rows = 0;
        const int cols = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < cols; ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(st, c));
            ++rows;
        }
        sqlite3_finalize(st);
        if (rows != 10000)
            state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_PersonList_RawSqlite)->Unit(benchmark::kMillisecond);

constexpr int kXmlRows = 100000;
constexpr int kXmlCols = 20;

Recordset makeWideRecordset()
{
    Recordset rs;
    for (int c = 0; c < kXmlCols; ++c) {
        const FieldType type = c % 5 == 1 ? FieldType::Integer
                               : c % 5 == 2 ? FieldType::DateTime
                               : c % 5 == 3 ? FieldType::Boolean
                                            : FieldType::Text;
        rs.appendField(QStringLiteral("F%1").arg(c), type, 50);
    }
    rs.openUnconnected();
    for (int r = 0; r < kXmlRows; ++r) {
        rs.addNew();
        for (int c = 0; c < kXmlCols; ++c) {
            switch (c % 5) {
            case 1: rs.setValue(c, r * 3 + c); break;
            case 2: rs.setValue(c, QDate(1960, 1, 1).addDays(r % 20000)); break;
            case 3: rs.setValue(c, (r + c) % 2 == 0); break;
            case 4: if (r % 3) rs.setValue(c, QStringLiteral("中文 & <text> %1").arg(r)); break;
            default: rs.setValue(c, QStringLiteral("value %1-%2").arg(r).arg(c)); break;
            }
        }
        rs.update();
    }
    return rs;
}

void BM_XmlSave(benchmark::State &state)
{
    const Recordset rs = makeWideRecordset();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wide.xml"));
    for (auto _ : state)
        rs.save(path);
    state.SetItemsProcessed(state.iterations() * kXmlRows);
}
BENCHMARK(BM_XmlSave)->Unit(benchmark::kMillisecond);

void BM_XmlOpen(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wide.xml"));
    makeWideRecordset().save(path);
    for (auto _ : state) {
        Recordset rs = Recordset::openFile(path);
        if (rs.recordCount() != kXmlRows)
            state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * kXmlRows);
}
BENCHMARK(BM_XmlOpen)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
