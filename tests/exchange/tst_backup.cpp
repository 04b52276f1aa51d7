// Backup and restore through the dialog's buttons on a temporary program folder: the files a
// backup writes, the checks a restore makes before it changes anything, the swap of database and
// photos, and the return to the previous files when the swap fails.
#include "TestSupport.h"
#include "WriteFailureCheck.h"

#include "app/Log.h"
#include "app/MainModule.h"
#include "data/Database.h"
#include "exchange/DatabaseBackup.h"
#include "exchange/FrmDataBackUp.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The one unit row that init inserts and that P1's A01B00 points to. A backup whose B01 still has
// rows is the kind the unit edition restores. restoreRefusalsChangeNothing empties B01 to make
// person.mdb, which edition 1 then refuses as an individual backup.
const QString kUnit = QStringLiteral("insert into B01 (DmCod,DmLevCod,DmCpt) values ('001000000000000','001','省科学技术厅')");



// Names are sorted by A0101 so comparisons do not depend on insert order. The same helper reads
// the live gcnnDatabase and any backup opened as a separate Connection.
QStringList personNames(Connection &db)
{
    QStringList names;
    Recordset rs = db.openRecordset(QStringLiteral("select A0101 from A01 order by A0101"));
    for (; !rs.eof(); rs.moveNext())
        names << rs.value(0).toString();
    return names;
}

// Every photo file of a folder with its bytes, symbolic links shown by where they lead.
QStringList folderContents(const QString &folder)
{
    QStringList contents;
    const QDir dir(folder);
    // QDir::System and QDir::Hidden are needed so that a named pipe or a link that leads nowhere
    // is listed at all. Such an entry then makes a comparison against the expected list fail.
    // Sorting by name keeps two listings comparable.
    for (const QFileInfo &entry : dir.entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
        contents << entry.fileName() + QLatin1Char('=') +
                        (entry.isSymLink() ? QStringLiteral("-> ") + entry.symLinkTarget()
                         : entry.isFile() ? QString::fromUtf8(readFile(entry.filePath()))
                                          : QStringLiteral("(special file)"));
    return contents;
}

// Runs the statements on the database at `path` as written (no Jet translation).
void runOn(const QString &path, const QStringList &statements)
{
    // Statements run one by one in the given order, and each result code goes to db.check together
    // with its statement text. Order matters to callers: for example, foreign keys are switched
    // off before A01 is dropped.
    Connection db;
    db.openFile(path);
    for (const QString &statement : statements)
        db.check(sqlite3_exec(db.handle(), statement.toUtf8().constData(), nullptr, nullptr, nullptr), statement);
}

// One expected message box: its text, its title and its icon, compared field by field against the
// recorder's list by checkShown.
struct Shown {
    QString text;
    QString title;
    MsgIcon icon;
};

} // namespace

// Qt Test runs init before and cleanup after every test function, so each test starts with a fresh
// program folder, recorder, file dialog queue and window. Only m_out lives across tests, and
// cleanup empties it. Message box answers and file dialog paths must be queued before the click
// that asks for them, in the order the boxes appear.
class TestBackup : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void commandLeavesOneHalfUsable();
    void backupWritesDatabaseAndPhotos_data();
    void backupWritesDatabaseAndPhotos();
    void backupOverwriteAsksFirst();
    void backupRefusals_data();
    void backupRefusals();
    void failedBackupCanStartAgainElsewhere_data();
    void failedBackupCanStartAgainElsewhere();
    void refusedRestoreCanTryAnotherFile();
    void restoreReplacesDatabaseAndMergesPhotos();
    void restoreWithoutPhotoFolderKeepsPhotos();
    void restoreOfEarlierBackupKeepsDatesAsWritten();
    void restoreRefusalsChangeNothing_data();
    void restoreRefusalsChangeNothing();
    void incompleteBackupsRefusedBeforeAnythingChanges_data();
    void incompleteBackupsRefusedBeforeAnythingChanges();
    void symbolicLinksAndSpecialFilesAreNotCopied_data();
    void symbolicLinksAndSpecialFilesAreNotCopied();
    void failedSwapPutsPreviousFilesBack();

private:
    // Temporary program folder holding the live database Dravik.mdb and the ExpertPhotos folder.
    std::unique_ptr<ProgramFolderFixture> m_folder;
    // Records each message box shown and supplies the answers queued with expect. verifyAndReset
    // checks the recorded state and clears it between rounds.
    std::unique_ptr<MessageRecorder> m_messages;
    // Paths handed back, in order, by the file dialogs the "..." buttons open. requests keeps what
    // each dialog asked for.
    std::unique_ptr<FileDialogQueue> m_files;
    std::unique_ptr<FrmDataBackUp> m_window;
    // Output folder for backups and test files. It is shared by all tests and emptied in cleanup.
    QTemporaryDir m_out;

    // Widgets are found by object name, so the names used in these tests must match the ones
    // FrmDataBackUp gives its widgets.
    template <class T> T *child(const char *name) { return m_window->findChild<T *>(QLatin1String(name)); }
    QPushButton *button(const char *name) { return child<QPushButton>(name); }
    QString photo(const QString &name) const { return m_folder->file(QStringLiteral("ExpertPhotos/") + name); }
    void checkShown(const QList<Shown> &expected);
    // A backup "base.mdb" of the current database and photos in the output folder.
    QString makeBackup();
    void restore(const QString &path);
    void showActive();
    // Top-level names only. Comparing them before and after a restore shows that no staging or
    // leftover file stays in the program folder.
    QStringList programFolderEntries() const { return QDir(m_folder->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }
};

