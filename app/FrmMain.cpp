#include "app/FrmMain.h"

#include "app/ChildWindow.h"
#include "app/Log.h"
#include "app/MainModule.h"
#include "app/MessageBox.h"
#include "app/WidgetRoutines.h"
#include "app/Windows.h"
#include "data/Database.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QSettings>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace {

struct MenuEntry {
    const char *name;
    const char *caption;  // nullptr for a separator
    bool hidden = false;
};

struct MenuDef {
    const char *name;
    const char *caption;
    QList<MenuEntry> items;
    bool hidden = false;
};

const QList<MenuDef> &mainMenus()
{
    static const QList<MenuDef> menus = {
        {"MnuSystem", "系统管理(&S)", {
            {"MnuUserUnitSet", "本级单位设置(&U)", true},
            {"MnuBrowseOption", "人员查询模式设置(&Q)"},
            {"MnuUserUnitSet1", "下级单位设置(&D)", true},
            {"Line1", nullptr},
            {"MnuDataSend", "数据下发(&S)"},
            {"a", nullptr},
            {"MnuDataBackup", "数据备份(&B)"},
            {"MnuResume", "数据恢复(&C)"},
            {"b", nullptr},
            {"MnuSystemExit", "退出(&X)"}}},
        {"MnuInfoManage", "信息管理(&M)", {
            {"MnuDataEdit", "人员维护(&N)"},
            {"MnuPersonOrder", "人员排序(&O)"},
            {"line2", nullptr},
            {"MnuUnitCodEdit", "归口单位关系调整"},
            {"line21", nullptr},
            {"MnuDataEmport", "数据上报(&E)"},
            {"MnuDataImport", "数据接收(&I)"}}},
        {"MnuPrintOunt", "打印输出(&R)", {{"MnuPersonApplyOut", "采集表输出(&A)"}}},
        {"MnuExit", "退出(&X)", {}, true},
        {"MnuHelpAbout", "帮助(&O)", {{"MnuHelp", "帮助主题(&H)"}, {"MnuAbout", "关于Welvarin(&A)"}}},
    };
    return menus;
}

const QList<MenuDef> &personMenus()
{
    static const QList<MenuDef> menus = {
        {"MnuSystem", "系统管理(&S)", {
            {"MnuUserUnitSet", "本级单位设置(&U)", true},
            {"MnuBrowseOption", "人员查询模式设置(&Q)"},
            {"a", nullptr},
            {"MnuDataSend", "数据下发(&S)"},
            {"Line1", nullptr},
            {"MnuDataBackup", "数据备份(&B)"},
            {"MnuResume", "数据恢复(&C)"},
            {"b", nullptr},
            {"MnuSystemExit", "退出(&X)"}}},
        {"MnuInfoManage", "信息管理(&M)", {
            {"MnuDataEdit", "人员维护(&N)"},
            {"MnuPersonOrder", "人员排序(&O)"},
            {"Line2", nullptr},
            {"MnuUnitCodEdit", "归口单位关系调整"},
            {"Line3", nullptr},
            {"MnuDataEmport", "数据上报(&E)"},
            {"MnuDataImport", "数据接收(&I)"}}},
        {"MnuPrintOunt", "打印输出(&R)", {{"MnuPersonApplyOut", "采集表输出(&A)"}}},
        {"MenuExit", "退出(&X)", {}, true},
        {"MnuHelpAbout", "帮助(&O)", {{"MnuHelp", "帮助主题(&H)"}, {"MnuAbout", "关于Welvarin(&A)"}}},
    };
    return menus;
}

QSettings placementSettings()
{
    return QSettings(QSettings::UserScope, QStringLiteral("Welvarin"), AppTitle());
}

// The display text of a unit column: trimmed, or one blank when null, empty or blank.
QString displayText(const QVariant &v)
{
    const QString t = v.toString().trimmed();
    return v.isNull() || t.isEmpty() ? QStringLiteral(" ") : t;
}

