#pragma once
// The frame window: menus, status bar, placement, the own unit, and the child windows.
#include <QMainWindow>
#include <QPointer>

#include <memory>

class ChildWindow;
class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenuBar;
class QStackedWidget;
class QTimer;

// The cause of a database failure in the clerk's words (a missing table or column), from its detail.
QString DatabaseFailureCause(const QString &detail);

class FrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit FrmMain(QWidget *parent = nullptr);
    ~FrmMain() override;

    // The load step: placement, caption, photo path, own unit and the person window.
    void loadWindow();

    // The main menu bar's item of that name (MnuDataEdit, …).
    QAction *menuItem(const QString &name) const;
    // A copy of the menu bar in the person window's order, whose items run this window's commands.
    // Owned by `owner`; shown in place of the frame's menu bar while `owner` is the active child.
    QMenuBar *createPersonMenuBar(ChildWindow *owner);

    // Status bar panels 1 to 4.
    void setStatusText(int panel, const QString &text);
    QString statusText(int panel) const;
    void setStatusPanelVisible(int panel, bool visible);
    bool isStatusPanelVisible(int panel) const;

    QMdiArea *mdiArea() const { return m_mdi; }
    QList<ChildWindow *> childWindows() const;

    // Commands, by menu item name; `fromPersonMenu` for the person window's copy of the menu bar.
    void runCommand(const QString &name, bool fromPersonMenu = false);
    // Runs the command once the event loop is back in control: the menu, tool button or key handler
    // that chose it has returned by then, so the command may close the window that holds it.
    void queueCommand(const QString &name, bool fromPersonMenu = false);
    void PersonDataEdit();
    // Closes every child window, then loads `child` and, unless it reports a failure, shows it
    // and greys the menu item `item` until the child closes.
    void runProtocol(std::unique_ptr<ChildWindow> child, const QString &item);
    // Unloads every child window, letting pending events run after each.
    void CloseChildWindows();
    // Reads the own unit into gstrUnitCode/gstrUnitName and status panel 1; false when there is none.
    bool LoadOwnUnit();
    // The child window that is busy with a long job (a print run), or nullptr.
    ChildWindow *busyChild() const;
    // The text shown in the empty work area, "" while a child window is open.
    QString workAreaHint() const;

signals:
    // The program ends (exit command or closing the frame).
    void programEnding();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenuBar(QMenuBar *bar, bool personLayout);
    void buildStatusBar();
    void restorePlacement();
    void savePlacement();
    void openChild(ChildWindow *child, const QStringList &items);
    void endProgram(bool savePlacementFirst);
    void updateActiveMenuBar();
    void onSubWindowActivated(QMdiSubWindow *sub);
    void updateClock();
    void runPendingCommands();
    bool refusedWhileBusy(const QString &name);
    void exitAfterRun(bool savePlacementFirst);
    void sizeSubWindow(QMdiSubWindow *sub, QSize designed);
    void updateWorkAreaHint();
    void activationFailed(ChildWindow *child, const QString &detail, bool startUp);

    QMdiArea *m_mdi = nullptr;
    QStackedWidget *m_menuStack = nullptr;
    QMenuBar *m_mainMenu = nullptr;
    QList<QLabel *> m_panels;
    QTimer *m_clock = nullptr;
    QLabel *m_hint = nullptr;
    bool m_ending = false;
    struct PendingCommand {
        QString name;
        bool fromPersonMenu;
    };
    QList<PendingCommand> m_pending;
    bool m_startingUp = false;
    bool m_commandRunning = false;
};
