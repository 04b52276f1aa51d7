// The distribution window on a temporary program folder: the reduced copy for a level-2 unit
// (its subtree shifted to the top) and for one expert, the photos that go with each copy, the
// refusals, and failures that leave neither a copy behind nor the live database changed.
#include "TestSupport.h"
#include "WriteFailureCheck.h"

#include "app/MainModule.h"
#include "app/Windows.h"
#include "data/Database.h"
#include "exchange/DataSend.h"
#include "exchange/frmDataSend.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <sqlite3.h>

#include <unistd.h>

#include <iterator>
#include <memory>

namespace {

const QString kUnitName = QStringLiteral("甲单位");

// Own unit 001; level-2 units 010 (甲单位, with a subtree down to level 5) and 002 (乙单位).
const char *const kUnits[][3] = {
    {"001000000000000", "001", "省科学技术厅"},
    {"001002000000000", "001002", "乙单位"},
    {"001010000000000", "001010", "甲单位"},
    {"001010003000000", "001010003", "甲三"},
    {"001010003005000", "001010003005", "甲三五"},
    {"001010003005007", "001010003005007", "甲三五七"},
};

// Id, name, birth date, unit (nullptr: no unit).
const char *const kPersons[][4] = {
    {"P1", "张伟", "1970-05-01", "001010000000000"},
    {"P2", "李娜", "1980-02-03", "001010003005000"},
    {"P3", "王芳", "1975-07-08", "001002000000000"},
    {"P4", "张伟", "1970-05-01", "001000000000000"},
    {"P5", "赵强", nullptr, nullptr},
    {"P6", "张伟", "1971-01-01", "001000000000000"},
    {"P7", "张伟", nullptr, "001002000000000"},
    {"P8", "O'Ne-il", "1990-12-24", "001000000000000"},
    // Birth dates kept as written: only a month, only a year, a text that is no date.
    {"P9", "Lee", "2003.10", "001000000000000"},
    {"P10", "Lee", "2003", "001000000000000"},
    {"P11", "O'李𠀀二", nullptr, "001000000000000"},
    {"P12", "O'李𠀀二", "2003.10", "001000000000000"},
    {"P13", "Lee", "不详", "001000000000000"},
};

// Turns a fixture cell into an SQL literal: text is escaped with sqlEscape and quoted, nullptr
// becomes the keyword null. This lets the tables hold persons without a unit or a birth date, and
// names with apostrophes.
QString text(const char *s) { return s ? QStringLiteral("'%1'").arg(sqlEscape(QString::fromUtf8(s))) : QStringLiteral("null"); }


// Runs `sql` and returns one string per row, with the fields joined by '|'. A NULL field is
// written as "<null>", so a null stays distinct from empty text, and comparing two such lists
// compares whole result sets in their order.
QStringList column(Connection &db, const QString &sql)
{
    QStringList values;
    for (Recordset rs = db.openRecordset(sql); !rs.eof(); rs.moveNext()) {
        QStringList row;
        for (int i = 0; i < rs.fieldCount(); ++i)
            row << (rs.value(i).isNull() ? QStringLiteral("<null>") : rs.value(i).toString());
        values << row.join(QLatin1Char('|'));
    }
    return values;
}

// A snapshot of the live database's rows that a distribution must never change.
QStringList liveRows()
{
    // The three queries are ordered and joined into one list. Any added, removed or re-coded unit
    // or person row, or any set row of A06, changes it, so equal snapshots before and after a send
    // mean the live database was left alone.
    return column(gcnnDatabase, QStringLiteral("select DmCod,DmLevCod from B01 order by DmCod")) +
           column(gcnnDatabase, QStringLiteral("select A00,A01B00 from A01 order by A00")) +
           column(gcnnDatabase, QStringLiteral("select A00 from A06 order by A00"));
}

// Every row the person tables other than A01 hold for the persons `where` selects, table by table.
QStringList setRows(Connection &db, const QString &where)
{
    QStringList rows;
    for (const QString &table :
         column(db, QStringLiteral("select m.name from sqlite_master m where m.type='table' and m.name<>'A01' and "
                                   "exists (select 1 from pragma_table_info(m.name) p where p.name='A00') order by m.name")))
        for (const QString &row : column(db, QStringLiteral("select * from %1 where %2").arg(table, where)))
            rows << table + QLatin1Char(':') + row;
    return rows;
}

// Names come sorted by name and without "." and "..". An equality check therefore pins the exact
// set of files and folders that were written, and an empty list means nothing was left behind.
QStringList entries(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// Each test slot runs on a fresh program folder, database and window made in init and destroyed in
// cleanup, so no test sees another's rows, files or messages.
class TestDataSend : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void unitCodePrefix_data();
    void unitCodePrefix();
    void loadListsLevelTwoUnitsAndOwnUnitPersons();
    void searches();
    void unitCopyShiftsSubtreeToTheTop();
    void expertCopy_data();
    void expertCopy();
    void expertGoneSinceListedIsRefused();
    void refusalsWriteNothing();
    void existingTargetAsksFirst();
    void openCopyConnectionMessages();
    void failureLeavesNothingBehind_data();
    void failureLeavesNothingBehind();
    void unwritableTargetExplained_data();
    void unwritableTargetExplained();
    void commandShowsModalWindow();
    void commandReportsUnreadableDatabase();

private:
    // The temporary program folder with the live database that gcnnDatabase is opened on.
    std::unique_ptr<ProgramFolderFixture> m_folder;
    // Records every message box the code under test shows and answers it with the results queued
    // through expect, in order.
    std::unique_ptr<MessageRecorder> m_messages;
    // Holds the paths the file dialog will return, in order, and records each dialog request with
    // its kind and proposed directory.
    std::unique_ptr<FileDialogQueue> m_files;
    std::unique_ptr<frmDataSend> m_window;
    // Output folder outside the program folder, so entries() on it sees only what a send wrote.
    std::unique_ptr<QTemporaryDir> m_out;

    // Finds a widget of the window by object name. The result is null if no child of that type and
    // name exists.
    template <class T> T *child(const char *name) { return m_window->findChild<T *>(QLatin1String(name)); }
    void chooseUnit(const QString &name);
    void chooseExpert(const QString &entry, int occurrence = 0);
    // Sends the chosen subject to `typedPath`, answering the dialog; checks the completion message.
    void sendTo(const QString &typedPath);
    void checkLastMessage(const QString &text, const QString &title, MsgIcon icon);
    QString out(const QString &name) const { return m_out->filePath(name); }
};

// The order matters. The database is opened before rows go in, and the window is loaded last,
// because loadWindow fills its tree and list from the database as it stands.
void TestDataSend::init()
{
    m_folder = std::make_unique<ProgramFolderFixture>();
    m_folder->openDatabase();
    for (const auto &u : kUnits)
        gcnnDatabase.execute(QStringLiteral("insert into B01 (DmCod,DmLevCod,DmCpt) values (%1,%2,%3)")
                                 .arg(text(u[0]), text(u[1]), text(u[2])));
    // Each person gets exactly one A06 row and one A16 row. These two set rows per person are what
    // the copy checks count (4 for P1 and P2, 2 * persons for an expert).
    for (const auto &p : kPersons) {
        gcnnDatabase.execute(QStringLiteral("insert into A01 (A00,A0101,A0107,A01B00) values (%1,%2,%3,%4)")
                                 .arg(text(p[0]), text(p[1]), text(p[2]), text(p[3])));
        gcnnDatabase.execute(QStringLiteral("insert into A06 (A00,A0601) values (%1,'set row')").arg(text(p[0])));
        gcnnDatabase.execute(QStringLiteral("insert into A16 (A00,A1601,A1607) values (%1,'2001.09',%2)")
                                 .arg(text(p[0]), text(p[1])));
        // Each person's photo is named after its id and contains that id, so a photo found in a
        // copy's photo folder can be matched to one person.
        writeFile(m_folder->file(QStringLiteral("ExpertPhotos/%1.jpg").arg(QString::fromUtf8(p[0]))), p[0]);
    }
    m_messages = std::make_unique<MessageRecorder>();
    m_files = std::make_unique<FileDialogQueue>();
    m_out = std::make_unique<QTemporaryDir>();
    m_window = std::make_unique<frmDataSend>();
    m_window->loadWindow();
}

// The window goes first and the program folder last, after everything that used its database. The
// message recorder is checked before it is released, so an unanswered or missing message fails the
// test.
void TestDataSend::cleanup()
{
    m_window.reset();
    m_files.reset();
    QVERIFY(m_messages->verifyAndReset());
    m_messages.reset();
    m_out.reset();
    m_folder.reset();
}

// Tab 0 is the unit tab. The caption must match exactly one tree item, and the current item
// becomes the subject that cmdOk sends.
void TestDataSend::chooseUnit(const QString &name)
{
    child<QTabWidget>("SSTab1")->setCurrentIndex(0);
    const auto found = child<QTreeWidget>("TVUnitNode")->findItems(name, Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    child<QTreeWidget>("TVUnitNode")->setCurrentItem(found.first());
}

// Entries of namesakes born the same day read alike: `occurrence` tells which of them.
void TestDataSend::chooseExpert(const QString &entry, int occurrence)
{
    // Tab 1 is the expert tab. QVERIFY fails unless at least occurrence + 1 entries read exactly
    // `entry`.
    child<QTabWidget>("SSTab1")->setCurrentIndex(1);
    const auto found = child<QListWidget>("lstPerson")->findItems(entry, Qt::MatchExactly);
    QVERIFY(found.size() > occurrence);
    child<QListWidget>("lstPerson")->setCurrentItem(found[occurrence]);
}

void TestDataSend::checkLastMessage(const QString &text, const QString &title, MsgIcon icon)
{
    QVERIFY(!m_messages->shown.isEmpty());
    QCOMPARE(m_messages->shown.last().text, text);
    QCOMPARE(m_messages->shown.last().title, title);
    QCOMPARE(m_messages->shown.last().icon, icon);
}

// The queued path answers the save dialog, and the queued Ok answers the completion box. After a
// successful send cmdOk must be enabled again for the next one.
void TestDataSend::sendTo(const QString &typedPath)
{
    m_files->enqueue(typedPath);
    m_messages->expect(MsgResult::Ok);
    child<QPushButton>("cmdOk")->click();
    checkLastMessage(QStringLiteral("下发文件完成！"), QStringLiteral("下发文件"), MsgIcon::Information);
    QVERIFY(child<QPushButton>("cmdOk")->isEnabled());
}

// The prefix keeps the 3-digit segments of a 15-digit code up to the last one that is not "000".
// For example, 001|010|000|000|000 gives "001010". The second row shows that a segment ending in
// zeros, "100", is still kept whole.
void TestDataSend::unitCodePrefix_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("level 2") << "001010000000000" << "001010";
    QTest::newRow("segment ending in zeros") << "001100000000000" << "001100";
    QTest::newRow("level 1") << "001000000000000" << "001";
    QTest::newRow("level 3") << "001010003000000" << "001010003";
    QTest::newRow("level 5") << "001010003005007" << "001010003005007";
}

void TestDataSend::unitCodePrefix()
{
    QFETCH(QString, code);
    // QTEST compares the result with this row's "prefix" column.
    QTEST(UnitCodePrefix(code), "prefix");
}

void TestDataSend::loadListsLevelTwoUnitsAndOwnUnitPersons()
{
    // The window opens on the unit tab. The tree lists only level-2 units, 乙单位 before 甲单位. The
    // item data is "B" followed by the unit code, and 甲单位 shows no children even though its
    // subtree reaches level 5.
    QCOMPARE(child<QTabWidget>("SSTab1")->currentIndex(), 0);
    auto *tree = child<QTreeWidget>("TVUnitNode");
    QCOMPARE(tree->topLevelItemCount(), 2);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("乙单位"));
    QCOMPARE(tree->topLevelItem(1)->text(0), kUnitName);
    QCOMPARE(tree->topLevelItem(1)->data(0, Qt::UserRole).toString(), QStringLiteral("B001010000000000"));
    QCOMPARE(tree->topLevelItem(1)->childCount(), 0);
    auto *list = child<QListWidget>("lstPerson");
    QStringList shown;
    for (int i = 0; i < list->count(); ++i)
        shown << list->item(i)->text();
    // With the own unit 001 present, only the eight persons placed directly in it (P4, P6, P8 to
    // P13) are listed. A full date is shown with dots. A month, a year or a non-date is shown as
    // stored. A missing date leaves the entry ending in a dash.
    QCOMPARE(shown, (QStringList{"Lee-2003", "O'李𠀀二-", "O'李𠀀二-2003.10", "Lee-不详", "张伟-1970.05.01", "张伟-1971.01.01",
                                 "O'Ne-il-1990.12.24", "Lee-2003.10"}));

