#include "persons/clsFillDataToListView.h"

#include "app/WidgetRoutines.h"
#include "data/Database.h"
#include "persons/ReportList.h"

#include <QHeaderView>
#include <QTreeWidget>

void clsFillDataToListView::setHeaders(QTreeWidget *cntl, const ColumnTable &sColumns) const
{
    if (sColumns.isEmpty())
        return;
    cntl->clear();
    cntl->setRootIsDecorated(false);
    cntl->setColumnCount(int(sColumns.size()));
    QTreeWidgetItem *header = cntl->headerItem();
    for (int i = 0; i < sColumns.size(); ++i) {
        header->setText(i, sColumns.at(i).caption);
        header->setData(i, kColumnKeyRole, QStringLiteral("K%1").arg(i + 1));
        header->setTextAlignment(i, ListColumnAlignment(i));
        cntl->setColumnWidth(i, TwipsToPixelsX(720 * sColumns.at(i).width));
    }
}

void clsFillDataToListView::fillRows(Recordset &oRs, QTreeWidget *cntl, const ColumnTable &sColumns,
                                     const QString &strKey, bool numberRows) const
{
    if (sColumns.isEmpty())
        return;
    QList<QTreeWidgetItem *> rows;
    if (!(oRs.eof() && oRs.bof()))
        oRs.moveFirst();
    for (int row = 1; !oRs.eof(); oRs.moveNext(), ++row) {
        auto *item = new QTreeWidgetItem;
        item->setData(0, kListKeyRole, VariantText(oRs.value(strKey)));
        item->setText(0, numberRows ? QString::number(row) : VariantText(oRs.value(sColumns.first().field)));
        for (int i = 1; i < sColumns.size(); ++i) {
            item->setText(i, ValueToText(oRs.value(sColumns.at(i).field), sColumns.at(i).kind));
            item->setTextAlignment(i, ListColumnAlignment(i));
        }
        rows << item;
    }
    cntl->addTopLevelItems(rows);
}

void clsFillDataToListView::SetLstColumnHeaders(QTreeWidget *cntl, const ColumnTable &sColumns) const
{
    setHeaders(cntl, sColumns);
    cntl->viewport()->update();
}

void clsFillDataToListView::FillLstvData(Recordset &oRs, QTreeWidget *cntl, const ColumnTable &sColumns,
                                         const QString &strKey) const
{
    setHeaders(cntl, sColumns);
    fillRows(oRs, cntl, sColumns, strKey, false);
    cntl->viewport()->update();
}

void clsFillDataToListView::FillLstvData1(Recordset &oRs, QTreeWidget *cntl, const ColumnTable &sColumns,
                                          const QString &strKey) const
{
    setHeaders(cntl, sColumns);
    fillRows(oRs, cntl, sColumns, strKey, true);
    cntl->viewport()->update();
}

int clsFillDataToListView::SetSelectRowInlv(QTreeWidget *olv, const QString &strKey) const
{
    olv->clearSelection();
    const QString wanted = strKey.toUpper();
    for (int i = 0; i < olv->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = olv->topLevelItem(i);
        if (ListItemKey(item).toUpper() == wanted) {
            olv->setCurrentItem(item);
            item->setSelected(true);
            olv->scrollToItem(item);
            return i + 1;
        }
    }
    return 0;
}

void clsFillDataToListView::setHeaders(ReportListView *cntl, const ColumnTable &sColumns) const
{
    if (sColumns.isEmpty())
        return;
    ReportListModel *model = cntl->listModel();
    model->setColumns(sColumns);
    for (int i = 0; i < sColumns.size(); ++i)
        cntl->setColumnWidth(i, TwipsToPixelsX(720 * sColumns.at(i).width));
    // A sort the user chose stays over a new filling with the same columns.
    const ListSort sort = model->sortState();
    cntl->header()->setSortIndicatorShown(sort.column >= 0);
    cntl->header()->setSortIndicator(sort.column, sort.order);
}

void clsFillDataToListView::SetLstColumnHeaders(ReportListView *cntl, const ColumnTable &sColumns) const
{
    setHeaders(cntl, sColumns);
    cntl->viewport()->update();
}

void clsFillDataToListView::fillView(Recordset oRs, ReportListView *cntl, const ColumnTable &sColumns,
                                     const QString &strKey, bool numberRows) const
{
    setHeaders(cntl, sColumns);
    if (!sColumns.isEmpty())
        cntl->listModel()->setRows(std::move(oRs), strKey, numberRows);
    cntl->viewport()->update();
}

void clsFillDataToListView::FillLstvData(Recordset oRs, ReportListView *cntl, const ColumnTable &sColumns,
                                         const QString &strKey) const
{
    fillView(std::move(oRs), cntl, sColumns, strKey, false);
}

void clsFillDataToListView::FillLstvData1(Recordset oRs, ReportListView *cntl, const ColumnTable &sColumns,
                                          const QString &strKey) const
{
    fillView(std::move(oRs), cntl, sColumns, strKey, true);
}

int clsFillDataToListView::SetSelectRowInlv(ReportListView *olv, const QString &strKey) const
{
    olv->clearSelection();
    const int row = olv->listModel()->rowOfKey(strKey);
    olv->selectRow(row);
    return row + 1;
}
