// The browse options dialog, the about box, the help command and the guard against escaped failures.
#include "TestSupport.h"
#include "app/Application.h"
#include "app/MainModule.h"
#include "app/Profile.h"
#include "app/dlgBrowseOption.h"
#include "app/FrmHelp.h"
#include "app/frmAbout.h"
#include "data/Database.h"
#include "app/FrmSplash.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <stdexcept>

namespace {

// Throws from event() only for QEvent::User, so that an exception escapes while sendEvent is
// running; all other events go to QObject::event.
class Thrower : public QObject {
public:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User)
            throw std::runtime_error("磁盘已满");
        return QObject::event(e);
    }
};
} // namespace

// Run by the main below under an Application object, instead of QTEST_MAIN.
class TestShellWindows : public QObject {
    Q_OBJECT
private slots:
    // The dialog reads gintListType and gintOrderType when it is constructed, and each radio
    // button's name carries the setting value it stands for.
    void browseOptionsOpenOnTheCurrentSettings()
    {
        ProgramFolderFixture folder(false);
        gintListType = 1;
        gintOrderType = 2;
        dlgBrowseOption dialog;
        QVERIFY(dialog.findChild<QRadioButton *>(QStringLiteral("optBrowseType(1)"))->isChecked());
        QVERIFY(dialog.findChild<QRadioButton *>(QStringLiteral("optOrderType(2)"))->isChecked());
        QCOMPARE(dialog.windowTitle(), QString::fromUtf8("人员查询模式设置"));
        QCOMPARE(dialog.findChild<QRadioButton *>(QStringLiteral("optBrowseType(2)"))->text(),
                 QString::fromUtf8("显示当前及其下属单位推选的所有人员"));
    }

    // The expected file content after OK holds only the [Person] section with CRLF line ends, so
    // the [Other] entry written just before is gone. ReadListSettings then reads the same two
    // values back.
    void okWritesOnlyThePersonSection()
    {
        ProgramFolderFixture folder(false);
        const QString ini = folder.file(QStringLiteral("PersonList.Ini"));
        QVERIFY(WriteProfileString(ini, QStringLiteral("Other"), QStringLiteral("K"), QStringLiteral("v")));
        gintListType = 1;
        gintOrderType = 2;
        dlgBrowseOption dialog;
        dialog.findChild<QRadioButton *>(QStringLiteral("optBrowseType(2)"))->click();
        dialog.findChild<QRadioButton *>(QStringLiteral("optOrderType(1)"))->click();
        dialog.findChild<QPushButton *>(QStringLiteral("cmdOk"))->click();
        QCOMPARE(gintListType, 2);
        QCOMPARE(gintOrderType, 1);
        QCOMPARE(readFile(ini), QByteArray("[Person]\r\nListType=2\r\nOrderType=1\r\n"));
        ReadListSettings();
        QCOMPARE(gintListType, 2);
        QCOMPARE(gintOrderType, 1);
    }

    // Cancel leaves the global unchanged and creates no settings file.
    void cancelChangesNothing()
    {
        ProgramFolderFixture folder(false);
        gintListType = 1;
        gintOrderType = 2;
        dlgBrowseOption dialog;
        dialog.findChild<QRadioButton *>(QStringLiteral("optBrowseType(2)"))->click();
        dialog.findChild<QPushButton *>(QStringLiteral("cmdCancel"))->click();
        QCOMPARE(gintListType, 1);
        QVERIFY(!QFile::exists(folder.file(QStringLiteral("PersonList.Ini"))));
    }

    // The edition text shown in lblVersion comes from gstrVersion.
    void aboutBox()
    {
        gstrVersion = QString::fromUtf8("单位版");
        frmAbout about;
        QCOMPARE(about.windowTitle(), QString::fromUtf8("关于"));
        QCOMPARE(about.findChild<QLabel *>(QStringLiteral("lblTitle"))->text(), QStringLiteral("WelvarinV1.0"));
        QCOMPARE(about.findChild<QLabel *>(QStringLiteral("lblVersion"))->text(), QString::fromUtf8("单位版"));
        QVERIFY(about.findChild<QPushButton *>(QStringLiteral("cmdOK"))->isDefault());

        // PATH is saved and pointed at a folder that does not exist, so that no outside tool is
        // found and the program shows its own summary. PATH is restored right after the click.
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", "/nonexistent");
        MessageRecorder messages;
        messages.expect(MsgResult::Ok);
        about.findChild<QPushButton *>(QStringLiteral("cmdSysInfo"))->click();
        qputenv("PATH", path);
        // No tool: the program's own summary, in Chinese.
        const QString summary = messages.shown.value(0).text;
        QCOMPARE(messages.shown.value(0).title, QString::fromUtf8("系统信息"));
        QVERIFY2(summary.startsWith(QStringLiteral("程序版本：WelvarinV1.0 单位版\nQt 版本：%1\nSQLite 版本：3.").arg(QString::fromLatin1(qVersion()))),
                 qPrintable(summary));
        QVERIFY2(summary.endsWith(QStringLiteral("数据库：没有打开")), qPrintable(summary));
        QVERIFY(messages.verifyAndReset());

        ProgramFolderFixture folder;
        folder.openDatabase();
        gcnnDatabase.execute(QStringLiteral("insert into A01 (A00, A0101) values ('p1', '甲'), ('p2', '乙')"));
        const QStringList lines = SystemSummary().split(QLatin1Char('\n'));
        QCOMPARE(lines.value(4), QStringLiteral("数据库文件：%1").arg(QDir::toNativeSeparators(folder.file(QStringLiteral("Dravik.mdb")))));
        QVERIFY2(lines.value(5).startsWith(QStringLiteral("数据库大小：")) && lines.value(5).endsWith(QStringLiteral("KB")),
                 qPrintable(lines.value(5)));
        QCOMPARE(lines.value(6), QStringLiteral("人员数：2"));
        gcnnDatabase.close();
    }

