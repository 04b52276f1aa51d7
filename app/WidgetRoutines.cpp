#include "app/WidgetRoutines.h"

#include "data/Database.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QHeaderView>
#include <QTreeWidget>
#include <QWidget>

#include <algorithm>

namespace {
double dpiX()
{
    const QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInchX() : 96.0;
}
double dpiY()
{
    const QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInchY() : 96.0;
}
} // namespace

int TwipsToPixelsX(double twips) { return qRound(twips * dpiX() / 1440.0); }
int TwipsToPixelsY(double twips) { return qRound(twips * dpiY() / 1440.0); }
double PixelsToTwipsX(int pixels) { return pixels * 1440.0 / dpiX(); }
double PixelsToTwipsY(int pixels) { return pixels * 1440.0 / dpiY(); }

void SetControlsEnabled(const QList<QPair<QWidget *, bool>> &pairs)
{
    for (const auto &p : pairs)
        if (p.first)
            p.first->setEnabled(p.second);
}

bool EnterToTab(QKeyEvent *event, QWidget *from)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    if (QWidget *next = from ? from->nextInFocusChain() : nullptr) {
        // skip widgets that cannot take the focus
        QWidget *w = next;
        while (w && w != from && !(w->isEnabled() && w->isVisible() && (w->focusPolicy() & Qt::TabFocus)))
            w = w->nextInFocusChain();
        if (w && w != from)
            w->setFocus(Qt::TabFocusReason);
    }
    event->accept();
    return true;
}

void CenterForm(QWidget *window, bool belowBars)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen->geometry();
    const double screenW = PixelsToTwipsX(area.width());
    const double screenH = PixelsToTwipsY(area.height());
    const double w = PixelsToTwipsX(window->frameGeometry().width());
    const double h = PixelsToTwipsY(window->frameGeometry().height());
    const long left = qRound64(screenW - w) / 2;
    const long top = belowBars ? qRound64(screenH - h - 1200) / 2 : 0;
    QRect placed(QPoint(area.left() + TwipsToPixelsX(left), area.top() + TwipsToPixelsY(top)), window->frameGeometry().size());
    if (!window->isWindow() && window->parentWidget())
        placed = ClampToArea(placed, window->parentWidget()->rect());
    window->move(placed.topLeft());
}

QRect AvailableScreenArea(const QWidget *window)
{
    const QScreen *screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QRect ClampToArea(const QRect &rect, const QRect &area)
{
    // a rectangle larger than the area keeps its size and starts at the area's top left corner
    QRect r = rect;
    r.moveLeft(qMax(area.left(), qMin(r.left(), area.right() - r.width() + 1)));
    r.moveTop(qMax(area.top(), qMin(r.top(), area.bottom() - r.height() + 1)));
    return r;
}

QString ListItemKey(const QTreeWidgetItem *item)
{
    return item ? item->data(0, kListKeyRole).toString() : QString();
}

void SortListByColumn(QTreeView *list, int column, ListSort &sort)
{
    if (column != sort.column) {
        sort.column = column;
        sort.order = Qt::AscendingOrder;
    } else {
        sort.order = sort.order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    }
    list->header()->setSortIndicatorShown(true);
    list->sortByColumn(sort.column, sort.order);
}

int ExecModal(QDialog &dialog)
{
    const QPointer<QWidget> owner = dialog.parentWidget() ? dialog.parentWidget()->window() : QApplication::activeWindow();
    const int result = dialog.exec();
    if (owner && owner->isVisible())
        owner->activateWindow();
    return result;
}

void FitColumnToRows(QTreeWidget *list, int column, int minimum)
{
    // The widest text makes the widest cell: only its row needs the delegate's full measure.
    const QFontMetrics metrics = list->fontMetrics();
    int widestRow = -1;
    int widestText = -1;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const int text = metrics.horizontalAdvance(list->topLevelItem(i)->text(column));
        if (text > widestText) {
            widestText = text;
            widestRow = i;
        }
    }
    int width = minimum;
    if (widestRow >= 0)
        width = std::max(width, list->sizeHintForIndex(list->model()->index(widestRow, column)).width());
    list->setColumnWidth(column, width);
}

bool GetCheckedKeys(QTreeWidget *listView, Collection &collection)
{
    for (int i = 0; i < listView->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = listView->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked && !collection.contains(ListItemKey(item)))
            collection << ListItemKey(item);
    }
    return true;
}

void FillComboFromSql(Connection &db, const QString &sql, QComboBox *combo, const QStringList &fields)
{
    combo->clear();
    Recordset rs = db.openRecordset(sql);
    QList<int> columns;
    for (const QString &f : fields)
        columns << rs.fieldIndex(f);
    for (; !rs.eof(); rs.moveNext()) {
        QStringList parts;
        for (int c : columns)
            parts << ValueToText(c >= 0 ? rs.value(c) : QVariant(), 0);
        combo->addItem(parts.join(QLatin1Char('|')));
    }
    if (combo->count() > 0) {
        combo->setCurrentIndex(0);
        emit combo->activated(0);
    }
}

int FindComboIndex(QComboBox *combo, const QVariant &text, bool exact)
{
    if (text.isNull())
        return -1;
    const QString wanted = VariantText(text).trimmed();
    if (wanted.isEmpty() || combo->count() == 0)
        return -1;
    for (int i = 0; i < combo->count(); ++i) {
        const QString entry = combo->itemText(i).trimmed();
        if (exact ? entry == wanted : entry.contains(wanted, Qt::CaseSensitive))
            return i;
    }
    return -1;
}

WaitCursor::WaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor()
{
    QApplication::restoreOverrideCursor();
}