void TestBackup::init()
{
    m_folder = std::make_unique<ProgramFolderFixture>();
    m_folder->openDatabase();
    // The unit row goes in before the person who belongs to it.
    gcnnDatabase.execute(kUnit);
    gcnnDatabase.execute(QStringLiteral("insert into A01 (A00,A0101,A01B00) values ('P1','张伟','001000000000000')"));
    writeFile(photo(QStringLiteral("P1.jpg")), "photo of P1");
    // Edition 1 is the one that accepts unit backups. restoreRefusalsChangeNothing switches to 2
    // to see the unit backup refused.
    gintEdition = 1;
    m_messages = std::make_unique<MessageRecorder>();
    m_files = std::make_unique<FileDialogQueue>();
    // The window is made last, once the recorder and the file dialog queue it will meet already
    // exist.
    m_window = std::make_unique<FrmDataBackUp>();
}

void TestBackup::cleanup()
{
    // The window goes first, so anything it shows while closing is still recorded. Then the
    // recorder is checked, failing the test if its expectations and the boxes shown do not agree.
    m_window.reset();
    m_files.reset();
    QVERIFY(m_messages->verifyAndReset());
    m_messages.reset();
    m_folder.reset();
    // removeRecursively also deletes the folder itself, so it is created again at the same path
    // for the next test.
    QDir(m_out.path()).removeRecursively();
    QDir().mkpath(m_out.path());
}

void TestBackup::checkShown(const QList<Shown> &expected)
{
    // Counts are compared first, so an extra or a missing box fails the test before any index is
    // read.
    QCOMPARE(m_messages->shown.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(m_messages->shown[i].text, expected[i].text);
        QCOMPARE(m_messages->shown[i].title, expected[i].title);
        QCOMPARE(m_messages->shown[i].icon, expected[i].icon);
    }
}

QString TestBackup::makeBackup()
{
    // Named base.mdb, so its photo folder by the naming rule is base照片文件, which
    // backupOverwriteAsksFirst reads directly.
    const QString path = m_out.filePath(QStringLiteral("base.mdb"));
    // The backup is written by calling WriteBackup, not through the dialog's buttons.
    WriteBackup(path, false);
    return path;
}

void TestBackup::restore(const QString &path)
{
    // Only the restore half is enabled. The path is queued before "..." is clicked so the open
    // dialog returns it, and the field is checked to hold it before the restore starts. Callers
    // queue the answers beforehand.
    m_window->useHalf(false);
    m_files->enqueue(path);
    button("cmdRShowOpen")->click();
    QCOMPARE(child<QLineEdit>("txtResumePath")->text(), path);
    button("cmdResume")->click();
}

// Focus moves only inside an active window.
void TestBackup::showActive()
{
    m_window->show();
    m_window->activateWindow();
    // Tests that compare QApplication::focusWidget need the window to be active first, or focus
    // would never move.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void TestBackup::commandLeavesOneHalfUsable()
{
    // A local window is used for each value, so the two states are checked on fresh windows and
    // not one after the other on m_window.
    for (const bool backup : {true, false}) {
        FrmDataBackUp window;
        window.useHalf(backup);
        const auto enabled = [&window](const char *name) {
            return window.findChild<QPushButton *>(QLatin1String(name))->isEnabled();
        };
        QCOMPARE(enabled("cmdShowOpen"), backup);
        QCOMPARE(enabled("cmdBackUp"), backup);
        QCOMPARE(enabled("cmdRShowOpen"), !backup);
        QCOMPARE(enabled("cmdResume"), !backup);
        QVERIFY(enabled("cmdExit"));
        // The backup path field is never editable, so that path can only come from the "..."
        // dialog.
        QVERIFY(!window.findChild<QLineEdit *>(QStringLiteral("txtBackUpPath"))->isEnabled());
        // The restore path cannot be typed into while backing up.
        QCOMPARE(window.findChild<QLineEdit *>(QStringLiteral("txtResumePath"))->isEnabled(), !backup);
    }
}

void TestBackup::backupWritesDatabaseAndPhotos_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("photoFolder");
    // The photo folder is the file name without a trailing lower-case ".mdb", followed by 照片文件.
    // For example, "专家备份" gets ".mdb" appended to make 专家备份.mdb, and its photos go to 专家备份照片文件.
    QTest::newRow("suffix kept") << "专家备份.mdb" << "专家备份.mdb" << "专家备份照片文件";
    QTest::newRow("suffix appended") << "专家备份" << "专家备份.mdb" << "专家备份照片文件";
    // The suffix test is case-sensitive. "X.MDB" does not end in ".mdb", so ".mdb" is appended to
    // make X.MDB.mdb, and nothing is stripped for the photo folder, giving X.MDB照片文件.
    QTest::newRow("upper-case suffix is not the suffix") << "X.MDB" << "X.MDB.mdb" << "X.MDB照片文件";
    // A quote character in the name must reach the file system unchanged in both the database name
    // and the photo folder name.
    QTest::newRow("apostrophe in the name") << "O'Brien.mdb" << "O'Brien.mdb" << "O'Brien照片文件";
}

