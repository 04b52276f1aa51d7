// Walks every command of both menu bars the way a hand does: the program is started as it starts
// itself, menus are opened by clicking the bar and the item, or by Alt+letter and the item's letter
// sent to the widget that has the focus. After each command the expected windows must be open and
// the program must still answer. Windows are closed with their own buttons, as a clerk closes them.
// WELVARIN_WALK_ROUNDS sets how often the whole walk is repeated (in a varied order each time).
#include "TestSupport.h"
#include "app/ChildWindow.h"
#include "app/DialogHandlers.h"
#include "app/FrmMain.h"
#include "app/MainModule.h"
#include "app/WidgetRoutines.h"
#include "persons/frmPersonWh.h"
#include "printing/clsOstrel.h"
#include "printing/frmPersonApplyOut.h"
#include "data/Database.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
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
        "('001000000000000','001','省科学技术厅','解放路100号','010-1','王立新')",  // no post code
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
    db.execute(QStringLiteral("update B01 set B0157 = '08', B0101 = DmCpt where DmLevCod = '001'"));
}

QTreeWidgetItem *unitNode(QTreeWidget *tree, const QString &text)
{
    const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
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
        return QTest::qWaitFor([&back] { return back; }, 20000);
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
        if (item == QLatin1String("MnuHelp")) {
            // the help window opens beside the frame; Esc closes it again
            QWidget *help = nullptr;
            QVERIFY2(QTest::qWaitFor([&] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (w->objectName() == QLatin1String("FrmHelp") && w->isVisible())
                        help = w;
                return help != nullptr;
            }, 20000), qPrintable(what));
            QTest::keyClick(help, Qt::Key_Escape);
            QVERIFY2(QTest::qWaitFor([&] { return !help->isVisible(); }, 20000), qPrintable(what));
            QVERIFY2(frameActiveAgain(), qPrintable(what));
        }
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
                    QTest::mouseClick(c->findChild<QAbstractItemView *>(QStringLiteral("lstvPerson"))->viewport(), Qt::LeftButton,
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

    // The frame loaded as start-up loads it, on a database with units and persons, shown and active.
    std::unique_ptr<ProgramFolderFixture> m_folder;
    std::unique_ptr<FrmMain> m_frame;

    void startFrame()
    {
        m_folder = std::make_unique<ProgramFolderFixture>();
        seed(m_folder->file(QStringLiteral("Dravik.mdb")));
        m_folder->openDatabase();
        gintEdition = 1;
        gblnShowUnitTree = true;
        gintListType = 1;
        gintOrderType = 2;
        m_frame = std::make_unique<FrmMain>();
        gfrmMain = m_frame.get();
        m_frame->loadWindow();
        m_frame->showMaximized();
        m_frame->activateWindow();  // as the clerk's first click on the new window does
        QVERIFY(QTest::qWaitForWindowActive(m_frame.get()));
        QTRY_VERIFY(m_frame->width() > TwipsToPixelsX(6500));  // maximised by the window manager
        QTRY_COMPARE(activeChild(), QStringLiteral("frmPersonWh"));
        QTest::qWait(300);  // the activations that showing brings are over
    }

    frmPersonWh *personWindow() const
    {
        for (ChildWindow *c : frame()->childWindows())
            if (auto *w = qobject_cast<frmPersonWh *>(c))
                return w;
        return nullptr;
    }

    ChildWindow *childNamed(const QString &name) const
    {
        for (ChildWindow *c : frame()->childWindows())
            if (c->objectName() == name)
                return c;
        return nullptr;
    }

    // Text typed by keys into whatever has the focus, as a keyboard does.
    static void typeText(const QString &text)
    {
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        typeTextAsKeys(focus, text);
    }
    static void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        QTest::keyClick(focus, key, modifiers);
    }

    // Clicks a unit in the tree, opening the branches above it first as a clerk would.
    void clickUnit(const QString &unit, Qt::MouseButton button)
    {
        auto *tree = personWindow()->findChild<QTreeWidget *>(QStringLiteral("TreeViewGkUnit"));
        QTreeWidgetItem *node = unitNode(tree, unit);
        QVERIFY(node);
        for (QTreeWidgetItem *up = node->parent(); up; up = up->parent())
            up->setExpanded(true);
        QTest::mouseClick(tree->viewport(), button, {}, tree->visualItemRect(node).center());
    }

    // Right-clicks a unit in the tree and chooses an item of the pop-up menu by mouse; `whileOpen`
    // is queued just before the choice (to drive the modal window it opens).
    void chooseFromUnitMenu(const QString &unit, const char *item, const std::function<void()> &whileOpen = {})
    {
        clickUnit(unit, Qt::RightButton);
        auto *menu = personWindow()->findChild<QMenu *>(QStringLiteral("mnuDeptInfo"));
        QVERIFY(waitForPopup(menu));
        const QPoint at = menu->actionGeometry(menu->findChild<QAction *>(QLatin1String(item))).center();
        if (whileOpen)
            QTimer::singleShot(0, this, whileOpen);
        QTest::mouseClick(menu, Qt::LeftButton, {}, at);
    }