// Telephones of the own unit. A null column counts neither as empty nor as non-empty,
// so a null second number always leads to "{tel1},{tel3}".
QString telephoneText(const QVariant &a, const QVariant &b, const QVariant &c)
{
    const QString t1 = displayText(a), t2 = displayText(b), t3 = displayText(c);
    const bool bEmpty = !b.isNull() && b.toString().isEmpty();
    const bool cEmpty = !c.isNull() && c.toString().isEmpty();
    const bool bFull = !b.isNull() && !b.toString().isEmpty();
    const bool cFull = !c.isNull() && !c.toString().isEmpty();
    if (bEmpty && cEmpty)
        return t1;
    if (bFull && cFull)
        return t1 + QLatin1Char(',') + t2 + QLatin1Char(',') + t3;
    if (bFull)
        return t1 + QLatin1Char(',') + t2;
    return t1 + QLatin1Char(',') + t3;
}

} // namespace

FrmMain::FrmMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(QString::fromLatin1(kProductName));
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("mdiArea"));
    m_mdi->setBackground(QColor(0xC0, 0xC0, 0xC0));
    // The person window works maximised; the other windows have a designed size and must keep it when
    // they are brought forward beside it.
    m_mdi->setOption(QMdiArea::DontMaximizeSubWindowOnActivation);
    setCentralWidget(m_mdi);

    m_menuStack = new QStackedWidget(this);
    m_mainMenu = new QMenuBar(m_menuStack);
    m_mainMenu->setObjectName(QStringLiteral("mainMenuBar"));
    m_mainMenu->setNativeMenuBar(false);
    buildMenuBar(m_mainMenu, false);
    m_menuStack->addWidget(m_mainMenu);
    m_menuStack->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMenuWidget(m_menuStack);

    buildStatusBar();
    connect(m_mdi, &QMdiArea::subWindowActivated, this, &FrmMain::onSubWindowActivated);

    // Shown while no child window is open, so the clerk knows how to get back to work.
    m_hint = new QLabel(m_mdi->viewport());
    m_hint->setObjectName(QStringLiteral("workAreaHint"));
    m_hint->setText(QStringLiteral("没有打开的工作窗口。请从菜单“信息管理(M)”中选择“人员维护(N)”，"
                                   "或<a href=\"MnuDataEdit\">打开人员维护</a>。"));
    m_hint->setTextInteractionFlags(Qt::TextBrowserInteraction);
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->hide();
    (new QVBoxLayout(m_mdi->viewport()))->addWidget(m_hint);
    connect(m_hint, &QLabel::linkActivated, this, [this](const QString &item) { queueCommand(item); });
}

FrmMain::~FrmMain()
{
    // The child windows go after this destructor has run: their going must not call back in here.
    m_mdi->disconnect(this);
    if (gfrmMain == this)
        gfrmMain = nullptr;
}

void FrmMain::buildMenuBar(QMenuBar *bar, bool personLayout)
{
    for (const MenuDef &def : personLayout ? personMenus() : mainMenus()) {
        // A hidden top-level item stays out of the bar: there its mnemonic would still take Alt+letter
        // and make the same key of a child window's button ambiguous (返回(&X) against 退出(&X)).
        const QString caption = QString::fromUtf8(def.caption);
        QMenu *menu = def.hidden ? new QMenu(caption, bar) : bar->addMenu(caption);
        menu->setObjectName(QLatin1String(def.name));
        menu->menuAction()->setObjectName(QLatin1String(def.name));
        menu->menuAction()->setVisible(!def.hidden);
        for (const MenuEntry &e : def.items) {
            QAction *action = e.caption ? menu->addAction(QString::fromUtf8(e.caption)) : menu->addSeparator();
            action->setObjectName(QLatin1String(e.name));
            action->setVisible(!e.hidden);
            if (e.caption) {
                const QString name = QLatin1String(e.name);
                connect(action, &QAction::triggered, this, [this, name, personLayout] { queueCommand(name, personLayout); });
            }
        }
        if (personLayout && qstrcmp(def.name, "MnuHelpAbout") == 0) {
            // The person window's help menu also lists the open child windows.
            connect(menu, &QMenu::aboutToShow, this, [this, menu] {
                for (QAction *a : menu->actions())
                    if (a->property("windowEntry").toBool())
                        delete a;
                const auto subs = m_mdi->subWindowList();
                if (!subs.isEmpty())
                    menu->addSeparator()->setProperty("windowEntry", true);
                for (QMdiSubWindow *sub : subs) {
                    QAction *a = menu->addAction(sub->windowTitle());
                    a->setProperty("windowEntry", true);
                    a->setCheckable(true);
                    a->setChecked(sub == m_mdi->activeSubWindow());
                    connect(a, &QAction::triggered, m_mdi, [this, sub] { m_mdi->setActiveSubWindow(sub); });
                }
            });
        }
    }
}