void TestBackup::backupWritesDatabaseAndPhotos()
{
    QFETCH(QString, chosen);
    QFETCH(QString, file);
    QFETCH(QString, photoFolder);
    m_window->useHalf(true);
    m_files->enqueue(m_out.filePath(chosen));
    button("cmdShowOpen")->click();
    // The backup half asks through a save dialog limited to *.mdb files.
    QCOMPARE(m_files->requests.first().kind, FileDialogRequest::Save);
    QCOMPARE(m_files->requests.first().filter, QStringLiteral("*.mdb"));
    // One Ok, for the success box that checkShown then expects as the only one.
    m_messages->expect(MsgResult::Ok);
    button("cmdBackUp")->click();
    checkShown({{QStringLiteral("数据备份成功！"), QStringLiteral("数据备份"), MsgIcon::Information}});
    QVERIFY(button("cmdBackUp")->isEnabled());

    Connection copy;
    copy.openFile(m_out.filePath(file));
    QCOMPARE(personNames(copy), QStringList{QStringLiteral("张伟")});
    QCOMPARE(readFile(m_out.filePath(photoFolder + QStringLiteral("/P1.jpg"))), QByteArray("photo of P1"));
    // Nothing but the two parts of the backup: no staging file is left behind.
    QCOMPARE(QDir(m_out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 2);
}

void TestBackup::backupOverwriteAsksFirst()
{
    // The backup is taken before a second person and a new P1 photo are made. The copy then shows
    // which round overwrote it: one person and the old photo after No, two people and the new
    // photo after Yes.
    const QString path = makeBackup();
    gcnnDatabase.execute(QStringLiteral("insert into A01 (A00,A0101) values ('P2','李娜')"));
    writeFile(photo(QStringLiteral("P1.jpg")), "new photo of P1");
    m_window->useHalf(true);
    // The window is made active so the focus check after No is meaningful.
    showActive();
    for (const MsgResult answer : {MsgResult::No, MsgResult::Yes}) {
        m_files->enqueue(path);
        button("cmdShowOpen")->click();
        m_messages->expect(answer);
        // Only Yes goes on to write, and that adds the success box after the question.
        if (answer == MsgResult::Yes)
            m_messages->expect(MsgResult::Ok);
        button("cmdBackUp")->click();
        // shown.first() is the overwrite question in both rounds, because verifyAndReset at the
        // end of each round clears the record.
        QCOMPARE(m_messages->shown.first().text, QStringLiteral("该文件已存在，覆盖原文件吗？"));
        QCOMPARE(m_messages->shown.first().title, QStringLiteral("数据备份与数据恢复"));
        QCOMPARE(m_messages->shown.first().buttons, MsgButtons::YesNo);
        // The second button is the default one.
        QCOMPARE(m_messages->shown.first().defaultButton, MsgDefault::Second);
        Connection copy;
        copy.openFile(path);
        QCOMPARE(personNames(copy).size(), answer == MsgResult::Yes ? 2 : 1);
        QCOMPARE(readFile(m_out.filePath(QStringLiteral("base照片文件/P1.jpg"))),
                 QByteArray(answer == MsgResult::Yes ? "new photo of P1" : "photo of P1"));
        QVERIFY(button("cmdBackUp")->isEnabled());
        // After "否" the user is to choose another name: the keyboard is at "...", not in the restore half.
        if (answer == MsgResult::No)
            QCOMPARE(QApplication::focusWidget(), button("cmdShowOpen"));
        QVERIFY(m_messages->verifyAndReset());
    }
}

void TestBackup::backupRefusals_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("buttonEnabled");
    // An empty path is refused before anything is tried, and the backup button stays enabled. The
    // other rows fail while writing and leave it disabled.
    QTest::newRow("no path") << QString() << "备份路径不能为空！" << true;
    QTest::newRow("missing folder") << "missing/备份.mdb" << "数据备份出错！出错原因是" << false;
    // The database is new but its photo folder already holds a photo of that name: nothing is written.
    QTest::newRow("photo already in the photo folder") << "new.mdb" << "数据备份出错！出错原因是" << false;
    // The path for this row changes with every run, so it is left empty here and the test picks
    // Dravik.mdb by the row's tag.
    QTest::newRow("the live database itself") << "" << "数据备份出错！出错原因是" << false;
    QTest::newRow("a file where the photo folder belongs")
        << "blocked.mdb" << "数据备份出错！出错原因是备份的照片要存入文件夹 " << false;
}

