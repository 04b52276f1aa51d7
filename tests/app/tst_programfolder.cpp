// Where the program keeps its data (build folder, installed, WELVARIN_HOME), the first start of an
// installed program, the command line, and failures that name the log file while the log keeps the detail.
#include "TestSupport.h"
#include "app/Application.h"
#include "app/FrmMain.h"
#include "app/Log.h"
#include "app/MainModule.h"
#include "data/Database.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <stdexcept>
#include <unistd.h>

namespace {

QString BuildDir() { return qEnvironmentVariable("WELVARIN_BUILD_DIR"); }

// A copy of the real program in a folder of the test's choosing: a hard link, since the program
// finds its folder through the path it was started by.
void PlaceProgram(const QString &folder)
{
    QVERIFY(QDir().mkpath(folder));
    const QString source = QDir(BuildDir()).filePath(QStringLiteral("welvarin"));
    const QString target = QDir(folder).filePath(QStringLiteral("welvarin"));
    if (::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0)
        QVERIFY(QFile::copy(source, target));
}

void PlaceFile(const QString &source, const QString &folder)
{
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::copy(source, QDir(folder).filePath(QFileInfo(source).fileName())));
}

// One installation laid out in a temporary folder: <root>/build for a build folder, <root>/usr for an
// installed program, <root>/data as the user's XDG data folder, <root>/home as a WELVARIN_HOME.
class Layout {
public:
    Layout() : m_root(QDir(BuildDir()).filePath(QStringLiteral("tst_programfolder-XXXXXX"))) {}
    QString path(const QString &name) const { return QDir(m_root.path()).filePath(name); }

    void makeBuildFolder()
    {
        PlaceProgram(path(QStringLiteral("build")));
        PlaceFile(BuiltDatabasePath(), path(QStringLiteral("build")));
    }
    void makeInstalled()
    {
        PlaceProgram(path(QStringLiteral("usr/bin")));
        PlaceFile(BuiltDatabasePath(), path(QStringLiteral("usr/share/welvarin")));
        PlaceFile(QDir(BuildDir()).filePath(QStringLiteral("Lumbra_danwei.html")), path(QStringLiteral("usr/share/welvarin")));
    }

    QProcessEnvironment environment(bool withHome) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("WELVARIN_HOME"));
        if (withHome)
            env.insert(QStringLiteral("WELVARIN_HOME"), path(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), path(QStringLiteral("state")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

    // The lines of `welvarin --help` as a map from their label to the folder named; run as the user
    // nobody when asked (root may write every folder).
    QMap<QString, QString> helpFolders(const QString &program, bool withHome, bool asNobody = false) const
    {
        QProcess process;
        process.setProcessEnvironment(environment(withHome));
        if (asNobody) {
            QFile::setPermissions(m_root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
            process.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                                       QStringLiteral("--clear-groups"), path(program), QStringLiteral("--help")});
        } else {
            process.start(path(program), {QStringLiteral("--help")});
        }
        if (!process.waitForFinished(20000) || process.exitCode() != 0)
            return {};
        QMap<QString, QString> folders;
        for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            const int colon = line.indexOf(QStringLiteral("："));
            if (colon > 0)
                folders.insert(line.left(colon), line.mid(colon + 1).trimmed());
        }
        return folders;
    }

    // Starts the program and waits until it holds its one-copy lock, that is, until its program folder
    // is prepared and it goes on to open the database; then ends it.
    bool startUntilLocked(const QString &program) const
    {
        QProcess process;
        process.setProcessEnvironment(environment(false));
        process.start(path(program));
        QDir runtime(m_runtime.path());
        bool locked = false;
        for (int waited = 0; !locked && waited < 30000 && process.state() != QProcess::NotRunning; waited += 50) {
            QTest::qWait(50);
            locked = !runtime.entryList({QStringLiteral("welvarin-*.lock")}, QDir::Files).isEmpty();
        }
        process.kill();
        process.waitForFinished();
        for (const QString &lock : runtime.entryList({QStringLiteral("welvarin-*.lock")}, QDir::Files))
            runtime.remove(lock);
        return locked;
    }

private:
    QTemporaryDir m_root;
    QTemporaryDir m_runtime;
};

// Throws from its event handler, as a command that runs into a failure does.
class FailingObject : public QObject {
public:
    bool event(QEvent *) override
    {
        throw DbError(QStringLiteral("no such table: B99\n语句：select * from B99 where DmCod = '001'"));
    }
};

} // namespace