    // Without an own unit every person placed in a unit is listed (P5 has none).
    gcnnDatabase.execute(QStringLiteral("delete from B01 where DmLevCod='001'"));
    m_window->loadWindow();
    // Thirteen persons minus P5, which has no unit, gives 12 entries.
    QCOMPARE(list->count(), int(std::size(kPersons)) - 1);
}

void TestDataSend::searches()
{
    auto *tree = child<QTreeWidget>("TVUnitNode");
    // With an empty search text the click leaves the tree of two level-2 units as it is.
    child<QPushButton>("cmdUnitQuery")->click();  // empty text: the tree stays
    QCOMPARE(tree->topLevelItemCount(), 2);
    child<QLineEdit>("txtUnitQuery")->setText(QStringLiteral("甲"));
    child<QPushButton>("cmdUnitQuery")->click();
    QCOMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(tree->topLevelItem(0)->text(0), kUnitName);
    // A lone apostrophe matches no unit and must not break the query.
    child<QLineEdit>("txtUnitQuery")->setText(QStringLiteral("'"));
    child<QPushButton>("cmdUnitQuery")->click();
    QCOMPARE(tree->topLevelItemCount(), 0);

    // Every person of the database is searched, Enter runs the search too.
    auto *list = child<QListWidget>("lstPerson");
    auto *query = child<QLineEdit>("txtExpertQuery");
    // The surrounding spaces are ignored, and P2 is found although it is not in the own unit. A
    // search shows the birth date as stored, with dashes.
    query->setText(QStringLiteral(" 李娜 "));
    QTest::keyClick(query, Qt::Key_Return);
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(), QStringLiteral("李娜-1980-02-03"));
    // "O'N" must match only O'Ne-il, not O'李𠀀二, which also begins with an apostrophe.
    query->setText(QStringLiteral("O'N"));
    child<QPushButton>("cmdExpertQuery")->click();
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(), QStringLiteral("O'Ne-il-1990-12-24"));
}

