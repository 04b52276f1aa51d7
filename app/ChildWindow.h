#pragma once
// Base of the working windows that open inside the main window.
#include <QCloseEvent>
#include <QMdiSubWindow>
#include <QWidget>

class ChildWindow : public QWidget {
    Q_OBJECT
public:
    explicit ChildWindow(QWidget *parent = nullptr) : QWidget(parent) { setAttribute(Qt::WA_DeleteOnClose); }

    // Set by loadWindow() when the window cannot load its data; the caller then does not show it.
    bool Occurerror = false;
    // The load step: reads the window's data. Runs once, before the window is shown.
    virtual void loadWindow() {}
    // True for the person window, whose own copy of the menu bar replaces the frame's while it is active.
    virtual bool usesPersonMenu() const { return false; }
    // Shown maximised inside the frame.
    virtual bool startsMaximized() const { return false; }
    // Runs each time the window becomes the active child of the main window.
    virtual void activated() {}
    // True while one of the window's own handlers runs a long job that lets events run (a print run):
    // the window must not be closed or replaced until it is done.
    virtual bool isBusy() const { return false; }
    // Asks the long job to stop at its next opportunity; the window stays busy until it has stopped.
    virtual void requestStop() {}

signals:
    // The window is closing: the main window re-enables the menu items it greyed for it.
    void unloaded();

protected:
    void closeEvent(QCloseEvent *event) override
    {
        QWidget::closeEvent(event);
        if (!event->isAccepted())
            return;
        emit unloaded();
        // A window that closes itself takes its frame inside the main window with it. Neither is
        // deleted here: both go later, once the handler that closed them has returned.
        if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
            sub->close();
    }
};
