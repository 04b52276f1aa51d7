// On a real display with a window manager, through the program's own application object: F1 opens
// the help at the part about the window in front (a dialog, the active child window of the frame, a
// modal window), Esc closes the help, and Qt's own texts are Chinese.
#include "TestSupport.h"
#include "app/Application.h"
#include "app/FrmHelp.h"
#include "app/MainModule.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

namespace {

// Returns the first visible FrmHelp among the top-level windows, or null.
FrmHelp *shownHelp()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *help = qobject_cast<FrmHelp *>(w); help && help->isVisible())
            return help;
    return nullptr;
}

// Presses F1 where the focus is and returns the help window that came to the front.
FrmHelp *pressF1()
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    FrmHelp *help = nullptr;
    // Waits until a help window is both visible and active. On timeout it warns and returns
    // whatever was found, possibly null, so callers QVERIFY the result.
    if (!QTest::qWaitFor([&] { return (help = shownHelp()) != nullptr && QApplication::activeWindow() == help; }))
        qWarning("no active help window");
    return help;
}

} // namespace

class TestHelpKeys : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_folder = std::make_unique<ProgramFolderFixture>(false);
        // The help file is copied from the directory named by WELVARIN_BUILD_DIR; the copy fails
        // if the file is absent.
        QVERIFY(QFile::copy(QDir(qEnvironmentVariable("WELVARIN_BUILD_DIR")).filePath(QStringLiteral("Lumbra_danwei.html")),
                            m_folder->file(QStringLiteral("Lumbra_danwei.html"))));
        gintEdition = 1;
    }
    void cleanup()
    {
        // Help windows left open would otherwise be found by shownHelp in the next test.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<FrmHelp *>(w))
                w->close();
        m_folder.reset();
    }

    void f1InADialogAndEscCloses()
    {
        QDialog dialog;
        // The help topic is taken from this object name, and the page is expected to contain
        // 本单位信息.
        dialog.setObjectName(QStringLiteral("frmUserUnitSet"));
        auto *edit = new QLineEdit(&dialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        edit->setFocus();
        FrmHelp *help = pressF1();
        QVERIFY(help);
        QCOMPARE(help->topic(), QStringLiteral("frmUserUnitSet"));
        QVERIFY(help->browser()->toPlainText().contains(QStringLiteral("本单位信息")));
        // Esc goes to the help window, which has the focus; the checks below show the dialog
        // behind it keeps running and becomes active again.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!shownHelp());
        QTRY_COMPARE(QApplication::activeWindow(), &dialog);
        QVERIFY(dialog.isVisible());  // Esc closed the help, not the window behind it
    }

    void f1InTheFrameNamesTheActiveChildWindow()
    {
        QMainWindow frame;
        frame.setObjectName(QStringLiteral("FrmMain"));
        auto *area = new QMdiArea(&frame);
        frame.setCentralWidget(area);
        auto *person = new QLineEdit;
        person->setObjectName(QStringLiteral("frmPersonWh"));
        area->addSubWindow(person)->show();
        frame.resize(800, 600);
        frame.show();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        // The active sub-window's widget names the topic, not the frame, which is named FrmMain.
        area->setActiveSubWindow(area->subWindowList().first());
        person->setFocus();
        FrmHelp *help = pressF1();
        QVERIFY(help);
        QCOMPARE(help->topic(), QStringLiteral("frmPersonWh"));
        // F1 again in the frame moves the open help window; there is still one.
        frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        person->setFocus();
        // A second F1 returns the same FrmHelp object instead of opening another.
        QCOMPARE(pressF1(), help);
    }

    void f1InAModalWindowGivesAHelpWindowThatCanBeUsed()
    {
        QDialog editor;
        editor.setObjectName(QStringLiteral("FrmPersonEditor"));
        auto *name = new QLineEdit(&editor);
        bool usable = false;
        // The timer runs inside editor.exec()'s modal loop. A failing QVERIFY here only leaves the
        // lambda, so usable carries the result out. Pressing Esc and then reject ends exec.
        QTimer::singleShot(0, &editor, [&] {
            QVERIFY(QTest::qWaitForWindowActive(&editor));
            name->setFocus();
            FrmHelp *help = pressF1();
            usable = help && help->topic() == QStringLiteral("FrmPersonEditor")
                     && QApplication::activeWindow() == help;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            editor.reject();
        });
        editor.exec();
        QVERIFY(usable);
    }

    void missingHelpFileIsReported()
    {
        // Without the file, F1 shows a message starting with 找不到帮助文件：, answered Ok, and opens no
        // help window.
        QFile::remove(m_folder->file(QStringLiteral("Lumbra_danwei.html")));
        QDialog dialog;
        auto *edit = new QLineEdit(&dialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        edit->setFocus();
        MessageRecorder messages;
        messages.expect(MsgResult::Ok);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        QVERIFY(messages.lastText().startsWith(QStringLiteral("找不到帮助文件：")));
        QVERIFY(!shownHelp());
        QVERIFY(messages.verifyAndReset());
    }

    void qtOwnTextsAreChinese()
    {
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
        QLineEdit edit;
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList items;
        for (QAction *action : menu->actions())
            items << action->text().section(QLatin1Char('\t'), 0, 0);  // without the shortcut
        QVERIFY2(items.contains(QStringLiteral("复制(&C)")) && items.contains(QStringLiteral("粘贴(&P)")),
                 qPrintable(items.join(QLatin1Char(' '))));
        QFileDialog files(nullptr, QString(), m_folder->path());
        // Only the non-native dialog has Qt's lookInLabel widget.
        files.setOption(QFileDialog::DontUseNativeDialog);
        QCOMPARE(files.findChild<QLabel *>(QStringLiteral("lookInLabel"))->text(), QStringLiteral("查找范围："));
    }

private:
    std::unique_ptr<ProgramFolderFixture> m_folder;
};

int main(int argc, char **argv)
{
    // main is written out so the tests run under the program's Application object, not the plain
    // QApplication that QTEST_MAIN would create.
    Application app(argc, argv);
    TestHelpKeys test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_helpkeys.moc"