void TestDataSend::unitCopyShiftsSubtreeToTheTop()
{
    const QStringList before = liveRows();
    chooseUnit(kUnitName);
    sendTo(out(QStringLiteral("copy")));
    // Exactly one save dialog is requested, and its proposed file is named after the unit: 甲单位 +
    // 下发文件.mdb.
    QCOMPARE(m_files->requests.size(), 1);
    QCOMPARE(m_files->requests[0].kind, FileDialogRequest::Save);
    QVERIFY(m_files->requests[0].directory.endsWith(QStringLiteral("甲单位下发文件.mdb")));

    // The copy is written under the typed name plus ".mdb". Its photo folder is named after the
    // unit, not after the typed file.
    QCOMPARE(entries(m_out->path()), (QStringList{"copy.mdb", "甲单位下发文件照片文件"}));
    Connection copy;
    copy.openFile(out(QStringLiteral("copy.mdb")));
    // The unit's segment 010 is cut out and the deeper segments shift left with "000" appended.
    // 001010003000000 becomes 001003000000000, and 甲单位 itself becomes the top unit,
    // 001000000000000 with level code 001.
    QCOMPARE(column(copy, QStringLiteral("select DmCod,DmLevCod,DmCpt from B01 order by DmCod")),
             (QStringList{"001000000000000|001|甲单位", "001003000000000|001003|甲三", "001003005000000|001003005|甲三五",
                          "001003005007000|001003005007|甲三五七"}));
    // Persons of other units go, with their set rows, and so does a person without unit: no unit's
    // subtree holds it.
    QCOMPARE(column(copy, QStringLiteral("select A00,A01B00 from A01 order by A00")),
             (QStringList{"P1|001000000000000", "P2|001003005000000"}));
    // Two persons with two set rows each make 4. These rows must equal the live rows of P1 and P2,
    // so the set tables travel unchanged.
    const QStringList rows = setRows(copy, QStringLiteral("1=1"));
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows, setRows(gcnnDatabase, QStringLiteral("A00 in ('P1','P2')")));
    QCOMPARE(entries(out(QStringLiteral("甲单位下发文件照片文件"))), (QStringList{"P1.jpg", "P2.jpg"}));
    // The pages of deleted rows do not travel with the file.
    QFile file(out(QStringLiteral("copy.mdb")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Only the deleted rows held 王芳 (P3) and 乙单位, so finding either text in the file's bytes would
    // mean freed pages were shipped.
    QVERIFY(!bytes.contains(QByteArrayLiteral("王芳")));
    QVERIFY(!bytes.contains(QByteArrayLiteral("乙单位")));

    QCOMPARE(liveRows(), before);
    // The working copy is built under this name in the program folder and must not outlive the
    // send.
    QVERIFY(!QFile::exists(m_folder->file(QStringLiteral("甲单位下发文件.mdb"))));
}

void TestDataSend::expertCopy_data()
{
    // `search` is empty to pick from the list as loaded. `subject` names the photo folder and must
    // be the only A0101 in the copy. `persons` lists the expected ids in sorted order.
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("occurrence");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QStringList>("persons");
    // The list as loaded shows birth dates formatted, a search shows them as stored. Every record of the
    // chosen name and birth date goes (P1 and P4: one expert kept twice); a namesake without a birth date
    // (P7) goes only with a chosen person without one.
    QTest::newRow("full date") << QString() << "张伟-1970.05.01" << 0 << "张伟" << QStringList{"P1", "P4"};
    // After searching 张伟, the entries for P1 and P4 read the same. Either occurrence must send
    // both records, not only the chosen list item.
    QTest::newRow("same day, first entry") << "张伟" << "张伟-1970-05-01" << 0 << "张伟" << QStringList{"P1", "P4"};
    QTest::newRow("same day, second entry") << "张伟" << "张伟-1970-05-01" << 1 << "张伟" << QStringList{"P1", "P4"};
    QTest::newRow("year and month, listed") << QString() << "Lee-2003.10" << 0 << "Lee" << QStringList{"P9"};
    QTest::newRow("year and month, searched") << "Lee" << "Lee-2003.10" << 0 << "Lee" << QStringList{"P9"};
    QTest::newRow("year only") << "Lee" << "Lee-2003" << 0 << "Lee" << QStringList{"P10"};
    QTest::newRow("text that is no date") << QString() << "Lee-不详" << 0 << "Lee" << QStringList{"P13"};
    // Only P7 among the 张伟 records has no birth date, so the entry ending in a dash sends P7
    // alone.
    QTest::newRow("no birth date") << "张伟" << "张伟-" << 0 << "张伟" << QStringList{"P7"};
    QTest::newRow("apostrophe and 𠀀, no date") << QString() << "O'李𠀀二-" << 0 << "O'李𠀀二" << QStringList{"P11"};
    QTest::newRow("apostrophe and 𠀀, year and month") << "李𠀀" << "O'李𠀀二-2003.10" << 0 << "O'李𠀀二" << QStringList{"P12"};
    QTest::newRow("dash and apostrophe in name") << QString() << "O'Ne-il-1990.12.24" << 0 << "O'Ne-il" << QStringList{"P8"};
}

// Whatever form the birth date has, the copy holds the chosen expert's records, with every set row, and
// no one else.
void TestDataSend::expertCopy()
{
    QFETCH(QString, search);
    QFETCH(QString, entry);
    QFETCH(int, occurrence);
    QFETCH(QString, subject);
    QFETCH(QStringList, persons);
    const QStringList before = liveRows();
    // With no search text the list as loaded by loadWindow is used, with formatted dates.
    if (!search.isEmpty()) {
        child<QLineEdit>("txtExpertQuery")->setText(search);
        child<QPushButton>("cmdExpertQuery")->click();
    }
    chooseExpert(entry, occurrence);
    sendTo(out(QStringLiteral("expert.mdb")));

    Connection copy;
    copy.openFile(out(QStringLiteral("expert.mdb")));
    // An expert copy carries no units at all.
    QCOMPARE(column(copy, QStringLiteral("select count(*) from B01")), QStringList{"0"});
    const QString chosen = QStringLiteral("A00 in ('%1')").arg(persons.join(QStringLiteral("','")));
    // The copy keeps name and birth date but empties the unit. A01B00 reads as empty text, not
    // "<null>", which is why the live side selects ''.
    QCOMPARE(column(copy, QStringLiteral("select A00,A0101,A0107,A01B00 from A01 order by A00")),
             column(gcnnDatabase, QStringLiteral("select A00,A0101,A0107,'' from A01 where %1 order by A00").arg(chosen)));
    QCOMPARE(column(copy, QStringLiteral("select distinct A0101 from A01")), QStringList{subject});
    const QStringList rows = setRows(copy, QStringLiteral("1=1"));
    QCOMPARE(rows.size(), 2 * persons.size());
    QCOMPARE(rows, setRows(gcnnDatabase, chosen));
    // entries() sorts by name, so the expected pair is sorted before it is compared.
    QStringList written{QStringLiteral("expert.mdb"), subject + QStringLiteral("下发文件照片文件")};
    written.sort();
    QCOMPARE(entries(m_out->path()), written);
    QStringList photos;
    for (const QString &id : persons)
        photos << id + QStringLiteral(".jpg");
    QCOMPARE(entries(out(subject + QStringLiteral("下发文件照片文件"))), photos);
    QCOMPARE(liveRows(), before);
}

// A person deleted after the list was filled: no copy without the person, and nothing is reported done.
void TestDataSend::expertGoneSinceListedIsRefused()
{
    // The entry is chosen while P9 still exists. It is deleted afterwards, and the snapshot is
    // taken only after the delete, so it reflects the database the send sees.
    chooseExpert(QStringLiteral("Lee-2003.10"));
    gcnnDatabase.execute(QStringLiteral("delete from A01 where A00='P9'"));
    const QStringList before = liveRows();
    m_files->enqueue(out(QStringLiteral("expert.mdb")));
    m_messages->expect(MsgResult::Ok);
    child<QPushButton>("cmdOk")->click();
    // The single box is the refusal: no completion message follows it.
    QCOMPARE(m_messages->shown.size(), 1);
    checkLastMessage(QStringLiteral("所选的专家“Lee”已不在数据库中，没有生成下发文件。"), QStringLiteral("下发文件"),
                     MsgIcon::Critical);
    QVERIFY(child<QPushButton>("cmdOk")->isEnabled());
    QVERIFY(entries(m_out->path()).isEmpty());
    // The program folder still holds only the database and the photo folder, so no working copy
    // was left behind.
    QCOMPARE(entries(m_folder->path()), (QStringList{"Dravik.mdb", "ExpertPhotos"}));
    QCOMPARE(liveRows(), before);
}

void TestDataSend::refusalsWriteNothing()
{
    const QStringList before = liveRows();
    auto *ok = child<QPushButton>("cmdOk");
    // No unit chosen, no person chosen: nothing happens at all.
    ok->click();
    child<QTabWidget>("SSTab1")->setCurrentIndex(1);
    ok->click();
    QVERIFY(m_files->requests.isEmpty());

    // A cancelled dialog, and a path that is not absolute: no message, nothing written.
    chooseUnit(kUnitName);
    // An empty path is how the queue answers a cancelled dialog.
    m_files->enqueue(QString());
    ok->click();
    m_files->enqueue(QStringLiteral("relative.mdb"));
    ok->click();
    // Both clicks asked for a file, but neither the cancel nor the relative path showed any
    // message.
    QCOMPARE(m_files->requests.size(), 2);
    QVERIFY(m_messages->shown.isEmpty());

    // The live database and the working copy's place are no targets.
    const QString refusal = QStringLiteral("不能把下发文件保存为 %1，该文件由本系统使用。");
    // The live database and the working copy's own path are refused with a warning. The refusal
    // shows the path with native separators.
    for (const QString &name : {QStringLiteral("Dravik.mdb"), QStringLiteral("甲单位下发文件.mdb")}) {
        const QString target = m_folder->file(name);
        m_files->enqueue(target);
        m_messages->expect(MsgResult::Ok);
        ok->click();
        checkLastMessage(refusal.arg(QDir::toNativeSeparators(target)), QStringLiteral("下发文件"), MsgIcon::Warning);
    }

    // A unit name with a path separator cannot name the files.
    gcnnDatabase.execute(QStringLiteral("update B01 set DmCpt='../甲' where DmCod='001010000000000'"));
    m_window->loadWindow();
    chooseUnit(QStringLiteral("../甲"));
    m_messages->expect(MsgResult::Ok);
    ok->click();
    checkLastMessage(QStringLiteral("名称“../甲”含有不能用于文件名的字符“/”或“\\”，不能下发。"), QStringLiteral("下发文件"),
                     MsgIcon::Warning);
    QCOMPARE(m_files->requests.size(), 4);

    // A level-2 unit whose code has lost its segment would give up the own unit's segment instead.
    gcnnDatabase.execute(QStringLiteral("insert into B01 (DmCod,DmLevCod,DmCpt) values ('001','001009','丙单位')"));
    m_window->loadWindow();
    chooseUnit(QStringLiteral("丙单位"));
    m_files->enqueue(out(QStringLiteral("copy.mdb")));
    m_messages->expect(MsgResult::Ok);
    ok->click();
    checkLastMessage(QStringLiteral("单位“丙单位”的代码不是第二级单位的代码，不能下发。"), QStringLiteral("下发文件"),
                     MsgIcon::Critical);

    QVERIFY(ok->isEnabled());
    QVERIFY(entries(m_out->path()).isEmpty());
    QCOMPARE(entries(m_folder->path()), (QStringList{"Dravik.mdb", "ExpertPhotos"}));
    // Both edits are undone so the final snapshot can be compared with the one taken before them.
    gcnnDatabase.execute(QStringLiteral("delete from B01 where DmCod='001'"));
    gcnnDatabase.execute(QStringLiteral("update B01 set DmCpt='甲单位' where DmCod='001010000000000'"));
    QCOMPARE(liveRows(), before);
}

void TestDataSend::existingTargetAsksFirst()
{
    const QString target = out(QStringLiteral("old.mdb"));
    writeFile(target, "previous file");
    chooseUnit(kUnitName);
    m_files->enqueue(target);
    // The first answer, No, keeps the old file. The question is titled 数据下发, and its default is
    // the second button.
    m_messages->expect(MsgResult::No);
    child<QPushButton>("cmdOk")->click();
    checkLastMessage(QStringLiteral("该文件已存在，覆盖原文件吗？"), QStringLiteral("数据下发"), MsgIcon::Question);
    QCOMPARE(m_messages->shown.last().defaultButton, MsgDefault::Second);
    QFile kept(target);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("previous file"));
    kept.close();

    // Now Yes overwrites. sendTo then queues the Ok for the completion box after it, and the new
    // file holds the two persons of 甲单位.
    m_messages->expect(MsgResult::Yes);
    sendTo(target);
    Connection copy;
    copy.openFile(target);
    QCOMPARE(column(copy, QStringLiteral("select count(*) from A01")), QStringList{"2"});
}