QMenuBar *FrmMain::createPersonMenuBar(ChildWindow *owner)
{
    auto *bar = new QMenuBar(owner);
    bar->setObjectName(QStringLiteral("personMenuBar"));
    bar->setNativeMenuBar(false);
    bar->hide();
    buildMenuBar(bar, true);
    owner->setProperty("personMenuBar", QVariant::fromValue<QObject *>(bar));
    return bar;
}

void FrmMain::onSubWindowActivated(QMdiSubWindow *sub)
{
    updateActiveMenuBar();
    auto *child = sub ? qobject_cast<ChildWindow *>(sub->widget()) : nullptr;
    if (!child || child->property("activationFailed").toBool())
        return;
    try {
        child->activated();
    } catch (const std::exception &e) {
        // Qt is activating the window: tell the clerk once that has finished, not from inside it.
        child->setProperty("activationFailed", true);
        const QString detail = QString::fromUtf8(e.what());
        QTimer::singleShot(0, this, [this, window = QPointer<ChildWindow>(child), detail, startUp = m_startingUp] {
            activationFailed(window, detail, startUp);
        });
    }
}

// A window whose data cannot be read when it becomes active is closed again (the command is
// abandoned); when that window is the one start-up opens, the program stops in order.
void FrmMain::activationFailed(ChildWindow *child, const QString &detail, bool startUp)
{
    const QString title = child ? child->windowTitle() : QString();
    MsgBox(FailureMessage(QStringLiteral("打开“%1”时出错：%2。").arg(title, DatabaseFailureCause(detail)), detail),
           title, MsgIcon::Critical);
    if (child)
        child->close();
    if (startUp) {
        m_ending = true;
        emit programEnding();
        QCoreApplication::exit(1);
    }
}

QString DatabaseFailureCause(const QString &detail)
{
    static const QRegularExpression table(QStringLiteral("no such table: ([\\w.]+)"));
    static const QRegularExpression column(QStringLiteral("no such column: ([\\w.]+)"));
    if (const auto m = table.match(detail); m.hasMatch())
        return QStringLiteral("数据库 Dravik.mdb 中缺少表 %1").arg(m.captured(1));
    if (const auto m = column.match(detail); m.hasMatch())
        return QStringLiteral("数据库 Dravik.mdb 的表中缺少列 %1").arg(m.captured(1));
    return QStringLiteral("数据库 Dravik.mdb 不能正常读取");
}

void FrmMain::updateActiveMenuBar()
{
    // Show the active child's copy of the menu bar, or the frame's own.
    QMdiSubWindow *sub = m_mdi->activeSubWindow();
    auto *child = sub ? qobject_cast<ChildWindow *>(sub->widget()) : nullptr;
    QMenuBar *wanted = m_mainMenu;
    if (child && child->usesPersonMenu())
        if (auto *bar = qobject_cast<QMenuBar *>(child->property("personMenuBar").value<QObject *>()))
            wanted = bar;
    if (m_menuStack->indexOf(wanted) < 0) {
        m_menuStack->addWidget(wanted);
        // the copy belongs to its window: leave the stack when that window goes
        connect(child, &QObject::destroyed, wanted, &QObject::deleteLater);
    }
    m_menuStack->setCurrentWidget(wanted);
    wanted->show();
}

void FrmMain::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("sbStatusBar"));
    for (int i = 1; i <= 4; ++i) {
        auto *label = new QLabel(bar);
        label->setObjectName(QStringLiteral("Panels(%1)").arg(i));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setContentsMargins(4, 0, 4, 0);
        if (i == 1)
            bar->addWidget(label, 1);
        else
            bar->addPermanentWidget(label);
        m_panels << label;
    }
    m_clock = new QTimer(this);
    connect(m_clock, &QTimer::timeout, this, &FrmMain::updateClock);
    m_clock->start(1000);
    updateClock();
}

void FrmMain::updateClock()
{
    const QDateTime now = QDateTime::currentDateTime();
    m_panels[2]->setText(now.date().toString(QStringLiteral("yyyy-MM-dd")));
    m_panels[3]->setText(now.time().toString(QStringLiteral("HH:mm:ss")));
}

void FrmMain::setStatusText(int panel, const QString &text)
{
    m_panels.at(panel - 1)->setText(text);
}