    // Edition 1 looks for Lumbra_danwei.html in the program folder. While the file is missing, the
    // user gets a message with the path in native separators and no FrmHelp is created.
    void helpByEdition()
    {
        ProgramFolderFixture folder(false);
        QWidget owner;
        gintEdition = 1;
        MessageRecorder messages;
        messages.expect(MsgResult::Ok);
        ShowEditionHelp(&owner);  // no help file in this folder: the user is told
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("找不到帮助文件：\n%1\n\n请重新安装本程序。")
                                                   .arg(QDir::toNativeSeparators(folder.file(QStringLiteral("Lumbra_danwei.html"))))});
        QCOMPARE(messages.shown.value(0).title, QStringLiteral("帮助主题"));
        QVERIFY(owner.findChild<FrmHelp *>() == nullptr);
        QVERIFY(messages.verifyAndReset());

        // The help file is copied from the folder named by WELVARIN_BUILD_DIR.
        QVERIFY(QFile::copy(QDir(qEnvironmentVariable("WELVARIN_BUILD_DIR")).filePath(QStringLiteral("Lumbra_danwei.html")),
                            folder.file(QStringLiteral("Lumbra_danwei.html"))));
        ShowEditionHelp(&owner);
        auto *help = owner.findChild<FrmHelp *>(QStringLiteral("FrmHelp"));
        QVERIFY(help);
        QVERIFY(help->browser()->toPlainText().contains(QString::fromUtf8("人员维护")));
        // A second call with a topic switches the open window to that topic and does not add a
        // second one.
        ShowEditionHelp(&owner, QStringLiteral("frmUserUnitSet"));  // the open window is reused
        QCOMPARE(owner.findChildren<FrmHelp *>().size(), 1);
        QCOMPARE(help->topic(), QStringLiteral("frmUserUnitSet"));

        gintEdition = 3;  // no help in this edition, by design: nothing happens
        QCOMPARE(HelpFilePath(3), QString());
        ShowEditionHelp(&owner);
        QVERIFY(messages.verifyAndReset());
        // gintEdition is restored, since it is a global that the other tests also read.
        gintEdition = 1;
    }

    // Once another window becomes active the splash must hide, and QTRY_VERIFY keeps polling until
    // it does or times out.
    void splashStepsAsideForAQuestion()
    {
        gstrVersion = QString::fromUtf8("单位版");
        FrmSplash splash;
        splash.show();
        QCOMPARE(splash.findChild<QLabel *>(QStringLiteral("lblVersion"))->text(), QString::fromUtf8("版本：单位版"));
        QWidget question;
        question.show();
        question.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&question));
        QTRY_VERIFY(!splash.isVisible());
    }

    void failuresInHandlersAreShownNotFatal()
    {
        MessageRecorder messages;
        messages.expect(MsgResult::Ok);
        Thrower thrower;
        QEvent event(QEvent::User);
        // sendEvent returns false, and the exception text followed by a newline opens a critical
        // message.
        QCOMPARE(QCoreApplication::sendEvent(&thrower, &event), false);
        QVERIFY(messages.shown.value(0).text.startsWith(QString::fromUtf8("磁盘已满\n")));  // and the log file's name
        QCOMPARE(int(messages.shown.value(0).icon), int(MsgIcon::Critical));
        QVERIFY(messages.verifyAndReset());
    }
};

// The tests run under this Application object, which is created before the test object and before
// qExec.
int main(int argc, char **argv)
{
    Application app(argc, argv);
    TestShellWindows test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_shellwindows.moc"
