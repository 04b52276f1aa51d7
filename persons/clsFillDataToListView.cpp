#include "persons/clsFillDataToListView.h"

#include "app/WidgetRoutines.h"
#include "data/Database.h"

#include <QHeaderView>
#include <QTreeWidget>

namespace {
Qt::Alignment columnAlignment(int column)
{
    return column == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter;
}
} // namespace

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
        header->setTextAlignment(i, columnAlignment(i));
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
            item->setTextAlignment(i, columnAlignment(i));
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
