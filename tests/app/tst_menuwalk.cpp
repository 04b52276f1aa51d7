// Walks every command of both menu bars the way a hand does: the program is started as it starts
// itself, menus are opened by clicking the bar and the item, or by Alt+letter and the item's letter
// sent to the widget that has the focus. After each command the expected windows must be open and
// the program must still answer. Windows are closed with their own buttons, as a clerk closes them.
// WELVARIN_WALK_ROUNDS sets how often the whole walk is repeated (in a varied order each time).
#include "TestSupport.h"
#include "app/ChildWindow.h"
#include "app/FrmMain.h"
#include "app/MainModule.h"
#include "data/Database.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QWindow>

namespace {

void seed(const QString &databasePath)
{
    Connection db;
    db.openFile(databasePath);
    const char *units[] = {
        "('001000000000000','001','省科学技术厅','解放路100号','010-1','王立新')",
        "('001001000000000','001001','省农业科学院',NULL,NULL,NULL)",
        "('001002000000000','001002','省医学科学院',NULL,NULL,NULL)",
        "('001001001000000','001001001','作物研究所',NULL,NULL,NULL)",
    };
    for (const char *u : units)
        db.execute(QStringLiteral("insert into B01 (DmCod,DmLevCod,DmCpt,B01002,B01007A,B01018) values %1")
                       .arg(QString::fromUtf8(u)));
    const char *persons[] = {
        "('P1','张伟','001000000000000',3,'1')", "('P2','李娜','001000000000000',1,'2')",
        "('P3','王强','001001000000000',2,'1')", "('P4','刘洋','001001001000000',4,'1')",
    };
    for (const char *p : persons)
        db.execute(QStringLiteral("insert into A01 (A00,A0101,A01B00,A01098,A0104) values %1").arg(QString::fromUtf8(p)));
}

enum class Way { Mouse, Keyboard };

// What a command leaves open: the child windows by object name, and the active one.
struct Expected {
    QStringList children;
    QString active;
};

const QHash<QString, QString> &windowOfCommand()
{
    static const QHash<QString, QString> map = {
        {QStringLiteral("MnuDataEdit"), QStringLiteral("frmPersonWh")},
        {QStringLiteral("MnuPersonOrder"), QStringLiteral("frmPersonOrder")},
        {QStringLiteral("MnuUnitCodEdit"), QStringLiteral("frmUnitCodEdit")},
        {QStringLiteral("MnuDataEmport"), QStringLiteral("frmDataEmport")},
        {QStringLiteral("MnuDataImport"), QStringLiteral("frmDataImport")},
        {QStringLiteral("MnuPersonApplyOut"), QStringLiteral("frmPersonApplyOut")},
    };
    return map;
}

// The button each child window closes itself with.
QAbstractButton *closeButtonOf(ChildWindow *child)
{
    if (child->objectName() == QLatin1String("frmPersonWh")) {
        auto *bar = child->findChild<QToolBar *>(QStringLiteral("tbList"));
        return qobject_cast<QAbstractButton *>(bar->widgetForAction(bar->findChild<QAction *>(QStringLiteral("Close"))));
    }
    if (auto *exit = child->findChild<QAbstractButton *>(QStringLiteral("cmdExit")))
        return exit;
    return child->findChild<QAbstractButton *>(QStringLiteral("cmdNav(1)"));  // the wizards' 取消
}

} // namespace

class TestMenuWalk : public QObject {
    Q_OBJECT

    MessageRecorder *m_messages = nullptr;
    QTimer m_dialogCloser;
    int m_modalSeen = 0;
    int m_modalTicks = 0;
    int m_steps = 0;

    FrmMain *frame() const { return gfrmMain; }
    QMenuBar *activeBar() const
    {
        return qobject_cast<QMenuBar *>(qobject_cast<QStackedWidget *>(frame()->menuWidget())->currentWidget());
    }
    static bool isPersonBar(const QMenuBar *bar) { return bar->objectName() == QLatin1String("personMenuBar"); }

