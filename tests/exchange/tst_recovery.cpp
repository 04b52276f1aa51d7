// Work cut short by a kill or a failure: the start-up step that finishes or undoes an interrupted
// restore and import, backups that replace the previous one only when complete, and the modes of
// the files a restore or backup writes.
#include "TestSupport.h"

#include "app/MainModule.h"
#include "data/Database.h"
#include "exchange/DatabaseBackup.h"
#include "exchange/InterruptedWork.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

QStringList folderFiles(const QString &folder)
{
    QStringList result;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
        result << name + QLatin1Char('=') + QString::fromUtf8(readFile(dir.filePath(name)));
    return result;
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

void writeFolder(const QString &folder, const QStringList &files)
{
    QVERIFY(QDir().mkpath(folder));
    for (const QString &file : files) {
        const QStringList parts = file.split(QLatin1Char('='));
        writeFile(QDir(folder).filePath(parts[0]), parts[1].toUtf8());
    }
}

int modeOf(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

} // namespace

class TestRecovery : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void interruptedRestore_data();
    void interruptedRestore();
    void interruptedImport_data();
    void interruptedImport();
    void restoreKeepsModes();
    void failedBackupKeepsPreviousBackup();
    void damagedDatabaseNoticed();
    void killedImportWizardLeavesNoPackageBehind();

private:
    std::unique_ptr<ProgramFolderFixture> m_folder;
    std::unique_ptr<MessageRecorder> m_messages;
};

void TestRecovery::init()
{
    m_folder = std::make_unique<ProgramFolderFixture>();
    m_messages = std::make_unique<MessageRecorder>();
    gstrPhotoPath = m_folder->file(QStringLiteral("ExpertPhotos"));
}

void TestRecovery::cleanup()
{
    gcnnDatabase.close();
    QVERIFY(m_messages->verifyAndReset());
    m_messages.reset();
    m_folder.reset();
}

// The states a restore passes through, each as a kill would leave it (database files hold a word).
void TestRecovery::interruptedRestore_data()
{
    QTest::addColumn<QStringList>("files");   // name=content of files in the program folder
    QTest::addColumn<QStringList>("photos");  // folder/name=content
    QTest::addColumn<QString>("database");    // Dravik.mdb afterwards
    QTest::addColumn<QStringList>("photosAfter");
    const QStringList old{"ExpertPhotos/a.jpg=old"};
    const QStringList staged{"ExpertPhotos.restore-new/a.jpg=new", "ExpertPhotos.restore-new/b.jpg=new"};
    QTest::newRow("while staging") << QStringList{"Dravik.mdb=old", "Dravik.mdb.restore-new=new"}
                                   << old + staged << "old" << QStringList{"a.jpg=old"};
    QTest::newRow("database swapped")
        << QStringList{"Dravik.mdb=new", "Dravik.mdb.restore-old=old"} << old + staged << "new"
        << QStringList{"a.jpg=new", "b.jpg=new"};
    QTest::newRow("between the photo renames")
        << QStringList{"Dravik.mdb=new", "Dravik.mdb.restore-old=old"}
        << QStringList{"ExpertPhotos.restore-old/a.jpg=old"} + staged << "new" << QStringList{"a.jpg=new", "b.jpg=new"};
    QTest::newRow("before the clean-up")
        << QStringList{"Dravik.mdb=new", "Dravik.mdb.restore-old=old"}
        << QStringList{"ExpertPhotos.restore-old/a.jpg=old", "ExpertPhotos/a.jpg=new"} << "new" << QStringList{"a.jpg=new"};
    QTest::newRow("a backup without photos, swapped")
        << QStringList{"Dravik.mdb=new", "Dravik.mdb.restore-old=old"} << old << "new" << QStringList{"a.jpg=old"};
}