class TestProgramFolder : public QObject {
    Q_OBJECT

private slots:
    void init() { QFile::remove(LogFilePath()); }

    void programFolderChoice_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("withHome");
        QTest::addColumn<QString>("programFolder");
        QTest::addColumn<QString>("helpFolder");
        QTest::newRow("build folder") << false << false << "build" << "build";
        QTest::newRow("build folder, WELVARIN_HOME") << false << true << "home" << "home";
        QTest::newRow("installed") << true << false << "data/welvarin" << "usr/share/welvarin";
        QTest::newRow("installed, WELVARIN_HOME") << true << true << "home" << "usr/share/welvarin";
    }

    void programFolderChoice()
    {
        QFETCH(bool, installed);
        QFETCH(bool, withHome);
        QFETCH(QString, programFolder);
        QFETCH(QString, helpFolder);
        Layout layout;
        installed ? layout.makeInstalled() : layout.makeBuildFolder();
        const auto folders = layout.helpFolders(installed ? QStringLiteral("usr/bin/welvarin") : QStringLiteral("build/welvarin"), withHome);
        QCOMPARE(folders.value(QStringLiteral("程序文件夹")), layout.path(programFolder));
        QCOMPARE(folders.value(QStringLiteral("帮助页")), layout.path(helpFolder));
        QCOMPARE(folders.value(QStringLiteral("日志文件")), layout.path(QStringLiteral("state/welvarin/welvarin.log")));
        QVERIFY(!QFileInfo::exists(layout.path(QStringLiteral("data/welvarin"))));  // --help creates nothing
    }

    // A folder the user cannot write, even with the database beside the program, is not the program folder.
    void unwritableProgramFolder()
    {
        Layout layout;
        layout.makeBuildFolder();
        const bool root = geteuid() == 0;  // then the program runs as nobody, who cannot write root's folder
        if (!root)
            QVERIFY(QFile::setPermissions(layout.path(QStringLiteral("build")), QFile::ReadOwner | QFile::ExeOwner));
        const auto folders = layout.helpFolders(QStringLiteral("build/welvarin"), false, root);
        if (!root)
            QFile::setPermissions(layout.path(QStringLiteral("build")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(folders.value(QStringLiteral("程序文件夹")), layout.path(QStringLiteral("data/welvarin")));
        QCOMPARE(folders.value(QStringLiteral("帮助页")), layout.path(QStringLiteral("build")));  // a read-only portable copy
    }

    // The first start makes the user's folder from the shipped database; a later start keeps the user's data.
    void firstStartMakesTheUserFolder()
    {
        Layout layout;
        layout.makeInstalled();
        const QString program = QStringLiteral("usr/bin/welvarin");
        const QString database = layout.path(QStringLiteral("data/welvarin/Dravik.mdb"));
        QVERIFY(layout.startUntilLocked(program));
        QCOMPARE(readFile(database), readFile(BuiltDatabasePath()));
        QVERIFY(QFileInfo(layout.path(QStringLiteral("data/welvarin/ExpertPhotos"))).isDir());
        QVERIFY(QFileInfo(database).isWritable());
        QCOMPARE(QFileInfo(layout.path(QStringLiteral("data/welvarin"))).permissions() & (QFile::ReadOther | QFile::ExeOther),
                 QFile::Permissions());
        QVERIFY(!QFileInfo::exists(layout.path(QStringLiteral("usr/bin/Dravik.mdb"))));

        {
            Connection db;
            db.openFile(database);
            db.execute(QStringLiteral("insert into B01 (DmCod, DmLevCod, DmCpt) values ('001000000000000', '001', 'x')"));
        }
        QVERIFY(QDir(layout.path(QStringLiteral("data/welvarin/ExpertPhotos"))).removeRecursively());
        QVERIFY(layout.startUntilLocked(program));
        QVERIFY(readFile(database) != readFile(BuiltDatabasePath()));  // the user's own rows are still there
        QVERIFY(QFileInfo(layout.path(QStringLiteral("data/welvarin/ExpertPhotos"))).isDir());
    }

    void versionAndHelp_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("firstLine");
        QTest::newRow("--version") << "--version" << "welvarin " WELVARIN_TEST_VERSION " (WelvarinV1.0)";
        QTest::newRow("-v") << "-v" << "welvarin " WELVARIN_TEST_VERSION " (WelvarinV1.0)";
        QTest::newRow("--help") << "--help" << "welvarin " WELVARIN_TEST_VERSION " (WelvarinV1.0)";
    }

    // Answered without a window system, and without starting the program.
    void versionAndHelp()
    {
        QFETCH(QString, option);
        QFETCH(QString, firstLine);
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        process.setProcessEnvironment(env);
        process.start(QDir(BuildDir()).filePath(QStringLiteral("welvarin")), {option});
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
        QCOMPARE(lines.value(0), firstLine);
        if (option == QLatin1String("--help")) {
            QVERIFY(lines.contains(QStringLiteral("  -v, --version  显示版本后退出")));
            QVERIFY(lines.filter(QStringLiteral("WELVARIN_HOME")).size() == 1);
        }
    }

    // A database the program cannot use: the box says so in Chinese, naming what it lacks, and names the log.
    void startupFailureIsLogged()
    {
        ProgramFolderFixture folder;
        {
            Connection db;
            db.openFile(folder.file(QStringLiteral("Dravik.mdb")));
            db.execute(QStringLiteral("drop table Version"));
        }
        MessageRecorder messages;
        messages.expect(MsgResult::Ok);
        QCOMPARE(Main(), 1);
        gcnnDatabase.close();
        const QString text = messages.lastText();
        QVERIFY(messages.verifyAndReset());
        QVERIFY2(text.startsWith(QStringLiteral("程序不能启动：数据库文件 %1 不完整（缺少表 Version）")
                                     .arg(folder.file(QStringLiteral("Dravik.mdb")))),
                 qPrintable(text));
        QVERIFY2(text.contains(LogFilePath()), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("select")), qPrintable(text));
        const QString log = QString::fromUtf8(readFile(LogFilePath()));
        QVERIFY2(log.contains(QStringLiteral("[启动] 程序不能启动：数据库文件")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("缺少表 Version")), qPrintable(log));
    }

    // The log keeps the newest entries in at most four files of about 1 MB, readable by its user only.
    void logRotatesAndIsPrivate()
    {
        const QString log = LogFilePath();
        for (int i = 1; i <= 4; ++i)
            QFile::remove(QStringLiteral("%1.%2").arg(log).arg(i));
        const QString big(1024 * 1024, QLatin1Char('x'));
        for (int round = 1; round <= 4; ++round) {
            LogFailure(QStringLiteral("第%1次").arg(round), big);
            LogFailure(QStringLiteral("之后%1").arg(round), QStringLiteral("detail"));
        }
        QVERIFY(QString::fromUtf8(readFile(log)).contains(QStringLiteral("之后4")));
        QVERIFY(QFileInfo(log).size() < 1024);
        QVERIFY(QString::fromUtf8(readFile(log + QStringLiteral(".1"))).contains(QStringLiteral("第4次")));
        QVERIFY(QString::fromUtf8(readFile(log + QStringLiteral(".3"))).contains(QStringLiteral("第2次")));
        QVERIFY(!QFileInfo::exists(log + QStringLiteral(".4")));
        QCOMPARE(QFileInfo(log).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QCOMPARE(QFileInfo(QFileInfo(log).absolutePath()).permissions() & (QFile::ReadOther | QFile::ExeOther), QFile::Permissions());
    }

    // A failure no command caught: the application object tells the user and logs it with the command.
    void uncaughtFailureIsLogged()
    {
        MessageRecorder messages;
        messages.expect(MsgResult::Ok);
        SetLogCommand(QStringLiteral("MnuUnitCodEdit"));
        FailingObject failing;
        QEvent event(QEvent::User);
        QCoreApplication::sendEvent(&failing, &event);
        SetLogCommand(QString());
        const QString text = messages.lastText();
        QVERIFY(messages.verifyAndReset());
        QVERIFY2(text.startsWith(QStringLiteral("操作没有完成，已取消。")) && text.contains(LogFilePath()), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("B99")));
        const QString log = QString::fromUtf8(readFile(LogFilePath()));
        QVERIFY2(log.contains(QStringLiteral("[MnuUnitCodEdit] 操作没有完成")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("select * from B99 where DmCod = '001'")), qPrintable(log));
    }
};

int main(int argc, char **argv)
{
    Application app(argc, argv);
    TestProgramFolder test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_programfolder.moc"