    QStringList openChildren() const
    {
        QStringList names;
        for (ChildWindow *c : frame()->childWindows())
            names << c->objectName();
        names.sort();
        return names;
    }
    QString activeChild() const
    {
        QMdiSubWindow *sub = frame()->mdiArea()->activeSubWindow();
        return sub && sub->widget() ? sub->widget()->objectName() : QString();
    }

    // Closes the modal windows a command opens (about box, options, distribution, backup), with
    // Esc to the focused widget as a clerk would, or with the window's own exit button.
    void closeModalDialogs()
    {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            m_modalTicks = 0;
            return;
        }
        // as a person would: once the window is there and active (or after a while in any case)
        if (!dialog->isActiveWindow() && ++m_modalTicks < 100)
            return;
        m_modalTicks = 0;
        ++m_modalSeen;
        for (const char *name : {"cmdExit", "cmdCancel", "cmdClose"})
            if (auto *button = dialog->findChild<QAbstractButton *>(QLatin1String(name)); button && button->isVisible()) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : dialog, Qt::Key_Escape);
    }

    // The event loop still runs: a queued call comes back.
    bool answers()
    {
        bool back = false;
        QTimer::singleShot(0, this, [&back] { back = true; });
        QTest::qWaitFor([&back] { return back; }, 20000);
        return back;
    }

    // The window manager activates the frame again once a modal window has gone; offscreen nothing
    // does, so there the test does it.
    bool frameActiveAgain()
    {
        if (QGuiApplication::platformName() == QLatin1String("offscreen") && QApplication::activeWindow() != frame())
            frame()->activateWindow();
        return QTest::qWaitForWindowActive(frame());
    }

    bool waitForPopup(QMenu *menu)
    {
        return QTest::qWaitFor([menu] { return QApplication::activePopupWidget() == menu; }, 20000);
    }

    // Opens the menu holding `item` on the active bar and chooses the item.
    void choose(const QString &item, Way way)
    {
        QMenuBar *bar = activeBar();
        QAction *action = bar->findChild<QAction *>(item);
        QVERIFY2(action, qPrintable(item));
        auto *menu = qobject_cast<QMenu *>(action->parent());
        QVERIFY(menu);
        if (way == Way::Mouse) {
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
            QVERIFY2(waitForPopup(menu), qPrintable(item));
            // Look the rectangle up before the click: after it the menu may be gone.
            const QPoint at = menu->actionGeometry(action).center();
            QTest::mouseClick(menu, Qt::LeftButton, {}, at);
        } else {
            // Keys go where the window system sends them: to the focus widget of the active window.
            QVERIFY(frameActiveAgain());
            const QChar letter = QKeySequence::mnemonic(menu->title()).toString().back();
            QTest::keyClick(frame()->windowHandle(), Qt::Key(Qt::Key_A + (letter.toUpper().toLatin1() - 'A')), Qt::AltModifier);
            QVERIFY2(waitForPopup(menu), qPrintable(item + QStringLiteral(" active: ") + (QApplication::activeWindow() ? QString::fromLatin1(QApplication::activeWindow()->metaObject()->className()) : QString()) + QStringLiteral(" focus: ") + (QApplication::focusWidget() ? QString::fromLatin1(QApplication::focusWidget()->metaObject()->className()) + QApplication::focusWidget()->objectName() : QString()) + QStringLiteral(" popup: ") + (QApplication::activePopupWidget() ? QApplication::activePopupWidget()->objectName() : QString())));
            const QKeySequence mnemonic = QKeySequence::mnemonic(action->text());
            QWindow *popup = menu->windowHandle();
            if (!mnemonic.isEmpty()) {
                QTest::keyClick(popup, Qt::Key(Qt::Key_A + (mnemonic.toString().back().toUpper().toLatin1() - 'A')));
            } else {
                // no letter of its own: arrow down to it and press Enter
                for (int i = 0; i < 20 && menu->activeAction() != action; ++i)
                    QTest::keyClick(popup, Qt::Key_Down);
                QCOMPARE(menu->activeAction(), action);
                QTest::keyClick(popup, Qt::Key_Return);
            }
        }
        ++m_steps;
    }

    // What choosing `item` on `bar` should leave open.
    Expected expectedAfter(const QString &item, bool fromPersonBar) const
    {
        Expected e{openChildren(), activeChild()};
        const QString target = windowOfCommand().value(item);
        if (item == QLatin1String("MnuDataEdit")) {
            e.children << target;
            e.children.sort();
            e.active = target;
        } else if (!target.isEmpty()) {
            e.children = {target};
            e.active = target;
        } else if (item == QLatin1String("MnuAbout") && fromPersonBar) {
            e.children.clear();
            e.active.clear();
        }
        return e;
    }

    void chooseAndCheck(const QString &item, Way way)
    {
        const bool fromPersonBar = isPersonBar(activeBar());
        const Expected expected = expectedAfter(item, fromPersonBar);
        const int modalBefore = m_modalSeen;
        const QString what = QStringLiteral("%1 from the %2 bar by %3")
                                 .arg(item, fromPersonBar ? QStringLiteral("person") : QStringLiteral("main"),
                                      way == Way::Mouse ? QStringLiteral("mouse") : QStringLiteral("keyboard"));
        if (qEnvironmentVariableIsSet("WELVARIN_WALK_VERBOSE"))
            qInfo("%s", qPrintable(what));
        if (item == QLatin1String("MnuSystemExit"))
            m_messages->expect(MsgResult::No);
        choose(item, way);
        if (QTest::currentTestFailed())
            return;
        // The active window is checked where the command opens one. (After a modal window the output
        // window takes the activation back to itself whenever the frame is activated again.)
        const bool opens = windowOfCommand().contains(item);
        const bool settled = QTest::qWaitFor([&] {
            return openChildren() == expected.children && (!opens || activeChild() == expected.active);
        }, 60000);
        QVERIFY2(settled, qPrintable(what + QStringLiteral(": open ") + openChildren().join(',') + QStringLiteral(" (") +
                                     activeChild() + QStringLiteral("), expected ") + expected.children.join(',') +
                                     QStringLiteral(" (") + expected.active + QLatin1Char(')')));
        QVERIFY2(answers(), qPrintable(what));
        static const QStringList modal = {QStringLiteral("MnuBrowseOption"), QStringLiteral("MnuDataSend"),
                                          QStringLiteral("MnuDataBackup"), QStringLiteral("MnuResume"),
                                          QStringLiteral("MnuAbout")};
        if (modal.contains(item))
            QVERIFY2(QTest::qWaitFor([&] { return m_modalSeen > modalBefore && !QApplication::activeModalWidget(); }, 60000),
                     qPrintable(what + QStringLiteral(": its window did not open")));
        // the frame is active again once the modal window has gone
        if (modal.contains(item))
            QVERIFY2(frameActiveAgain(), qPrintable(what));
        if (item == QLatin1String("MnuSystemExit"))
            QCOMPARE(m_messages->lastText(), QStringLiteral("要退出系统吗？"));
        if (item == QLatin1String("MnuHelp"))
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("helpWindow"))
                    w->close();
        if (!expected.active.isEmpty())
            QVERIFY2(!frame()->menuItem(windowOfCommand().key(expected.active))->isEnabled() ||
                         expected.active == QLatin1String("frmPersonWh"),
                     qPrintable(what));
    }

    // The person window, active, so its copy of the menu bar is the one shown.
    void bringPersonBar(Way way)
    {
        if (isPersonBar(activeBar()))
            return;
        if (!openChildren().contains(QStringLiteral("frmPersonWh"))) {
            chooseAndCheck(QStringLiteral("MnuDataEdit"), way);
        } else {
            for (ChildWindow *c : frame()->childWindows())
                if (c->objectName() == QLatin1String("frmPersonWh"))
                    QTest::mouseClick(c->findChild<QTreeWidget *>(QStringLiteral("lstvPerson"))->viewport(), Qt::LeftButton,
                                      {}, QPoint(5, 5));
        }
        QVERIFY(QTest::qWaitFor([this] { return isPersonBar(activeBar()); }, 20000));
    }

    // No child window left, each closed with its own button; no empty frame stays behind.
    void closeAllChildren()
    {
        while (!frame()->childWindows().isEmpty()) {
            ChildWindow *child = frame()->childWindows().constFirst();
            const QString name = child->objectName();
            QAbstractButton *button = closeButtonOf(child);
            QVERIFY2(button, qPrintable(name));
            QTest::mouseClick(button, Qt::LeftButton);
            QVERIFY2(QTest::qWaitFor([&] { return !openChildren().contains(name); }, 20000), qPrintable(name));
            ++m_steps;
        }
        QVERIFY(QTest::qWaitFor([this] { return frame()->mdiArea()->subWindowList().isEmpty(); }, 20000));
        QVERIFY(QTest::qWaitFor([this] { return !frame()->workAreaHint().isEmpty(); }, 20000));
        QVERIFY(!isPersonBar(activeBar()));
    }

    QStringList commandsOf(QMenuBar *bar) const
    {
        QStringList names;
        for (QAction *top : bar->actions()) {
            if (!top->isVisible() || !top->menu())
                continue;
            for (QAction *a : top->menu()->actions())
                if (a->isVisible() && !a->isSeparator() && a->isEnabled() && !a->property("windowEntry").toBool())
                    names << a->objectName();
        }
        return names;
    }

    void walk(int rounds)
    {
        QRandomGenerator random(20261213);
        for (int round = 0; round < rounds; ++round) {
            for (const bool personBar : {true, false}) {
                if (personBar)
                    bringPersonBar(Way::Mouse);
                else
                    closeAllChildren();
                if (QTest::currentTestFailed())
                    return;
                QStringList commands = commandsOf(activeBar());
                commands.removeAll(QStringLiteral("MnuSystemExit"));
                std::shuffle(commands.begin(), commands.end(), random);
                commands << QStringLiteral("MnuSystemExit");
                int i = 0;
                for (const QString &item : std::as_const(commands)) {
                    // both ways, which one first changing from item to item and round to round
                    const bool keyboardFirst = (round + i + 1) % 2;
                    for (const Way now : {keyboardFirst ? Way::Keyboard : Way::Mouse, keyboardFirst ? Way::Mouse : Way::Keyboard}) {
                        if (personBar)
                            bringPersonBar(now);
                        else
                            closeAllChildren();
                        if (QTest::currentTestFailed())
                            return;
                        chooseAndCheck(item, now);
                        if (QTest::currentTestFailed())
                            return;
                    }
                    ++i;
                }
            }
        }
        // Last: leave through 系统管理 → 退出 of the person window's menu bar, answering Yes.
        bringPersonBar(Way::Keyboard);
        if (QTest::currentTestFailed())
            return;
        m_messages->expect(MsgResult::Yes);
        choose(QStringLiteral("MnuSystemExit"), Way::Keyboard);
    }

