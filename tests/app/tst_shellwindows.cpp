// The browse options dialog, the about box, the help command and the guard against escaped failures.
#include "TestSupport.h"
#include "app/Application.h"
#include "app/MainModule.h"
#include "app/Profile.h"
#include "app/dlgBrowseOption.h"
#include "app/frmAbout.h"
#include "app/FrmSplash.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <stdexcept>

namespace {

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

class TestShellWindows : public QObject {
    Q_OBJECT
private slots:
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

    void aboutBox()
    {
        gstrVersion = QString::fromUtf8("单位版");
        frmAbout about;
        QCOMPARE(about.windowTitle(), QString::fromUtf8("关于"));
        QCOMPARE(about.findChild<QLabel *>(QStringLiteral("lblTitle"))->text(), QStringLiteral("WelvarinV1.0"));
        QCOMPARE(about.findChild<QLabel *>(QStringLiteral("lblVersion"))->text(), QString::fromUtf8("单位版"));
        QVERIFY(about.findChild<QPushButton *>(QStringLiteral("cmdOK"))->isDefault());

        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", "/nonexistent");
        MessageRecorder messages;
        messages.expect(MsgResult::Ok);
        about.findChild<QPushButton *>(QStringLiteral("cmdSysInfo"))->click();
        qputenv("PATH", path);
        QCOMPARE(messages.shown.value(0).text, QStringLiteral("System Information Is Unavailable At This Time"));
        QCOMPARE(messages.shown.value(0).title, QString::fromUtf8("关于"));
        QVERIFY(messages.verifyAndReset());
    }

    void helpByEdition()
    {
        ProgramFolderFixture folder(false);
        QWidget owner;
        gintEdition = 1;
        ShowEditionHelp(&owner);  // no help file in this folder: nothing happens
        QVERIFY(owner.findChild<QTextBrowser *>() == nullptr);

        QVERIFY(QFile::copy(QDir(qEnvironmentVariable("WELVARIN_BUILD_DIR")).filePath(QStringLiteral("Lumbra_danwei.html")),
                            folder.file(QStringLiteral("Lumbra_danwei.html"))));
        ShowEditionHelp(&owner);
        auto *help = owner.findChild<QTextBrowser *>(QStringLiteral("helpWindow"));
        QVERIFY(help);
        QVERIFY(help->toPlainText().contains(QString::fromUtf8("人员维护")));

        gintEdition = 3;
        QCOMPARE(HelpFilePath(3), QString());
        gintEdition = 1;
    }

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
        QCOMPARE(QCoreApplication::sendEvent(&thrower, &event), false);
        QVERIFY(messages.shown.value(0).text.startsWith(QString::fromUtf8("磁盘已满\n")));  // and the log file's name
        QCOMPARE(int(messages.shown.value(0).icon), int(MsgIcon::Critical));
        QVERIFY(messages.verifyAndReset());
    }
};

int main(int argc, char **argv)
{
    Application app(argc, argv);
    TestShellWindows test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_shellwindows.moc"