void TestDataSend::openCopyConnectionMessages()
{
    Connection copy;
    m_messages->expect(MsgResult::Ok);
    // The name is taken as a file of the program folder. A missing file gives an information box,
    // not an error.
    QVERIFY(!frmDataSend::OpenCopyConnection(copy, QStringLiteral("missing.mdb")));
    checkLastMessage(QStringLiteral("数据库文件 missing.mdb 不存在或不在应用程序目录下！"), QStringLiteral("建立数据库连接"),
                     MsgIcon::Information);

    // 4096 bytes of 'x' are no SQLite database. Opening must fail with a critical box and leave
    // the connection closed.
    writeFile(m_folder->file(QStringLiteral("broken.mdb")), QByteArray(4096, 'x'));
    m_messages->expect(MsgResult::Ok);
    QVERIFY(!frmDataSend::OpenCopyConnection(copy, QStringLiteral("broken.mdb")));
    QCOMPARE(m_messages->shown.last().title, QStringLiteral("建立数据库连接"));
    QCOMPARE(m_messages->shown.last().icon, MsgIcon::Critical);
    QVERIFY(!copy.isOpen());

    // The live database file opens with no message.
    QVERIFY(frmDataSend::OpenCopyConnection(copy, QStringLiteral("Dravik.mdb")));
    QVERIFY(copy.isOpen());
}