private slots:
    void everyCommandOfBothMenuBars()
    {
        ProgramFolderFixture folder;
        seed(folder.file(QStringLiteral("Dravik.mdb")));
        MessageRecorder messages;
        m_messages = &messages;
        connect(&m_dialogCloser, &QTimer::timeout, this, &TestMenuWalk::closeModalDialogs);
        m_dialogCloser.start(20);
        const int rounds = qMax(1, qEnvironmentVariableIntValue("WELVARIN_WALK_ROUNDS"));

        bool walked = false;
        // Started as the program starts itself: the walk begins once the main window shows.
        QTimer starter;
        connect(&starter, &QTimer::timeout, this, [&] {
            if (!gfrmMain || !gfrmMain->isVisible())
                return;
            starter.stop();
            const auto stop = qScopeGuard([&] {
                if (QTest::currentTestFailed())
                    QCoreApplication::exit(3);
            });
            QVERIFY(QTest::qWaitFor([this] { return activeChild() == QLatin1String("frmPersonWh"); }, 60000));
            walk(rounds);
            walked = !QTest::currentTestFailed();
        });
        starter.start(10);
        const int rc = Main();
        m_dialogCloser.stop();
        gcnnDatabase.close();
        QVERIFY(walked);
        QCOMPARE(rc, 0);
        qInfo("walked %d steps in %d round(s)", m_steps, rounds);
        QVERIFY(messages.verifyAndReset());
    }
};

QTEST_MAIN(TestMenuWalk)
#include "tst_menuwalk.moc"