void TestRecovery::interruptedRestore()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, photos);
    QFETCH(QString, database);
    QFETCH(QStringList, photosAfter);
    const QString root = m_folder->path();
    QVERIFY(QDir(m_folder->file(QStringLiteral("ExpertPhotos"))).removeRecursively());
    writeFolder(root, files);
    for (const QString &photo : photos) {
        const int slash = int(photo.indexOf(QLatin1Char('/')));
        writeFolder(QDir(root).filePath(photo.left(slash)), {photo.mid(slash + 1)});
    }
    RecoverInterruptedWork(root);
    QCOMPARE(readFile(m_folder->file(QStringLiteral("Dravik.mdb"))), database.toUtf8());
    QCOMPARE(folderFiles(m_folder->file(QStringLiteral("ExpertPhotos"))), photosAfter);
    QCOMPARE(entries(root), QStringList({"Dravik.mdb", "ExpertPhotos"}));
    RecoverInterruptedWork(root);  // a second start finds nothing more to do
    QCOMPARE(entries(root), QStringList({"Dravik.mdb", "ExpertPhotos"}));
}

void TestRecovery::interruptedImport_data()
{
    QTest::addColumn<bool>("committed");
    QTest::newRow("merge committed") << true;
    QTest::newRow("merge not committed") << false;
}

// A kill between the merge's commit and the moving of its photos; or before the commit.
void TestRecovery::interruptedImport()
{
    QFETCH(bool, committed);
    m_folder->openDatabase();
    writeFile(QDir(gstrPhotoPath).filePath(QStringLiteral("s-1.jpg")), "old photo");
    const QString package = m_folder->file(QStringLiteral("inputTemp"));
    writeFolder(package, {"s-1.jpg=new photo", "s-2.jpg=photo of s-2"});
    {
        PhotoStaging staging(gstrPhotoPath);
        staging.stage(package, {QStringLiteral("s-1"), QStringLiteral("s-2")});
        if (committed) {
            Transaction transaction(gcnnDatabase);
            staging.recordIn(gcnnDatabase);
            transaction.commit();
        }
        // What a kill leaves: the staging folder stays, as its owner never ran to the end.
        const QString folder = QDir(m_folder->path()).entryList({QStringLiteral("ExpertPhotos.import-*")},
                                                                 QDir::Dirs | QDir::Hidden).value(0);
        QVERIFY(!folder.isEmpty());
        QVERIFY(QDir().rename(m_folder->file(folder), m_folder->file(QStringLiteral("ExpertPhotos.import-killed"))));
    }
    gcnnDatabase.close();
    RecoverInterruptedWork(m_folder->path());
    QCOMPARE(folderFiles(gstrPhotoPath), committed ? QStringList({"s-1.jpg=new photo", "s-2.jpg=photo of s-2"})
                                                   : QStringList({"s-1.jpg=old photo"}));
    QCOMPARE(entries(m_folder->path()), QStringList({"Dravik.mdb", "ExpertPhotos", "inputTemp"}));
}

// Other accounts of a shared installation keep their access: modes of replaced files are kept.
void TestRecovery::restoreKeepsModes()
{
    const mode_t oldMask = ::umask(022);
    m_folder->openDatabase();
    writeFile(QDir(gstrPhotoPath).filePath(QStringLiteral("a.jpg")), "photo");
    QTemporaryDir out;
    const QString backup = QDir(out.path()).filePath(QStringLiteral("b.mdb"));
    WriteBackup(backup, false);
    QCOMPARE(modeOf(backup), 0644);
    QCOMPARE(modeOf(BackupPhotoFolder(backup)), 0755);
    ::chmod(QFile::encodeName(m_folder->file(QStringLiteral("Dravik.mdb"))).constData(), 0664);
    ::chmod(QFile::encodeName(gstrPhotoPath).constData(), 0775);
    RestoreBackup(backup);
    QCOMPARE(modeOf(m_folder->file(QStringLiteral("Dravik.mdb"))), 0664);
    QCOMPARE(modeOf(gstrPhotoPath), 0775);
    ::umask(oldMask);
}