void TestBackup::backupRefusals()
{
    QFETCH(QString, chosen);
    QFETCH(QString, message);
    QFETCH(bool, buttonEnabled);
    // Setup shared by all rows: new照片文件 already holds a P1.jpg, and blocked照片文件 is a plain file.
    // Whatever each row does, both must come through untouched.
    QDir(m_out.path()).mkdir(QStringLiteral("new照片文件"));
    writeFile(m_out.filePath(QStringLiteral("new照片文件/P1.jpg")), "older photo");
    writeFile(m_out.filePath(QStringLiteral("blocked照片文件")), "a file, not a folder");
    // The live database's bytes are taken before anything happens, to show later that even the row
    // aimed at it leaves it as it was.
    const QByteArray liveBefore = readFile(m_folder->file(QStringLiteral("Dravik.mdb")));
    m_window->useHalf(true);
    const bool live = QByteArray(QTest::currentDataTag()).startsWith("the live");
    if (!chosen.isEmpty() || live) {
        m_files->enqueue(live ? m_folder->file(QStringLiteral("Dravik.mdb")) : m_out.filePath(chosen));
        button("cmdShowOpen")->click();
    }
    // The live database already exists, so the overwrite question comes first and is answered Yes
    // before the error box. Every other row shows one box only.
    m_messages->expect(live ? MsgResult::Yes : MsgResult::Ok);
    if (live)
        m_messages->expect(MsgResult::Ok);
    button("cmdBackUp")->click();
    // Only the start of the message is fixed, since the reason after it varies.
    QVERIFY2(m_messages->lastText().startsWith(message), qPrintable(m_messages->lastText()));
    QCOMPARE(button("cmdBackUp")->isEnabled(), buttonEnabled);
    // Neither refused backup left a database file behind.
    QVERIFY(!QFileInfo::exists(m_out.filePath(QStringLiteral("new.mdb"))));
    QVERIFY(!QFileInfo::exists(m_out.filePath(QStringLiteral("blocked.mdb"))));
    QCOMPARE(readFile(m_out.filePath(QStringLiteral("blocked照片文件"))), QByteArray("a file, not a folder"));
    QCOMPARE(readFile(m_out.filePath(QStringLiteral("new照片文件/P1.jpg"))), QByteArray("older photo"));
    QCOMPARE(readFile(m_folder->file(QStringLiteral("Dravik.mdb"))), liveBefore);
    QCOMPARE(personNames(gcnnDatabase), QStringList{QStringLiteral("张伟")});
}

void TestBackup::failedBackupCanStartAgainElsewhere_data()
{
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a file where the folder belongs") << false << "路径中有一部分不是文件夹，而是文件";
    QTest::newRow("read-only folder") << true << "没有写入权限";
}