void TestDataSend::failureLeavesNothingBehind_data()
{
    // `trigger` is created on the live database before the send. An empty `expert` sends 甲单位,
    // otherwise that list entry. `reason` must appear in the one critical message.
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QString>("expert");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("reason");
    // The copy inherits the trigger, so the cut fails halfway through its statements, or its
    // deletes reach other persons than they name.
    QTest::newRow("cut fails") << "create trigger stop before update on B01 begin select raise(abort,'cut stopped'); end"
                               << QString() << "copy.mdb" << "cut stopped";
    // Every delete in A01 also removes P2, so the copy ends up with 1 of the 2 chosen persons.
    QTest::newRow("unit copy loses a chosen person")
        << "create trigger fewer after delete on A01 begin delete from A01 where A00='P2'; end" << QString() << "copy.mdb"
        << "下发文件中的人员与所选的不一致（所选 2 人，文件中 1 人），没有生成下发文件。";
    // The delete of P3 is silently skipped, so the copy keeps 3 persons instead of 2.
    QTest::newRow("unit copy keeps another person")
        << "create trigger more before delete on A01 when old.A00='P3' begin select raise(ignore); end" << QString()
        << "copy.mdb" << "下发文件中的人员与所选的不一致（所选 2 人，文件中 3 人），没有生成下发文件。";
    // The first delete empties A01, so the expert copy loses the chosen P9 as well.
    QTest::newRow("expert copy without the person")
        << "create trigger none after delete on A01 begin delete from A01; end" << "Lee-2003.10" << "copy.mdb"
        << "下发文件中没有所选的专家“Lee”，没有生成下发文件。";
    // No trigger here: the typed path lies in a folder that does not exist.
    QTest::newRow("target folder missing") << QString() << QString() << "missing/copy.mdb" << "所在的文件夹不存在";
}