QString FrmMain::statusText(int panel) const
{
    return m_panels.at(panel - 1)->text();
}

void FrmMain::setStatusPanelVisible(int panel, bool visible)
{
    m_panels.at(panel - 1)->setVisible(visible);
}

bool FrmMain::isStatusPanelVisible(int panel) const
{
    return !m_panels.at(panel - 1)->isHidden();
}

QAction *FrmMain::menuItem(const QString &name) const
{
    for (QAction *a : m_mainMenu->findChildren<QAction *>(name))
        return a;
    return nullptr;
}

QList<ChildWindow *> FrmMain::childWindows() const
{
    QList<ChildWindow *> list;
    for (QMdiSubWindow *sub : m_mdi->subWindowList())
        if (auto *c = qobject_cast<ChildWindow *>(sub->widget()))
            list << c;
    return list;
}

void FrmMain::restorePlacement()
{
    QSettings s = placementSettings();
    s.beginGroup(QStringLiteral("Settings"));
    const auto twips = [&s](const char *key, int fallback) {
        bool ok = false;
        const int v = s.value(QLatin1String(key)).toString().toInt(&ok);
        return ok ? v : fallback;
    };
    const QRect stored(TwipsToPixelsX(twips("MainLeft", 1000)), TwipsToPixelsY(twips("MainTop", 1000)),
                       TwipsToPixelsX(twips("MainWidth", 6500)), TwipsToPixelsY(twips("MainHeight", 6500)));
    setGeometry(ClampToArea(stored, AvailableScreenArea(this)));
}

void FrmMain::savePlacement()
{
    QSettings s = placementSettings();
    s.beginGroup(QStringLiteral("Settings"));
    const QRect g = geometry();
    s.setValue(QStringLiteral("MainLeft"), QString::number(qRound(PixelsToTwipsX(g.x()))));
    s.setValue(QStringLiteral("MainTop"), QString::number(qRound(PixelsToTwipsY(g.y()))));
    s.setValue(QStringLiteral("MainWidth"), QString::number(qRound(PixelsToTwipsX(g.width()))));
    s.setValue(QStringLiteral("MainHeight"), QString::number(qRound(PixelsToTwipsY(g.height()))));
}

void FrmMain::loadWindow()
{
    // Start-up lasts until the event loop first runs: a window failing before that stops the program.
    m_startingUp = true;
    restorePlacement();
    switch (gintEdition) {
    case 2: setWindowTitle(QStringLiteral("WelvarinV1.0（个人版）")); break;
    case 3: setWindowTitle(QStringLiteral("WelvarinV1.0（获奖者推荐版）")); break;
    default: setWindowTitle(QStringLiteral("WelvarinV1.0（单位版）")); break;
    }
    gstrPhotoPath = ProgramPath(QStringLiteral("ExpertPhotos"));
    setStatusPanelVisible(2, false);
    if (gintEdition == 1) {
        if (!LoadOwnUnit())
            runCommand(QStringLiteral("MnuUserUnitSet"));
        PersonDataEdit();
    } else {
        menuItem(QStringLiteral("MnuUserUnitSet"))->setVisible(false);
        menuItem(QStringLiteral("MnuDataImport"))->setVisible(false);
        gstrUnitCode.clear();
        gstrUnitName.clear();
        PersonDataEdit();
        for (const char *name : {"MnuBrowseOption", "Line1", "MnuUnitCodEdit", "line2", "a", "MnuDataSend"})
            menuItem(QLatin1String(name))->setVisible(false);
    }
    QTimer::singleShot(0, this, [this] { m_startingUp = false; });
}

bool FrmMain::LoadOwnUnit()
{
    Recordset rs = gcnnDatabase.openRecordset(
        QStringLiteral("select DmCod,Dmcpt,B01002,B01007A,B01007B,B01007C,B01018 from B01 where DmLevCod = '001'"));
    if (rs.eof()) {
        gstrUnitCode.clear();
        gstrUnitName.clear();
    } else {
        gstrUnitCode = rs.value(QStringLiteral("DmCod")).toString().trimmed();
        gstrUnitName = rs.value(QStringLiteral("DmCpt")).toString().trimmed();
        const QString address = displayText(rs.value(QStringLiteral("B01002")));
        const QString head = displayText(rs.value(QStringLiteral("B01018")));
        const QString tel = telephoneText(rs.value(QStringLiteral("B01007A")), rs.value(QStringLiteral("B01007B")),
                                          rs.value(QStringLiteral("B01007C")));
        if (!gstrUnitName.isEmpty())
            setStatusText(1, QStringLiteral("单位:%1  地址:%2  电话:%3  专家工作负责人:%4").arg(gstrUnitName, address, tel, head));
    }
    return !gstrUnitName.isEmpty();
}

