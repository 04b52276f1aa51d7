#pragma once
// Routines on widgets shared by the windows: enabling, Enter as Tab, centring, combo boxes and
// the check boxes of list views. A list view is a QTreeWidget whose items keep their key in
// column 0 under Qt::UserRole.
#include "app/SharedRoutines.h"

#include <QList>
#include <QPair>
#include <QRect>
#include <QVariant>

class Connection;
class QComboBox;
class QDialog;
class QKeyEvent;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

inline constexpr int kListKeyRole = Qt::UserRole;

// Shows the hourglass for the scope.
struct WaitCursor {
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

int TwipsToPixelsX(double twips);
int TwipsToPixelsY(double twips);
double PixelsToTwipsX(int pixels);
double PixelsToTwipsY(int pixels);

void SetControlsEnabled(const QList<QPair<QWidget *, bool>> &pairs);
// Turns Enter into a move to the next control. Returns true when the key was taken.
bool EnterToTab(QKeyEvent *event, QWidget *from);
// Centres a window horizontally; vertically below the main window's bars when belowBars, else at the top.
// A window inside another (a child in the main window's work area) is kept inside its parent.
void CenterForm(QWidget *window, bool belowBars);
// The part of the screen windows may use (without panels and docks) for the screen `window` is on.
QRect AvailableScreenArea(const QWidget *window);
// `rect` moved so that it lies inside `area` (as far as its size allows: never shrunk).
QRect ClampToArea(const QRect &rect, const QRect &area);

QString ListItemKey(const QTreeWidgetItem *item);

// The column and direction a list view is sorted by, kept by the window that owns the list.
struct ListSort {
    int column = -1;
    Qt::SortOrder order = Qt::AscendingOrder;
};
// Sorts by the clicked column: ascending on a new column, the other way round on the same one.
void SortListByColumn(QTreeView *list, int column, ListSort &sort);
// Runs a modal dialog and returns its result. Afterwards the window it was opened from gets its focus
// back at once: some window managers are slow to reactivate it, and keys typed meanwhile would go nowhere.
int ExecModal(QDialog &dialog);
// Widens `column` so every row's cell (check box and text) shows whole, never below `minimum`.
// Every row counts, not only those near the screen as with resizeColumnToContents.
void FitColumnToRows(QTreeWidget *list, int column, int minimum);
bool GetCheckedKeys(QTreeWidget *listView, Collection &collection);

void FillComboFromSql(Connection &db, const QString &sql, QComboBox *combo, const QStringList &fields);
int FindComboIndex(QComboBox *combo, const QVariant &text, bool exact);