// A backup that cannot be written whole (here: a file size limit stops a photo) leaves the previous
// backup as it was and nothing beside it.
void TestRecovery::failedBackupKeepsPreviousBackup()
{
    m_folder->openDatabase();
    QTemporaryDir out;
    const QString backup = QDir(out.path()).filePath(QStringLiteral("b.mdb"));
    WriteBackup(backup, false);
    const QByteArray previous = readFile(backup);
    gcnnDatabase.execute(QStringLiteral("insert into A01 (A00,A0101) values ('P9','新人')"));
    writeFile(QDir(gstrPhotoPath).filePath(QStringLiteral("big.jpg")), QByteArray(8 << 20, 'j'));

    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limited = old;
    limited.rlim_cur = 4 << 20;
    setrlimit(RLIMIT_FSIZE, &limited);
    QVERIFY_THROWS_EXCEPTION(std::exception, WriteBackup(backup, true));
    setrlimit(RLIMIT_FSIZE, &old);

    QCOMPARE(readFile(backup), previous);
    QCOMPARE(entries(BackupPhotoFolder(backup)), QStringList());
    QCOMPARE(entries(out.path()), QStringList({"b.mdb", QFileInfo(BackupPhotoFolder(backup)).fileName()}));

    // What a killed backup leaves beside the target goes with the next backup there.
    writeFile(backup + QStringLiteral(".part-killed"), "half a database");
    QVERIFY(QDir().mkpath(BackupPhotoFolder(backup) + QStringLiteral(".part-killed")));
    QFile::remove(QDir(gstrPhotoPath).filePath(QStringLiteral("big.jpg")));
    WriteBackup(backup, true);
    QCOMPARE(entries(out.path()), QStringList({"b.mdb", QFileInfo(BackupPhotoFolder(backup)).fileName()}));
    QVERIFY(readFile(backup) != previous);
}

// The import wizard's unpacked package (every member and photo) goes at the next start when the
// program was killed with the wizard open.
void TestRecovery::killedImportWizardLeavesNoPackageBehind()
{
    const QString root = m_folder->path();
    writeFolder(QDir(root).filePath(QStringLiteral("inputTemp")), {"A01.xml=persons", "P1.jpg=photo"});
    CheckFilesAtStart(root);
    QCOMPARE(entries(root), QStringList({"Dravik.mdb", "ExpertPhotos"}));
}

// A page of the database overwritten: the file opens, but the integrity check fails. The start
// warns, and neither a backup nor an import goes on with it.
void TestRecovery::damagedDatabaseNoticed()
{
    const QString path = m_folder->file(QStringLiteral("Dravik.mdb"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(file.size() * 9 / 10 / 4096 * 4096 + 8));
        file.write(QByteArray(32, '\xff'));
    }
    m_messages->expect(MsgResult::Ok);
    CheckFilesAtStart(m_folder->path());
    QVERIFY2(m_messages->lastText().startsWith(QStringLiteral("数据库文件 %1 已损坏").arg(QDir::toNativeSeparators(path))),
             qPrintable(m_messages->lastText()));
    QCOMPARE(m_messages->shown.last().icon, MsgIcon::Warning);

    m_folder->openDatabase();
    QTemporaryDir out;
    const QString backup = QDir(out.path()).filePath(QStringLiteral("b.mdb"));
    try {
        WriteBackup(backup, false);
        QFAIL("a damaged database was backed up");
    } catch (const std::exception &e) {
        QVERIFY(QString::fromUtf8(e.what()).contains(QStringLiteral("已损坏")));
    }
    QCOMPARE(entries(out.path()), QStringList());

    m_messages->expect(MsgResult::Ok);
    QVERIFY(!RequireIntactDatabase(QStringLiteral("数据导入")));
    QVERIFY(m_messages->lastText().contains(QStringLiteral("已损坏")));
}

QTEST_GUILESS_MAIN(TestRecovery)
#include "tst_recovery.moc"