void FrmMain::CloseChildWindows()
{
    // Closing only hides and unloads: each window and its frame are deleted once the command that
    // closed them has returned to the event loop, never while a handler of theirs may be running.
    for (QMdiSubWindow *sub : m_mdi->subWindowList()) {
        sub->close();
        QCoreApplication::processEvents();
    }
}

ChildWindow *FrmMain::busyChild() const
{
    for (ChildWindow *child : childWindows())
        if (child->isBusy())
            return child;
    return nullptr;
}

void FrmMain::openChild(ChildWindow *child, const QStringList &items)
{
    // The size the window was designed with; the frame inside the work area must be made to fit it.
    const QSize designed = child->testAttribute(Qt::WA_Resized) ? child->size() : QSize();
    QMdiSubWindow *sub = m_mdi->addSubWindow(child);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(child->windowTitle());
    for (const QString &item : items)
        if (QAction *a = menuItem(item))
            a->setEnabled(false);
    connect(child, &ChildWindow::unloaded, this, [this, items] {
        for (const QString &item : items)
            if (QAction *a = menuItem(item))
                a->setEnabled(true);
    });
    connect(sub, &QObject::destroyed, this, &FrmMain::updateWorkAreaHint, Qt::QueuedConnection);
    connect(child, &ChildWindow::unloaded, this, &FrmMain::updateWorkAreaHint, Qt::QueuedConnection);
    if (child->startsMaximized()) {
        sub->showMaximized();
    } else {
        sub->show();
        sizeSubWindow(sub, designed);
    }
    updateActiveMenuBar();
    updateWorkAreaHint();
}

void FrmMain::sizeSubWindow(QMdiSubWindow *sub, QSize designed)
{
    const QRect area = m_mdi->viewport()->rect();
    if (designed.isValid()) {
        const QSize frame = sub->size() - sub->widget()->size();
        sub->resize((designed + frame).boundedTo(area.size()));
    }
    CenterForm(sub, true);
}

void FrmMain::updateWorkAreaHint()
{
    const bool empty = m_mdi->subWindowList().isEmpty() && !m_ending;
    m_hint->setVisible(empty);
}

QString FrmMain::workAreaHint() const
{
    return m_hint->isVisible() ? m_hint->text() : QString();
}

void FrmMain::runProtocol(std::unique_ptr<ChildWindow> child, const QString &item)
{
    CloseChildWindows();
    if (item == QLatin1String("MnuPersonApplyOut"))
        QCoreApplication::processEvents();
    if (!child)
        return;
    child->loadWindow();
    if (child->Occurerror)
        return;
    QStringList items{item};
    if (item == QLatin1String("MnuDataImport") && menuItem(QStringLiteral("MnuUserUnitSet1"))->isVisible())
        items << QStringLiteral("MnuUserUnitSet1");
    openChild(child.release(), items);
}

void FrmMain::PersonDataEdit()
{
    std::unique_ptr<ChildWindow> child(CreatePersonWindow());
    if (!child)
        return;
    child->loadWindow();
    if (child->Occurerror)
        return;
    ChildWindow *window = child.release();
    connect(window, &ChildWindow::unloaded, this, [this] { setStatusPanelVisible(2, false); });
    openChild(window, {QStringLiteral("MnuDataEdit"), QStringLiteral("MnuBrowseOption")});
    setStatusPanelVisible(2, true);
}

void FrmMain::queueCommand(const QString &name, bool fromPersonMenu)
{
    m_pending.append({name, fromPersonMenu});
    QTimer::singleShot(0, this, &FrmMain::runPendingCommands);
}

void FrmMain::runPendingCommands()
{
    // A command that lets events run (closing windows, a modal dialog) must not have a second one
    // start inside it: the second waits until the first has returned.
    if (m_commandRunning)
        return;
    while (!m_pending.isEmpty()) {
        const PendingCommand command = m_pending.takeFirst();
        const QScopedValueRollback running(m_commandRunning, true);
        runCommand(command.name, command.fromPersonMenu);
    }
}

