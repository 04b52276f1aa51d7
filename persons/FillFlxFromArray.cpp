#include "persons/FillFlxFromArray.h"

#include "app/SharedRoutines.h"
#include "app/WidgetRoutines.h"

#include <QHeaderView>
#include <QPalette>
#include <QTableWidget>

namespace {
constexpr int kWidthUnitTwips = 720;

QString cellText(const QTableWidget *grid, int row, int column)
{
    const QTableWidgetItem *item = grid->item(row, column);
    return item ? item->text() : QString();
}

void setCellText(QTableWidget *grid, int row, int column, const QString &text)
{
    if (QTableWidgetItem *item = grid->item(row, column))
        item->setText(text);
    else
        grid->setItem(row, column, new QTableWidgetItem(text));
}
} // namespace

void FillFlxFromArray::FillGridtitle(QTableWidget *grid, const GridColumns &sColumns) const
{
    grid->setUpdatesEnabled(false);
    grid->clear();
    grid->setRowCount(0);
    grid->setColumnCount(int(sColumns.size()));
    QFont font = grid->font();
    font.setPointSize(10);
    grid->setFont(font);
    QPalette palette = grid->palette();
    palette.setColor(QPalette::Base, grid->palette().color(QPalette::Window));
    grid->setPalette(palette);
    grid->verticalHeader()->hide();
    for (int column = 0; column < sColumns.size(); ++column) {
        grid->setHorizontalHeaderItem(column, new QTableWidgetItem(sColumns.at(column).first));
        const int factor = sColumns.at(column).second;
        grid->setColumnWidth(column, TwipsToPixelsX(kWidthUnitTwips * factor));
        grid->setColumnHidden(column, factor == 0);
    }
    grid->setUpdatesEnabled(true);
    grid->viewport()->update();
}

void FillFlxFromArray::FillGrid(QTableWidget *grid, const QVariantList &values) const
{
    const int row = grid->rowCount();
    grid->insertRow(row);
    setCellText(grid, row, 0, QString::number(row + 1));
    for (int k = 0; k < values.size() && k + 1 < grid->columnCount(); ++k)
        setCellText(grid, row, k + 1, ValueToText(values.at(k), 0));
    grid->viewport()->update();
}

void FillFlxFromArray::FlxCurRowUp(QTableWidget *grid, bool blnRow_Automatism, int intCol) const
{
    const int current = grid->currentRow();
    if (grid->rowCount() < 2 || current <= 0)
        return;
    swapWithRow(grid, current - 1, blnRow_Automatism, intCol);
}

void FillFlxFromArray::FlxCurRowDown(QTableWidget *grid, bool blnRow_Automatism, int intCol) const
{
    const int current = grid->currentRow();
    if (grid->rowCount() < 2 || current < 0 || current >= grid->rowCount() - 1)
        return;
    swapWithRow(grid, current + 1, blnRow_Automatism, intCol);
}

void FillFlxFromArray::swapWithRow(QTableWidget *grid, int target, bool blnRow_Automatism, int intCol) const
{
    const int current = grid->currentRow();
    for (int column = 0; column < grid->columnCount(); ++column) {
        if (column == intCol)
            continue;
        const QString moving = cellText(grid, current, column);
        setCellText(grid, current, column, cellText(grid, target, column));
        setCellText(grid, target, column, moving);
    }
    if (blnRow_Automatism) {
        setCellText(grid, current, 0, QString::number(current + 1));
        setCellText(grid, target, 0, QString::number(target + 1));
    }
    grid->viewport()->update();
    grid->setCurrentCell(target, grid->currentColumn() < 0 ? 0 : grid->currentColumn());
}