void TestDataSend::failureLeavesNothingBehind()
{
    QFETCH(QString, trigger);
    QFETCH(QString, expert);
    QFETCH(QString, target);
    QFETCH(QString, reason);
    // The trigger is created through the raw SQLite handle, and the statement must succeed.
    if (!trigger.isEmpty())
        QCOMPARE(sqlite3_exec(gcnnDatabase.handle(), trigger.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    // Creating a trigger changes no row, so the snapshot taken now is the state every failure must
    // leave behind.
    const QStringList before = liveRows();
    if (expert.isEmpty())
        chooseUnit(kUnitName);
    else
        chooseExpert(expert);
    m_files->enqueue(out(target));
    m_messages->expect(MsgResult::Ok);
    child<QPushButton>("cmdOk")->click();
    QCOMPARE(m_messages->shown.size(), 1);
    QCOMPARE(m_messages->shown[0].title, QStringLiteral("下发文件"));
    QCOMPARE(m_messages->shown[0].icon, MsgIcon::Critical);
    // QVERIFY2 prints the whole message if it does not contain the expected reason.
    QVERIFY2(m_messages->shown[0].text.contains(reason), qPrintable(m_messages->shown[0].text));

    QVERIFY(child<QPushButton>("cmdOk")->isEnabled());
    QVERIFY(entries(m_out->path()).isEmpty());
    QCOMPARE(entries(m_folder->path()), (QStringList{"Dravik.mdb", "ExpertPhotos"}));
    QCOMPARE(liveRows(), before);
}

void TestDataSend::unwritableTargetExplained_data()
{
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::addColumn<QString>("reason");
    // The first row puts a file where the target's folder should be. The second makes that folder
    // read-only.
    QTest::newRow("a file where the folder belongs") << false << "路径中有一部分不是文件夹，而是文件";
    QTest::newRow("read-only folder") << true << "没有写入权限";
}

// The box names the file the user chose, never the copy written beside it first, and says why.
void TestDataSend::unwritableTargetExplained()
{
    QFETCH(bool, readOnlyFolder);
    QFETCH(QString, reason);
    const QString folder = out(QStringLiteral("下发"));
    if (readOnlyFolder) {
        // Running as root ignores permission bits, so the read-only case cannot fail there and is
        // skipped.
        if (::geteuid() == 0)
            QSKIP("root writes into read-only folders");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    } else {
        writeFile(folder, "a file, not a folder");
    }
    // Write permission is restored when the test leaves, so the temporary output folder can be
    // removed. In the file case the call touches a file and is harmless.
    const auto writable = qScopeGuard([&] { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
    chooseUnit(kUnitName);
    const QString target = QDir(folder).filePath(QStringLiteral("copy.mdb"));
    m_files->enqueue(target);
    m_messages->expect(MsgResult::Ok);
    child<QPushButton>("cmdOk")->click();
    QCOMPARE(m_messages->shown.last().title, QStringLiteral("下发文件"));
    // The text the helper returns, which must be empty, is printed as the failure message.
    const QString problem = WriteFailureProblem(m_messages->lastText(), target, reason);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(entries(m_folder->path()), (QStringList{"Dravik.mdb", "ExpertPhotos"}));
}

void TestDataSend::commandShowsModalWindow()
{
    bool seen = false;
    // ShowDataSend runs the window modally and blocks. This zero-delay timer fires inside the
    // modal loop, checks that the tree was loaded, and closes the window through cmdClose so that
    // the call returns.
    QTimer::singleShot(0, [&] {
        auto *window = qobject_cast<frmDataSend *>(QApplication::activeModalWidget());
        QVERIFY(window);
        seen = window->findChild<QTreeWidget *>(QStringLiteral("TVUnitNode"))->topLevelItemCount() == 2;
        window->findChild<QPushButton *>(QStringLiteral("cmdClose"))->click();
    });
    ShowDataSend(nullptr);
    QVERIFY(seen);
}

void TestDataSend::commandReportsUnreadableDatabase()
{
    // Without B01 the window cannot load. No timer is set to close a window here, so the command
    // must report the error and return without showing one.
    gcnnDatabase.execute(QStringLiteral("drop table B01"));
    m_messages->expect(MsgResult::Ok);
    ShowDataSend(nullptr);
    QCOMPARE(m_messages->shown.size(), 1);
    QCOMPARE(m_messages->shown[0].title, QStringLiteral("数据下发"));
    QCOMPARE(m_messages->shown[0].icon, MsgIcon::Critical);
}

// QTEST_MAIN creates a QApplication, which the widgets of the window need.
QTEST_MAIN(TestDataSend)
#include "tst_datasend.moc"