// A failed backup tells why in Chinese, and another place chosen with "..." starts it again.
void TestBackup::failedBackupCanStartAgainElsewhere()
{
    QFETCH(bool, readOnlyFolder);
    QFETCH(QString, reason);
    const QString place = m_out.filePath(QStringLiteral("存放处"));
    if (readOnlyFolder) {
        // Root is not held back by file permissions, so the read-only case could not fail there.
        if (::geteuid() == 0)
            QSKIP("root writes into read-only folders");
        QVERIFY(QDir().mkpath(place));
        // Without ExeOwner the folder could not even be entered. With read and execute only, just
        // writing into it is refused.
        QVERIFY(QFile::setPermissions(place, QFile::ReadOwner | QFile::ExeOwner));
    } else {
        writeFile(place, "a file, not a folder");
    }
    // Write permission is given back when the test ends, so cleanup can delete the folder. On the
    // plain file it only changes that file's mode.
    const auto writable = qScopeGuard([&] { QFile::setPermissions(place, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
    m_window->useHalf(true);
    showActive();
    m_files->enqueue(QDir(place).filePath(QStringLiteral("备份.mdb")));
    button("cmdShowOpen")->click();
    m_messages->expect(MsgResult::Ok);
    button("cmdBackUp")->click();
    const QString text = m_messages->lastText();
    QVERIFY2(text.startsWith(QStringLiteral("数据备份出错！出错原因是")), qPrintable(text));
    // WriteFailureProblem checks the message against the place and the expected reason. A
    // non-empty result describes the mismatch and is printed on failure.
    const QString problem = WriteFailureProblem(text, place, reason);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // After a failure the backup button stays disabled and the keyboard is at "...", until a new
    // path is chosen.
    QVERIFY(!button("cmdBackUp")->isEnabled());
    QCOMPARE(QApplication::focusWidget(), button("cmdShowOpen"));

    m_files->enqueue(m_out.filePath(QStringLiteral("备份.mdb")));
    button("cmdShowOpen")->click();
    // Choosing another place enables the backup button again, without reopening the window.
    QVERIFY(button("cmdBackUp")->isEnabled());
    m_messages->expect(MsgResult::Ok);
    button("cmdBackUp")->click();
    QCOMPARE(m_messages->lastText(), QStringLiteral("数据备份成功！"));
    Connection copy;
    copy.openFile(m_out.filePath(QStringLiteral("备份.mdb")));
    QCOMPARE(personNames(copy), QStringList{QStringLiteral("张伟")});
}

// After a refused file another one chosen with "..." can be restored without reopening the window.
void TestBackup::refusedRestoreCanTryAnotherFile()
{
    const QString base = makeBackup();
    writeFile(m_out.filePath(QStringLiteral("text.mdb")), "not a database at all");
    showActive();
    // Yes confirms the restore, and Ok closes the box that says the file cannot be opened as a
    // database.
    m_messages->expect(MsgResult::Yes);
    m_messages->expect(MsgResult::Ok);
    restore(m_out.filePath(QStringLiteral("text.mdb")));
    QCOMPARE(m_messages->shown.last().title, QStringLiteral("建立数据库连接"));
    // A refused file disables the restore button and puts the keyboard at "..." for choosing
    // another file.
    QVERIFY(!button("cmdResume")->isEnabled());
    QCOMPARE(QApplication::focusWidget(), button("cmdRShowOpen"));
    QVERIFY(m_messages->verifyAndReset());

    // The spy starts after the refused attempt, so its count covers the second, successful restore
    // only.
    QSignalSpy ended(m_window.get(), &FrmDataBackUp::programEndRequested);
    m_files->enqueue(base);
    button("cmdRShowOpen")->click();
    QVERIFY(button("cmdResume")->isEnabled());
    m_messages->expect(MsgResult::Yes);
    m_messages->expect(MsgResult::Ok);
    button("cmdResume")->click();
    QCOMPARE(m_messages->lastText(), QStringLiteral("数据恢复成功！程序需要重新启动，请重新启动系统！"));
    // Success asks exactly once for the program to end.
    QCOMPARE(ended.count(), 1);
}

void TestBackup::restoreReplacesDatabaseAndMergesPhotos()
{
    const QString path = makeBackup();
    gcnnDatabase.execute(QStringLiteral("insert into A01 (A00,A0101) values ('P2','李娜')"));
    // After the backup, P1's photo is changed and P2's photo is added. The restore should bring P1
    // back to the backup's bytes and leave P2 alone, because the backup has no P2.
    writeFile(photo(QStringLiteral("P1.jpg")), "changed photo of P1");
    writeFile(photo(QStringLiteral("P2.jpg")), "photo of P2");
    const QStringList entriesBefore = programFolderEntries();
    QSignalSpy ended(m_window.get(), &FrmDataBackUp::programEndRequested);

    m_messages->expect(MsgResult::Yes);
    m_messages->expect(MsgResult::Ok);
    restore(path);
    checkShown({{QStringLiteral("您确定进行数据恢复操作吗？"), QStringLiteral("数据备份与数据恢复"), MsgIcon::Question},
                {QStringLiteral("数据恢复成功！程序需要重新启动，请重新启动系统！"), QStringLiteral("数据恢复"),
                 MsgIcon::Information}});
    QCOMPARE(ended.count(), 1);
    // The live connection is open again after the swap, and it reads the restored database, which
    // has only the backed-up person.
    QVERIFY(gcnnDatabase.isOpen());
    QCOMPARE(personNames(gcnnDatabase), QStringList{QStringLiteral("张伟")});
    QCOMPARE(readFile(photo(QStringLiteral("P1.jpg"))), QByteArray("photo of P1"));
    QCOMPARE(readFile(photo(QStringLiteral("P2.jpg"))), QByteArray("photo of P2"));
    // No staging or saved copy of the old files is left in the program folder.
    QCOMPARE(programFolderEntries(), entriesBefore);
}

void TestBackup::restoreWithoutPhotoFolderKeepsPhotos()
{
    const QString path = makeBackup();
    // Without a photo folder beside the backup, only the database is restored.
    QVERIFY(QDir(BackupPhotoFolder(path)).removeRecursively());
    gcnnDatabase.execute(QStringLiteral("insert into A01 (A00,A0101) values ('P2','李娜')"));
    writeFile(photo(QStringLiteral("P1.jpg")), "changed photo of P1");
    m_messages->expect(MsgResult::Yes);
    m_messages->expect(MsgResult::Ok);
    restore(path);
    QCOMPARE(personNames(gcnnDatabase), QStringList{QStringLiteral("张伟")});
    QCOMPARE(readFile(photo(QStringLiteral("P1.jpg"))), QByteArray("changed photo of P1"));
}

// A backup made by an earlier version declares its dates DATETIME; the restored database keeps dates
// as written from then on, and the backup file itself is not changed.
void TestBackup::restoreOfEarlierBackupKeepsDatesAsWritten()
{
    const QString path = makeBackup();
    // The backup's bytes are taken after DeclareDatesAsEarlierVersions has changed it, so the
    // final check shows the restore did not touch it further.
    DeclareDatesAsEarlierVersions(path);
    const QByteArray backupBytes = readFile(path);
    m_messages->expect(MsgResult::Yes);
    m_messages->expect(MsgResult::Ok);
    restore(path);
    QCOMPARE(personNames(gcnnDatabase), QStringList{QStringLiteral("张伟")});
    gcnnDatabase.execute(QStringLiteral("update A01 set A0107 = '2003.10' where A00 = 'P1'"));
    // Under SQLite's affinity rules, a column declared DATETIME has numeric affinity and would
    // store '2003.10' as the real 2003.1. typeof text shows the restored column keeps the value as
    // written.
    QCOMPARE(queryRows(QStringLiteral("select A0107,typeof(A0107) from A01")), QStringList{QStringLiteral("2003.10|text")});
    QCOMPARE(readFile(path), backupBytes);
}

void TestBackup::restoreRefusalsChangeNothing_data()
{
    QTest::addColumn<int>("edition");
    // An empty file leaves the restore path field blank.
    QTest::addColumn<QString>("file");       // in the output folder; "" types nothing
    // Answers are queued in this order, and their count must equal the number of boxes shown.
    QTest::addColumn<QList<MsgResult>>("answers");
    QTest::addColumn<QString>("lastMessage");
    QTest::addColumn<QString>("lastTitle");
    QTest::addColumn<bool>("buttonEnabled");
    const QList<MsgResult> ok{MsgResult::Ok};
    const QList<MsgResult> yesOk{MsgResult::Yes, MsgResult::Ok};
    const QString restoreTitle = QStringLiteral("数据恢复");
    const QString note = QStringLiteral("注意");
    const QString connect = QStringLiteral("建立数据库连接");
    // An empty path or a wrong suffix is refused before the confirmation question, and the restore
    // button stays enabled.
    QTest::newRow("no path") << 1 << "" << ok << "请选择您所要恢复的数据库文件！" << restoreTitle << true;
    QTest::newRow("upper-case suffix") << 1 << "base.MDB" << ok << "恢复文件的后缀名不符合要求，请更改！" << AppTitle() << true;
    QTest::newRow("missing file") << 1 << "missing.mdb" << ok << "您所选择的数据库文件不存在！" << restoreTitle << true;
    // With No, the question itself is the last box, and nothing is restored.
    QTest::newRow("user says no") << 1 << "base.mdb" << QList<MsgResult>{MsgResult::No} << "您确定进行数据恢复操作吗？"
                                  << "数据备份与数据恢复" << true;
    QTest::newRow("individual backup in the unit edition")
        << 1 << "person.mdb" << yesOk << "您所要恢复的文件为个人版的备份文件，请您选用个人版恢复。" << note << false;
    QTest::newRow("unit backup in the individual edition")
        << 2 << "base.mdb" << yesOk << "您所要恢复的文件为单位版的备份文件，请您选用单位版恢复。" << note << false;
    // An unreadable file is reported as such, without the edition warning after it.
    QTest::newRow("not a database") << 1 << "text.mdb" << yesOk << "" << connect << false;
    // other.mdb is an empty database with only a B01 table added, so it has no Version table.
    QTest::newRow("database without Version") << 1 << "other.mdb" << yesOk << "" << connect << false;
}

void TestBackup::restoreRefusalsChangeNothing()
{
    QFETCH(int, edition);
    QFETCH(QString, file);
    QFETCH(QList<MsgResult>, answers);
    QFETCH(QString, lastMessage);
    QFETCH(QString, lastTitle);
    QFETCH(bool, buttonEnabled);
    const QString base = makeBackup();
    // Copies of the same good backup. base.MDB differs only in the upper-case suffix. person.mdb
    // has its B01 rows removed, which makes it read as an individual backup.
    QFile::copy(base, m_out.filePath(QStringLiteral("base.MDB")));
    QFile::copy(base, m_out.filePath(QStringLiteral("person.mdb")));
    {
        Connection person;
        person.openFile(m_out.filePath(QStringLiteral("person.mdb")));
        // This is written in Jet form through execute, unlike the statements runOn passes on as
        // written.
        person.execute(QStringLiteral("delete * from B01"));
    }
    writeFile(m_out.filePath(QStringLiteral("text.mdb")), "not a database at all");
    CreateEmptyDatabase(m_out.filePath(QStringLiteral("other.mdb")));
    {
        Connection other;
        other.openFile(m_out.filePath(QStringLiteral("other.mdb")));
        other.execute(QStringLiteral("create table B01 (DmCod varchar(15))"));
    }
    // The edition changes only after makeBackup, so every backup here was written under edition 1
    // while the restore runs under the row's edition.
    gintEdition = edition;
    // P2 exists only in the live database. The count of 2 checked below would drop to 1 if any
    // row's restore had gone through.
    gcnnDatabase.execute(QStringLiteral("insert into A01 (A00,A0101) values ('P2','李娜')"));
    const QByteArray liveBefore = readFile(m_folder->file(QStringLiteral("Dravik.mdb")));
    const QStringList entriesBefore = programFolderEntries();

    for (const MsgResult answer : answers)
        m_messages->expect(answer);
    m_window->useHalf(false);
    if (!file.isEmpty())
        child<QLineEdit>("txtResumePath")->setText(m_out.filePath(file));
    button("cmdResume")->click();

    // Equal counts also show that no edition warning follows the unreadable-file box.
    QCOMPARE(m_messages->shown.size(), answers.size());
    if (!lastMessage.isEmpty())
        QCOMPARE(m_messages->lastText(), lastMessage);
    QCOMPARE(m_messages->shown.last().title, lastTitle);
    if (lastMessage.isEmpty()) {
        // A file that cannot be restored is named in Chinese; SQLite's text and the statement go to the log.
        const QString text = m_messages->lastText();
        // The box names the file in Chinese and points to the log. SQLite's own text and the
        // failing statement do not appear in it.
        QVERIFY2(text.startsWith(QStringLiteral("文件 %1 不是本系统可以恢复的数据库文件").arg(m_out.filePath(file))),
                 qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("语句")) && !text.contains(QStringLiteral("sqlite")), qPrintable(text));
        QVERIFY(text.contains(LogFilePath()));
    }
    QCOMPARE(button("cmdResume")->isEnabled(), buttonEnabled);
    QVERIFY(gcnnDatabase.isOpen());
    QCOMPARE(personNames(gcnnDatabase).size(), 2);
    QCOMPARE(readFile(m_folder->file(QStringLiteral("Dravik.mdb"))), liveBefore);
    QCOMPARE(programFolderEntries(), entriesBefore);
}

// A database lacking a table or column the program uses would stop the next start, and the
// previous database would be gone: each is refused, naming the file and what it lacks, and neither
// the database nor the photos change.
void TestBackup::incompleteBackupsRefusedBeforeAnythingChanges_data()
{
    // The statements damage a copy of a good backup. If the first entry is "", they run on a new
    // empty database instead, and that entry is dropped before running.
    QTest::addColumn<QStringList>("damage");  // run on a copy of a good backup; "" first: on an empty file
    QTest::addColumn<QString>("lacks");
    QTest::newRow("no information set A24") << QStringList{"drop table A24"} << "缺少表 A24";
    QTest::newRow("no person table A01")
        << QStringList{"PRAGMA foreign_keys = OFF", "drop table A01"} << "缺少表 A01";
    QTest::newRow("no S_InfoTable") << QStringList{"drop table S_InfoTable"} << "缺少表 S_InfoTable";
    QTest::newRow("no code table ZB44") << QStringList{"drop table ZB44"} << "缺少表 ZB44";
    QTest::newRow("no S_GUID") << QStringList{"drop table S_GUID"} << "缺少表 S_GUID";
    QTest::newRow("unit table without B01002")
        << QStringList{"alter table B01 drop column B01002"} << "表 B01 缺少列 B01002";
    QTest::newRow("information set without a column")
        << QStringList{"alter table A16 drop column A16001"} << "表 A16 缺少列 A16001";
    // A file with a Version row and a unit row still lacks the person table, and it is refused for
    // that.
    QTest::newRow("only Version and B01")
        << QStringList{"", "create table Version (VerCod,Ver,VerValue)", "insert into Version values('1','1.0','EF')",
                       "create table B01 (DmCod,DmLevCod,DmCpt)",
                       "insert into B01 values('001000000000000','001','假单位')"}
        << "缺少表 A01";
}

void TestBackup::incompleteBackupsRefusedBeforeAnythingChanges()
{
    QFETCH(QStringList, damage);
    QFETCH(QString, lacks);
    const QString good = makeBackup();
    const QString path = m_out.filePath(QStringLiteral("damaged.mdb"));
    if (damage.first().isEmpty()) {
        CreateEmptyDatabase(path);
        damage.removeFirst();
    } else {
        QVERIFY(QFile::copy(good, path));
    }
    runOn(path, damage);
    // The backup's photos would replace and add photos.
    QVERIFY(QDir().mkpath(BackupPhotoFolder(path)));
    writeFile(m_out.filePath(QStringLiteral("damaged照片文件/P1.jpg")), "backup's P1");
    writeFile(m_out.filePath(QStringLiteral("damaged照片文件/P9.jpg")), "backup's P9");
    // P2 lives only in the live database, so a database swap would lose it.
    gcnnDatabase.execute(QStringLiteral("insert into A01 (A00,A0101) values ('P2','李娜')"));
    const QByteArray liveBefore = readFile(m_folder->file(QStringLiteral("Dravik.mdb")));
    const QStringList photosBefore = folderContents(m_folder->file(QStringLiteral("ExpertPhotos")));
    const QStringList entriesBefore = programFolderEntries();
    QSignalSpy ended(m_window.get(), &FrmDataBackUp::programEndRequested);

    m_messages->expect(MsgResult::Yes);
    m_messages->expect(MsgResult::Ok);
    restore(path);
    const QString text = m_messages->lastText();
    // The expected text is "文件 <path> 不是本系统可以恢复的数据库文件：<lacks>。", with the row's lack filled in.
    // For example, the A24 row expects "...：缺少表 A24。".
    QVERIFY2(text.startsWith(QStringLiteral("文件 %1 不是本系统可以恢复的数据库文件：%2。").arg(path, lacks)), qPrintable(text));
    QVERIFY(text.contains(LogFilePath()));
    QCOMPARE(m_messages->shown.last().icon, MsgIcon::Critical);
    // No request to end the program, since nothing was restored.
    QCOMPARE(ended.count(), 0);
    QVERIFY(gcnnDatabase.isOpen());
    QCOMPARE(personNames(gcnnDatabase), QStringList({QStringLiteral("张伟"), QStringLiteral("李娜")}));
    QCOMPARE(readFile(m_folder->file(QStringLiteral("Dravik.mdb"))), liveBefore);
    QCOMPARE(folderContents(m_folder->file(QStringLiteral("ExpertPhotos"))), photosBefore);
    QCOMPARE(programFolderEntries(), entriesBefore);

    // Put in place by another way, the same file is refused by the restore itself.
    QVERIFY(m_messages->verifyAndReset());
    try {
        // RestoreBackup is called without the dialog's checks in front of it. It must refuse with
        // an exception whose text names the lack. QFAIL is reached only if no exception is thrown.
        RestoreBackup(path);
        QFAIL("an incomplete backup was restored");
    } catch (const std::exception &e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(lacks), e.what());
    }
    QCOMPARE(readFile(m_folder->file(QStringLiteral("Dravik.mdb"))), liveBefore);
    QCOMPARE(folderContents(m_folder->file(QStringLiteral("ExpertPhotos"))), photosBefore);
    QCOMPARE(programFolderEntries(), entriesBefore);
}

// A photo folder is copied file by file: a symbolic link (leading out of the folder, or nowhere)
// and a named pipe are left out both ways, and no file outside the folders is read or written.
void TestBackup::symbolicLinksAndSpecialFilesAreNotCopied_data()
{
    QTest::addColumn<bool>("restoring");
    QTest::newRow("restore from a backup's photo folder") << true;
    QTest::newRow("backup of the program's photo folder") << false;
}

void TestBackup::symbolicLinksAndSpecialFilesAreNotCopied()
{
    QFETCH(bool, restoring);
    const QString path = makeBackup();
    // When restoring, the backup's photo folder is the source and the program's photos are the
    // target. When backing up, it is the other way round, and the target already holds base's
    // P1.jpg.
    const QString from = restoring ? BackupPhotoFolder(path) : m_folder->file(QStringLiteral("ExpertPhotos"));
    const QString to = restoring ? m_folder->file(QStringLiteral("ExpertPhotos")) : BackupPhotoFolder(path);
    const QString secret = m_out.filePath(QStringLiteral("secret.txt"));
    writeFile(secret, "not a photo");
    // The source gets five entries: a link to a file outside the folder, a link that leads
    // nowhere, a link to a system folder, a named pipe, and one regular photo P3.
    QVERIFY(QFile::link(secret, from + QStringLiteral("/link-out.jpg")));
    QVERIFY(QFile::link(m_out.filePath(QStringLiteral("nowhere")), from + QStringLiteral("/dangling.jpg")));
    QVERIFY(QFile::link(QStringLiteral("/etc"), from + QStringLiteral("/folder-link.jpg")));
    // mkfifo returns 0 on success. A copy that opened the pipe for reading would wait for a writer
    // that never comes.
    QCOMPARE(::mkfifo(QFile::encodeName(from + QStringLiteral("/pipe.jpg")).constData(), 0600), 0);
    writeFile(from + QStringLiteral("/P3.jpg"), "photo of P3");

    if (restoring) {
        m_messages->expect(MsgResult::Yes);
        m_messages->expect(MsgResult::Ok);
        restore(path);
        QCOMPARE(m_messages->lastText(), QStringLiteral("数据恢复成功！程序需要重新启动，请重新启动系统！"));
    } else {
        // base.mdb already exists, so the overwrite question is answered Yes before the success
        // box.
        m_messages->expect(MsgResult::Yes);
        m_messages->expect(MsgResult::Ok);
        m_window->useHalf(true);
        m_files->enqueue(path);
        button("cmdShowOpen")->click();
        button("cmdBackUp")->click();
        QCOMPARE(m_messages->lastText(), QStringLiteral("数据备份成功！"));
    }
    // Only the regular files arrive: the old P1 and the new P3. folderContents would list any link
    // or pipe that had been copied.
    QCOMPARE(folderContents(to), QStringList({QStringLiteral("P1.jpg=photo of P1"), QStringLiteral("P3.jpg=photo of P3")}));
    QCOMPARE(readFile(secret), QByteArray("not a photo"));
    // A copy that wrote through the dangling link would have created this file.
    QVERIFY(!QFileInfo::exists(m_out.filePath(QStringLiteral("nowhere"))));
}

void TestBackup::failedSwapPutsPreviousFilesBack()
{
    const QString path = makeBackup();
    gcnnDatabase.execute(QStringLiteral("insert into A01 (A00,A0101) values ('P2','李娜')"));
    // A plain file where the photo folder belongs: the backup's photos cannot be put in its place.
    QVERIFY(QDir(m_folder->file(QStringLiteral("ExpertPhotos"))).removeRecursively());
    // The photo folder is replaced by a plain file, so the backup's photo folder cannot be renamed
    // into its place.
    writeFile(m_folder->file(QStringLiteral("ExpertPhotos")), "in the way");
    const QStringList entriesBefore = programFolderEntries();
    QSignalSpy ended(m_window.get(), &FrmDataBackUp::programEndRequested);

    m_messages->expect(MsgResult::Yes);
    m_messages->expect(MsgResult::Ok);
    restore(path);
    // The rename's system text ("Not a directory") goes to the log; the box names the photo folder.
    const QString text = m_messages->lastText();
    // The box starts by naming the photo folder that could not be written, with the reason after
    // the colon.
    QVERIFY2(text.startsWith(QStringLiteral("数据恢复出错！出错原因是不能写入照片文件夹 %1：")
                                 .arg(m_folder->file(QStringLiteral("ExpertPhotos")))),
             qPrintable(text));
    // The system's English error text is kept out of the box and goes to the log, whose path the
    // box gives.
    QVERIFY2(text.contains(LogFilePath()) && !text.contains(QStringLiteral("directory")), qPrintable(text));
    QCOMPARE(m_messages->shown.last().icon, MsgIcon::Critical);
    // After a failed swap the restore button stays enabled, unlike after a refused file.
    QVERIFY(button("cmdResume")->isEnabled());
    QCOMPARE(ended.count(), 0);
    QVERIFY(gcnnDatabase.isOpen());
    // Both people are still there, so the live database is the previous one again and its
    // connection is open.
    QCOMPARE(personNames(gcnnDatabase).size(), 2);
    // The file that blocked the swap is unchanged, and the folder listing matches the one before
    // the restore.
    QCOMPARE(readFile(m_folder->file(QStringLiteral("ExpertPhotos"))), QByteArray("in the way"));
    QCOMPARE(programFolderEntries(), entriesBefore);
}

// QTEST_MAIN supplies main and creates the application object that the widgets need. The moc
// include is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestBackup)
#include "tst_backup.moc"