private slots:
    void cleanup()
    {
        m_frame.reset();
        gfrmMain = nullptr;
        gcnnDatabase.close();
        m_folder.reset();
    }

    // Enter in the unit chooser finds the unit whose name holds the typed text; in the person
    // chooser it lists the persons whose names begin with it, in every unit.
    void choosersAnswerTheEnterKey()
    {
        MessageRecorder messages;
        startFrame();
        frmPersonWh *window = personWindow();
        QVERIFY(window);
        auto *unit = window->findChild<QComboBox *>(QStringLiteral("cmbUnit"));
        QTest::mouseClick(unit->lineEdit(), Qt::LeftButton);
        QTRY_VERIFY(unit->hasFocus() || unit->lineEdit()->hasFocus());
        pressKey(Qt::Key_A, Qt::ControlModifier);
        typeText(QStringLiteral("医学"));
        pressKey(Qt::Key_Return);
        QCOMPARE(window->currentUnitCode(), QStringLiteral("001002000000000"));

        auto *person = window->findChild<QComboBox *>(QStringLiteral("cmbPerson"));
        QAbstractItemModel *list = window->findChild<QAbstractItemView *>(QStringLiteral("lstvPerson"))->model();
        QTest::mouseClick(person->lineEdit(), Qt::LeftButton);
        QTRY_VERIFY(person->hasFocus() || person->lineEdit()->hasFocus());
        pressKey(Qt::Key_A, Qt::ControlModifier);
        typeText(QStringLiteral("王"));
        pressKey(Qt::Key_Return);
        QTRY_COMPARE(list->rowCount(), 1);
        QCOMPARE(list->index(0, 1).data().toString(), QStringLiteral("王强"));
        QVERIFY(messages.verifyAndReset());
    }

    // After the tree is rebuilt (a unit's information seen, a unit deleted), the unit chooser still
    // names the unit whose persons the list shows, or nothing when that unit is gone.
    void unitChooserFollowsTheListAfterTheTreeIsRebuilt()
    {
        MessageRecorder messages;
        startFrame();
        frmPersonWh *window = personWindow();
        auto *tree = window->findChild<QTreeWidget *>(QStringLiteral("TreeViewGkUnit"));
        auto *unit = window->findChild<QComboBox *>(QStringLiteral("cmbUnit"));
        chooseFromUnitMenu(QStringLiteral("省农业科学院"), "mnuBrowseDeptInfo", [] {
            QWidget *dialog = nullptr;
            QVERIFY(QTest::qWaitFor([&] {
                dialog = QApplication::activeModalWidget();
                return dialog && dialog->isActiveWindow();
            }, 20000));
            QTest::mouseClick(dialog->findChild<QAbstractButton *>(QStringLiteral("cmdExit")), Qt::LeftButton);  // 返回
        });
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(window->currentUnitCode(), QStringLiteral("001001000000000"));
        QCOMPARE(unit->currentText(), QStringLiteral("省农业科学院"));

        messages.expect(MsgResult::Yes);
        chooseFromUnitMenu(QStringLiteral("省医学科学院"), "mnuDeleteDept");
        QTRY_VERIFY(!unitNode(tree, QStringLiteral("省医学科学院")));
        QCOMPARE(window->currentUnitCode(), QStringLiteral("001002000000000"));  // the list is not reloaded
        QCOMPARE(unit->currentText(), QString());
        QVERIFY(messages.verifyAndReset());
    }

    // Child windows open at the size they were designed with, inside the work area.
    void childWindowsOpenAtTheirDesignedSize_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QSize>("twips");
        QTest::newRow("人员排序") << QStringLiteral("MnuPersonOrder") << QStringLiteral("frmPersonOrder") << QSize(9600, 6600);
        QTest::newRow("归口单位关系调整") << QStringLiteral("MnuUnitCodEdit") << QStringLiteral("frmUnitCodEdit")
                                  << QSize(6000, 2400);
    }

    void childWindowsOpenAtTheirDesignedSize()
    {
        QFETCH(QString, item);
        QFETCH(QString, window);
        QFETCH(QSize, twips);
        MessageRecorder messages;
        startFrame();
        choose(item, Way::Mouse);
        QTRY_COMPARE(activeChild(), window);
        ChildWindow *child = childNamed(window);
        const QSize designed(TwipsToPixelsX(twips.width()), TwipsToPixelsY(twips.height()));
        QTRY_VERIFY2(qAbs(child->width() - designed.width()) <= 2 && qAbs(child->height() - designed.height()) <= 2,
                     qPrintable(QStringLiteral("%1×%2, designed %3×%4").arg(child->width()).arg(child->height())
                                    .arg(designed.width()).arg(designed.height())));
        QMdiSubWindow *sub = frame()->mdiArea()->activeSubWindow();
        QVERIFY(frame()->mdiArea()->viewport()->rect().contains(sub->geometry()));
        QVERIFY(messages.verifyAndReset());
    }

    // After a validation message of 本级单位设置 the focus stays on the box the message named: the
    // clerk's next keys go there, not into the unit name.
    void focusStaysOnTheBoxAValidationMessageNamed()
    {
        MessageRecorder recorder;
        startFrame();
        DialogMessageHandler realBoxes;
        MessageHandler *previous = setMessageHandler(&realBoxes);
        const auto restore = qScopeGuard([previous] { setMessageHandler(previous); });
        QString postCode, unitName, message;
        // the message box: read once it is there, then closed with Enter as a clerk does
        QTimer answerer;
        connect(&answerer, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isActiveWindow() || !QApplication::focusWidget() || QApplication::focusWidget()->window() != box)
                return;
            message = box->text();
            answerer.stop();  // only this one
            pressKey(Qt::Key_Return);
        });
        answerer.start(20);
        chooseFromUnitMenu(QStringLiteral("省科学技术厅"), "mnuBrowseDeptInfo", [&] {
            QDialog *dialog = nullptr;
            QVERIFY(QTest::qWaitFor([&] {
                dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                return dialog && dialog->objectName() == QLatin1String("frmUserUnitSet") && dialog->isActiveWindow();
            }, 20000));
            auto *ok = dialog->findChild<QAbstractButton *>(QStringLiteral("cmdOk"));
            QTest::mouseClick(ok, Qt::LeftButton);  // 编辑
            QTest::mouseClick(ok, Qt::LeftButton);  // 保存: the post code is missing
            QVERIFY(QTest::qWaitFor([dialog] { return QApplication::activeWindow() == dialog; }, 20000));
            QTest::qWait(200);  // let the activation run its course, as a clerk's pause does
            typeText(QStringLiteral("100001"));
            postCode = dialog->findChild<QLineEdit *>(QStringLiteral("txtB01004"))->text();
            unitName = dialog->findChild<QLineEdit *>(QStringLiteral("txtB0101"))->text();
            auto *exit = dialog->findChild<QAbstractButton *>(QStringLiteral("cmdExit"));
            QTest::mouseClick(exit, Qt::LeftButton);  // 放弃
            QTest::mouseClick(exit, Qt::LeftButton);  // 返回
        });
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(message, QStringLiteral("邮政编码不能为空！"));
        // the box held one blank (an empty column) and takes six characters: the typed digits are there
        QCOMPARE(postCode.trimmed(), QStringLiteral("10000"));
        QCOMPARE(unitName, QStringLiteral("省科学技术厅"));
    }

    // While a print run waits after a page, the menu commands that would close or replace its
    // window are refused; exit asks, stops the run after its page, and the program ends once it is over.
    void printRunKeepsItsWindow()
    {
        MessageRecorder messages;
        startFrame();
        choose(QStringLiteral("MnuPersonApplyOut"), Way::Mouse);
        QTRY_COMPARE(activeChild(), QStringLiteral("frmPersonApplyOut"));
        ChildWindow *output = childNamed(QStringLiteral("frmPersonApplyOut"));
        QCheckBox *preview = output->findChild<QCheckBox *>(QStringLiteral("ChkPrintView"));
        preview->setChecked(false);
        for (int k = 2; k <= 8; ++k)
            output->findChild<QCheckBox *>(QStringLiteral("ChkPrint(%1)").arg(k))->setChecked(false);

        struct WaitingOutput : ReportOutput {
            std::function<void()> duringWait;
            int printed = 0;
            void preparePrinter() override {}
            void preview(const QString &, const QList<ReportDesign> &) override {}
            void print(const ReportDesign &) override { ++printed; }
            void waitAfterPrint() override
            {
                if (auto once = std::exchange(duringWait, nullptr))
                    once();
            }
            bool goOn(const QString &) override { return true; }
        } sink;
        bool ended = false;
        connect(frame(), &FrmMain::programEnding, this, [&ended] { ended = true; });
        QStringList seen;
        sink.duringWait = [&] {
            // the person window would open beside the run; exit asks and waits for the run
            messages.expect(MsgResult::Ok);
            choose(QStringLiteral("MnuDataEdit"), Way::Mouse);
            QTest::qWait(50);
            seen << messages.lastText() << openChildren().join(',');
            messages.expect(MsgResult::Yes);
            choose(QStringLiteral("MnuSystemExit"), Way::Keyboard);
            QTest::qWait(300);
            seen << messages.lastText() << QString::number(ended);
        };
        auto *out = qobject_cast<frmPersonApplyOut *>(output);
        out->PrintOutput = &sink;
        out->PrinterCheck = [] { return true; };
        QTest::mouseClick(output->findChild<QAbstractButton *>(QStringLiteral("cmdPrint")), Qt::LeftButton);
        QCOMPARE(seen.value(0), QStringLiteral("正在打印采集表，请等打印结束后再操作。"));
        QCOMPARE(seen.value(1), QStringLiteral("frmPersonApplyOut"));
        QCOMPARE(seen.value(2), QStringLiteral("要退出系统吗？"));
        QCOMPARE(seen.value(3), QStringLiteral("0"));  // not while the run goes on
        QCOMPARE(sink.printed, 1);  // exit ended the run after the page under way
        QTRY_VERIFY(ended);
        QVERIFY(messages.verifyAndReset());
    }

    // A child window's own Alt+letter buttons answer their key: the frame's hidden top-level menu
    // item shares the letter X with 返回(&X) and must not make the key ambiguous.
    // The keys a clerk leaves a child window with: its exit button's Alt key, and Esc.
    void childWindowsCloseByKey_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("采集表输出 Alt+X") << QStringLiteral("MnuPersonApplyOut") << QStringLiteral("frmPersonApplyOut")
                                      << int(Qt::Key_X) << int(Qt::AltModifier);
        QTest::newRow("采集表输出 Esc") << QStringLiteral("MnuPersonApplyOut") << QStringLiteral("frmPersonApplyOut")
                                   << int(Qt::Key_Escape) << int(Qt::NoModifier);
        QTest::newRow("人员排序 Esc") << QStringLiteral("MnuPersonOrder") << QStringLiteral("frmPersonOrder")
                                  << int(Qt::Key_Escape) << int(Qt::NoModifier);
        QTest::newRow("归口单位关系调整 Esc") << QStringLiteral("MnuUnitCodEdit") << QStringLiteral("frmUnitCodEdit")
                                      << int(Qt::Key_Escape) << int(Qt::NoModifier);
    }

    void childWindowsCloseByKey()
    {
        QFETCH(QString, item);
        QFETCH(QString, window);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        startFrame();
        choose(item, Way::Keyboard);
        QTRY_COMPARE(activeChild(), window);
        pressKey(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(!childNamed(window));
        QVERIFY(QApplication::activeWindow() == frame());
    }

    // A window of fixed size brought forward from the window list beside the maximised person
    // window keeps its size instead of being stretched over the work area.
    void fixedWindowStaysUnmaximisedBesideThePersonWindow()
    {
        startFrame();
        choose(QStringLiteral("MnuPersonApplyOut"), Way::Mouse);
        QTRY_COMPARE(activeChild(), QStringLiteral("frmPersonApplyOut"));
        choose(QStringLiteral("MnuDataEdit"), Way::Mouse);
        QTRY_COMPARE(activeChild(), QStringLiteral("frmPersonWh"));
        QMenuBar *bar = activeBar();
        QVERIFY(isPersonBar(bar));
        auto *help = bar->findChild<QAction *>(QStringLiteral("MnuHelpAbout"))->menu();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(help->menuAction()).center());
        QVERIFY(waitForPopup(help));
        QAction *entry = nullptr;
        for (QAction *a : help->actions())
            if (a->text() == QStringLiteral("采集表输出"))
                entry = a;
        QVERIFY(entry);
        QTest::mouseClick(help, Qt::LeftButton, {}, help->actionGeometry(entry).center());
        QTRY_COMPARE(activeChild(), QStringLiteral("frmPersonApplyOut"));
        QVERIFY(!frame()->mdiArea()->activeSubWindow()->isMaximized());
    }

    // Help opened from the person window and closed with Esc gives the clerk the person window back,
    // not another child window.
    void helpClosedReturnsToTheWindowItCameFrom()
    {
        startFrame();
        writeFile(m_folder->file(QStringLiteral("Lumbra_danwei.html")), "<html><body><h1>帮助</h1></body></html>");
        choose(QStringLiteral("MnuPersonApplyOut"), Way::Mouse);
        QTRY_COMPARE(activeChild(), QStringLiteral("frmPersonApplyOut"));
        choose(QStringLiteral("MnuDataEdit"), Way::Mouse);
        QTRY_COMPARE(activeChild(), QStringLiteral("frmPersonWh"));
        choose(QStringLiteral("MnuHelp"), Way::Keyboard);
        QWidget *help = nullptr;
        QVERIFY(QTest::qWaitFor([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("FrmHelp") && w->isVisible() && w->isActiveWindow())
                    help = w;
            return help != nullptr;
        }, 20000));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(QTest::qWaitFor([&] { return !help->isVisible(); }, 20000));
        QVERIFY(frameActiveAgain());
        QTest::qWait(200);
        QCOMPARE(activeChild(), QStringLiteral("frmPersonWh"));
    }

    void everyCommandOfBothMenuBars()
    {
        ProgramFolderFixture folder;
        seed(folder.file(QStringLiteral("Dravik.mdb")));
        writeFile(folder.file(QStringLiteral("Lumbra_danwei.html")), "<html><body><h1>帮助</h1></body></html>");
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
        QVERIFY2(messages.unexpected == 0, qPrintable(messages.texts().join(QLatin1Char('|'))));
        QVERIFY(messages.verifyAndReset());
    }
};

QTEST_MAIN(TestMenuWalk)
#include "tst_menuwalk.moc"