// While a child window works on a long job, nothing may close or replace it: refuses every command
// but help and exit, and tells the clerk why.
bool FrmMain::refusedWhileBusy(const QString &name)
{
    if (!busyChild() || name == QLatin1String("MnuHelp") || name == QLatin1String("MnuSystemExit"))
        return false;
    MsgBox(QStringLiteral("正在打印采集表，请等打印结束后再操作。"), QStringLiteral("请等候"), MsgIcon::Information);
    return true;
}

void FrmMain::exitAfterRun(bool savePlacementFirst)
{
    ChildWindow *busy = busyChild();
    if (!busy) {
        endProgram(savePlacementFirst);
        return;
    }
    // The job stops at its next opportunity; the program ends once its window is idle again.
    busy->requestStop();
    auto *poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this, poll, savePlacementFirst] {
        if (busyChild())
            return;
        poll->stop();
        poll->deleteLater();
        endProgram(savePlacementFirst);
    });
    poll->start(100);
}

void FrmMain::runCommand(const QString &name, bool fromPersonMenu)
{
    SetLogCommand(name);
    if (refusedWhileBusy(name))
        return;
    try {
        if (name == QLatin1String("MnuUserUnitSet")) {
            try {
                ShowUserUnitSet(QString(), this);
            } catch (const std::exception &e) {
                MsgBox(QString::fromUtf8(e.what()), QStringLiteral("本级单位设置"), MsgIcon::Critical);
            }
        } else if (name == QLatin1String("MnuBrowseOption")) {
            ShowBrowseOption(this);
        } else if (name == QLatin1String("MnuDataSend")) {
            ShowDataSend(this);
        } else if (name == QLatin1String("MnuDataBackup")) {
            ShowDataBackup(true, this);
        } else if (name == QLatin1String("MnuResume")) {
            ShowDataBackup(false, this);
        } else if (name == QLatin1String("MnuSystemExit")) {
            if (MsgBox(QStringLiteral("要退出系统吗？"), QStringLiteral("请确认"), MsgIcon::Question, MsgButtons::YesNo) !=
                MsgResult::No)
                exitAfterRun(!fromPersonMenu);
        } else if (name == QLatin1String("MnuDataEdit")) {
            PersonDataEdit();
        } else if (name == QLatin1String("MnuPersonOrder")) {
            runProtocol(std::unique_ptr<ChildWindow>(CreatePersonOrderWindow()), name);
        } else if (name == QLatin1String("MnuUnitCodEdit")) {
            runProtocol(std::unique_ptr<ChildWindow>(CreateUnitCodEditWindow()), name);
        } else if (name == QLatin1String("MnuDataEmport")) {
            runProtocol(std::unique_ptr<ChildWindow>(CreateDataEmportWindow()), name);
        } else if (name == QLatin1String("MnuDataImport")) {
            runProtocol(std::unique_ptr<ChildWindow>(CreateDataImportWindow()), name);
        } else if (name == QLatin1String("MnuPersonApplyOut")) {
            runProtocol(std::unique_ptr<ChildWindow>(CreatePersonApplyOutWindow()), name);
        } else if (name == QLatin1String("MnuHelp")) {
            ShowHelp(this);
        } else if (name == QLatin1String("MnuAbout")) {
            if (fromPersonMenu) {
                CloseChildWindows();
                QCoreApplication::processEvents();
            }
            ShowAbout(this);
        }
    } catch (const std::exception &e) {
        // A command that fails is abandoned; the user sees why.
        const QString detail = QString::fromUtf8(e.what());
        MsgBox(FailureMessage(QStringLiteral("操作没有完成：%1。").arg(DatabaseFailureCause(detail)), detail), QString(),
               MsgIcon::Critical);
    }
}

void FrmMain::endProgram(bool savePlacementFirst)
{
    if (savePlacementFirst) {
        close();
        return;
    }
    m_ending = true;
    emit programEnding();
    QCoreApplication::exit(0);
}

void FrmMain::closeEvent(QCloseEvent *event)
{
    if (!m_ending && busyChild()) {
        // Closing the frame during a print run asks as the exit command does, then stops the run.
        event->ignore();
        queueCommand(QStringLiteral("MnuSystemExit"));
        return;
    }
    if (!m_ending && !isMinimized())
        savePlacement();
    m_ending = true;
    event->accept();
    emit programEnding();
    QCoreApplication::exit(0);
}
