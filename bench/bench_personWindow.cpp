// The person window on a database of 100,000 persons in ten units of 10,000 below the own unit:
// start-up to a usable main window showing all of them, filling the list with all of them, and
// switching between two units of 10,000, and sorting all of them by name. Each reports the process's peak memory (VmHWM).
#include "BenchSupport.h"

#include "app/FrmMain.h"
#include "app/MainModule.h"
#include "data/Database.h"
#include "persons/ReportList.h"
#include "persons/frmPersonWh.h"

#include <QCoreApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QAbstractItemView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

namespace {

constexpr int kUnits = 10;
constexpr int kPersonsPerUnit = 10000;
constexpr int kPersons = kUnits * kPersonsPerUnit;

QStringList choosableCodes(Connection &db, const QString &table)
{
    QStringList codes;
    Recordset rs = db.openRecordset(QStringLiteral("select DmCod from %1 where DmAttr = true order by DmCod").arg(table));
    for (; !rs.eof(); rs.moveNext())
        codes << rs.value(0).toString();
    return codes;
}

QString unitCode(int unit)
{
    return QStringLiteral("001%1").arg(unit, 3, 10, QLatin1Char('0')).leftJustified(15, QLatin1Char('0'));
}

// A program folder (WELVARIN_HOME) with a copy of the shipped database and the persons added.
struct PersonDatabase {
    QTemporaryDir dir;
    PersonDatabase()
    {
        qputenv("WELVARIN_HOME", QFile::encodeName(dir.path()));
        QDir(dir.path()).mkdir(QStringLiteral("ExpertPhotos"));
        const QString path = dir.filePath(QStringLiteral("Dravik.mdb"));
        QFile::copy(QStringLiteral(WELVARIN_BUILD_DIR "/Dravik.mdb"), path);
        Connection db;
        db.openFile(path);
        Transaction tx(db);
        db.execute(QStringLiteral("insert into B01 (DmCod, DmLevCod, DmCpt) values ('%1', '001', '省科学技术厅')")
                       .arg(QStringLiteral("001").leftJustified(15, QLatin1Char('0'))));
        for (int u = 1; u <= kUnits; ++u)
            db.execute(QStringLiteral("insert into B01 (DmCod, DmLevCod, DmCpt) values ('%1', '%2', '研究院%3')")
                           .arg(unitCode(u), unitCode(u).left(6))
                           .arg(u));
        const char *columns[] = {"A0104", "A0141", "A01006", "A01010", "A0111", "A0117", "A0131", "A01020", "A0127"};
        const char *tables[] = {"GB22611", "GB4762", "ZB08", "GB8561", "ZB01", "GB3304", "GB22612", "BJB04", "GB22613"};
        QList<QStringList> codes;
        for (const char *table : tables)
            codes << choosableCodes(db, QLatin1String(table));
        QString sql = QStringLiteral("insert into A01 (A00, A0101, A0107, A0134, A01098, A01B00");
        for (const char *column : columns)
            sql += QStringLiteral(", ") + QLatin1String(column);
        sql += QStringLiteral(") values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(db.handle(), sql.toUtf8().constData(), -1, &insert, nullptr);
        const auto bind = [insert](int position, const QString &text) {
            const QByteArray utf8 = text.toUtf8();
            sqlite3_bind_text(insert, position, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        };
        const QString surnames = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗");
        for (int i = 0; i < kPersons; ++i) {
            bind(1, QStringLiteral("%1").arg(i, 36, 10, QLatin1Char('0')));
            bind(2, surnames.at(i % surnames.size()) + QStringLiteral("专家%1").arg(i));
            bind(3, QDate(1940, 1, 1).addDays(i % 20000).toString(Qt::ISODate));
            bind(4, QDate(1960, 1, 1).addDays(i % 20000).toString(Qt::ISODate));
            sqlite3_bind_int(insert, 5, i);
            bind(6, unitCode(i % kUnits + 1));
            for (int c = 0; c < codes.size(); ++c)
                bind(7 + c, codes[c].isEmpty() ? QString() : codes[c].at((i * (c + 3)) % codes[c].size()));
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        tx.commit();
    }
};

PersonDatabase &personDatabase()
{
    static PersonDatabase db;
    return db;
}

// Peak resident memory of the process so far, in MB.
double peakMemoryMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

void openDatabase(int listType)
{
    personDatabase();
    if (!gcnnDatabase.isOpen())
        gcnnDatabase.openFile(ProgramPath(QStringLiteral("Dravik.mdb")));
    gintEdition = 1;
    gblnShowUnitTree = true;
    gintListType = listType;
    gintOrderType = 2;
}

// The main window shown with its person window open on the persons of `listType`.
struct ShownPersonWindow {
    explicit ShownPersonWindow(int listType);
    ~ShownPersonWindow() { gfrmMain = nullptr; }
    std::unique_ptr<FrmMain> main;
    frmPersonWh *window = nullptr;
};

ShownPersonWindow::ShownPersonWindow(int listType)
{
    openDatabase(listType);
    main = std::make_unique<FrmMain>();
    gfrmMain = main.get();
    main->resize(1400, 900);
    main->show();
    main->PersonDataEdit();
    QCoreApplication::processEvents();
    window = qobject_cast<frmPersonWh *>(main->childWindows().value(0));
}

// From creating the main window to its person window showing every person with the count.
void BM_StartupShowing100000Persons(benchmark::State &state)
{
    openDatabase(2);  // the own unit and every unit below it
    for (auto _ : state) {
        auto main = std::make_unique<FrmMain>();
        gfrmMain = main.get();
        main->loadWindow();
        main->show();
        QCoreApplication::processEvents();
        if (main->statusText(2) != QStringLiteral("人数:%1").arg(kPersons))
            state.SkipWithError("the list does not show every person");
        state.PauseTiming();
        main.reset();
        gfrmMain = nullptr;
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peakMemoryMB();
}
BENCHMARK(BM_StartupShowing100000Persons)->Unit(benchmark::kMillisecond)->Iterations(5);

// Filling the shown list with all 100,000 persons and painting it.
void BM_PersonList100000(benchmark::State &state)
{
    ShownPersonWindow shown(3);  // every person
    for (auto _ : state) {
        shown.window->LoadPersonList(QString());
        shown.window->repaint();
        if (shown.main->statusText(2) != QStringLiteral("人数:%1").arg(kPersons))
            state.SkipWithError("the list does not show every person");
    }
    state.counters["peak_MB"] = peakMemoryMB();
}
BENCHMARK(BM_PersonList100000)->Unit(benchmark::kMillisecond)->Iterations(5);

// Sorting the list of 100,000 persons by name (pinyin), one way and then the other, list painted.
void BM_SortByName100000(benchmark::State &state)
{
    ShownPersonWindow shown(3);  // every person, as activation lists them
    auto *list = shown.window->findChild<ReportListView *>(QStringLiteral("lstvPerson"));
    Qt::SortOrder order = Qt::AscendingOrder;
    for (auto _ : state) {
        list->sortByColumn(1, order);
        shown.window->repaint();
        order = order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    }
    state.counters["peak_MB"] = peakMemoryMB();
}
BENCHMARK(BM_SortByName100000)->Unit(benchmark::kMillisecond)->Iterations(4);

// Opening the person chooser's drop-down on 100,000 names and closing it again.
void BM_PersonChooserDropDown100000(benchmark::State &state)
{
    ShownPersonWindow shown(3);  // every person, as activation lists them
    auto *chooser = shown.window->findChild<QComboBox *>(QStringLiteral("cmbPerson"));
    for (auto _ : state) {
        chooser->showPopup();
        QCoreApplication::processEvents();
        if (!chooser->view()->isVisible() || chooser->view()->height() < 100)
            state.SkipWithError("the drop-down did not open");
        chooser->hidePopup();
    }
}
BENCHMARK(BM_PersonChooserDropDown100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Choosing the other of two units of 10,000 persons in the unit chooser, list painted.
void BM_SwitchUnitsOf10000(benchmark::State &state)
{
    ShownPersonWindow shown(1);  // the chosen unit only
    auto *units = shown.window->findChild<QComboBox *>(QStringLiteral("cmbUnit"));
    int entry = 1;  // entry 0 is the own unit; 1 and 2 are units of 10,000
    for (auto _ : state) {
        emit units->activated(entry);
        shown.window->repaint();
        if (shown.main->statusText(2) != QStringLiteral("人数:%1").arg(kPersonsPerUnit))
            state.SkipWithError("the list does not show the unit's persons");
        entry = 3 - entry;
    }
    state.counters["peak_MB"] = peakMemoryMB();
}
BENCHMARK(BM_SwitchUnitsOf10000)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    const int result = RunWidgetBenchmarks(argc, argv);
    gcnnDatabase.close();
    return result;
}
