// Filling a list view from a column table and a recordset, and finding rows by key.
#include "TestSupport.h"

#include "app/WidgetRoutines.h"
#include "data/Database.h"
#include "persons/ReportList.h"
#include "persons/clsFillDataToListView.h"

#include <QDate>
#include <QTest>
#include <QTreeWidget>

namespace {

// Each entry gives a header text, a recordset field, a display kind and a width in inches; kinds
// 0, 1 and 2 are the trimmed text, kept-blanks and date kinds checked in rowsByKindAndItemText,
// and a width of 0.8 becomes 576 twips (0.8 x 720).
const ColumnTable kColumns = {
    {QStringLiteral("编号"), QStringLiteral("Id"), 0, 0.8},
    {QStringLiteral("姓名"), QStringLiteral("Name"), 0, 1.5},
    {QStringLiteral("备注"), QStringLiteral("Note"), 1, 2},
    {QStringLiteral("出生日期"), QStringLiteral("Born"), 2, 1.8},
};

// Builds an unconnected recordset with the first `rows` of two fixed people; only 0 to 2 are
// valid, as the value lists hold two entries each.
Recordset people(int rows)
{
    Recordset rs;
    rs.appendField(QStringLiteral("Id"), FieldType::Text, 36);
    rs.appendField(QStringLiteral("Name"), FieldType::Text, 50);
    rs.appendField(QStringLiteral("Note"), FieldType::Text, 50);
    rs.appendField(QStringLiteral("Born"), FieldType::DateTime);
    rs.openUnconnected();
    const QVariantList ids{QStringLiteral("abc-1"), QStringLiteral("abc-2")};
    // The first person has a null name and the second one padded with blanks, so the trimming and
    // null display of kind 0 show up in both rows.
    const QVariantList names{QVariant(), QStringLiteral("  李娜 ")};
    const QVariantList notes{QStringLiteral(" 备 注 "), QVariant()};
    // Only the first person has a birth date; the second's null checks what kind 2 shows for a
    // missing date.
    const QVariantList born{QDateTime(QDate(1965, 3, 12), QTime(0, 0)), QVariant()};
    for (int i = 0; i < rows; ++i) {
        rs.addNew();
        rs.setValue(0, ids[i]);
        rs.setValue(1, names[i]);
        rs.setValue(2, notes[i]);
        rs.setValue(3, born[i]);
        rs.update();
    }
    return rs;
}

// Gives one string per column of the item, so a whole row can be compared in one QCOMPARE.
QStringList rowTexts(const QTreeWidgetItem *item)
{
    QStringList texts;
    for (int i = 0; i < item->columnCount(); ++i)
        texts << item->text(i);
    return texts;
}

} // namespace

class TestListFill : public QObject {
    Q_OBJECT
private slots:
    void headersOnEmptyRecordset();
    void rowsByKindAndItemText();
    void selectRowByKey();
    void reportListShowsWhatTheTreeWidgetShows();
    void reportListRefusesMissingField();
};

void TestListFill::headersOnEmptyRecordset()
{
    QTreeWidget list;
    // A leftover row checks that filling from an empty recordset still clears the previous rows.
    list.addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("old")}));
    Recordset rs = people(0);
    clsFillDataToListView().FillLstvData1(rs, &list, kColumns, QStringLiteral("Id"));
    QCOMPARE(list.topLevelItemCount(), 0);
    QCOMPARE(list.columnCount(), 4);
    const QTreeWidgetItem *header = list.headerItem();
    // Each header column carries a key K1, K2 and so on in table order, whatever the field names
    // are.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(header->data(i, kColumnKeyRole).toString(), QStringLiteral("K%1").arg(i + 1));
    QCOMPARE(header->text(3), QStringLiteral("出生日期"));
    QCOMPARE(list.columnWidth(0), TwipsToPixelsX(576));  // 0.8 x 720 twips
    QCOMPARE(int(header->textAlignment(0) & Qt::AlignHorizontal_Mask), int(Qt::AlignLeft));
    // The expected alignments differ between the first and second columns, so the test pins both.
    QCOMPARE(int(header->textAlignment(1) & Qt::AlignHorizontal_Mask), int(Qt::AlignHCenter));

    // No column table: nothing happens to the list.
    clsFillDataToListView().FillLstvData(rs, &list, ColumnTable(), QStringLiteral("Id"));
    QCOMPARE(list.columnCount(), 4);
}

void TestListFill::rowsByKindAndItemText()
{
    QTreeWidget list;
    Recordset rs = people(2);
    rs.moveLast();  // filling starts from the first record wherever the recordset stands
    clsFillDataToListView().FillLstvData(rs, &list, kColumns, QStringLiteral("Id"));
    QCOMPARE(list.topLevelItemCount(), 2);
    // kind 0 trims and shows a null as one blank, kind 1 keeps blanks, kind 2 shows yyyy-mm-dd
    QCOMPARE(rowTexts(list.topLevelItem(0)), (QStringList{"abc-1", " ", " 备 注 ", "1965-03-12"}));
    // A null in a kind 1 column is expected as "0", while a null date in kind 2 is expected as an
    // empty text.
    QCOMPARE(rowTexts(list.topLevelItem(1)), (QStringList{"abc-2", "李娜", "0", ""}));
    QCOMPARE(ListItemKey(list.topLevelItem(1)), QStringLiteral("abc-2"));

    // The numbered fill puts the running number 1, 2 in the first column, but the key read through
    // ListItemKey is still the record's Id.
    clsFillDataToListView().FillLstvData1(rs, &list, kColumns, QStringLiteral("Id"));
    QCOMPARE(list.topLevelItem(0)->text(0), QStringLiteral("1"));
    QCOMPARE(list.topLevelItem(1)->text(0), QStringLiteral("2"));
    QCOMPARE(ListItemKey(list.topLevelItem(1)), QStringLiteral("abc-2"));
}

void TestListFill::selectRowByKey()
{
    QTreeWidget list;
    Recordset rs = people(2);
    const clsFillDataToListView fill;
    fill.FillLstvData1(rs, &list, kColumns, QStringLiteral("Id"));
    // The lookup is expected to match "ABC-2" against "abc-2" regardless of case and to return the
    // row's 1-based number, here 2.
    QCOMPARE(fill.SetSelectRowInlv(&list, QStringLiteral("ABC-2")), 2);
    QCOMPARE(list.selectedItems(), QList<QTreeWidgetItem *>{list.topLevelItem(1)});
    // An unknown key returns 0 and also clears the previous selection, as the next check expects.
    QCOMPARE(fill.SetSelectRowInlv(&list, QStringLiteral("nobody")), 0);
    QVERIFY(list.selectedItems().isEmpty());
}

// Every header and cell through the models' common interface, as views and the export read them.
QList<QStringList> modelTexts(const QAbstractItemModel *model)
{
    QList<QStringList> rows;
    QStringList header;
    for (int c = 0; c < model->columnCount(); ++c)
        header << model->headerData(c, Qt::Horizontal).toString()
                      + model->headerData(c, Qt::Horizontal, kColumnKeyRole).toString()
                      + QString::number(model->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt());
    rows << header;
    for (int r = 0; r < model->rowCount(); ++r) {
        // Each row starts with its key, then every cell's text with its alignment number appended,
        // so text, key and alignment differences all fail the comparison.
        QStringList row{model->index(r, 0).data(kListKeyRole).toString()};
        for (int c = 0; c < model->columnCount(); ++c)
            row << model->index(r, c).data().toString()
                       + QString::number(model->index(r, c).data(Qt::TextAlignmentRole).toInt());
        rows << row;
    }
    return rows;
}

void TestListFill::reportListShowsWhatTheTreeWidgetShows()
{
    const clsFillDataToListView fill;
    // Runs the same comparison for the plain and the numbered fill, each time against a fresh tree
    // widget and view.
    for (const bool numbered : {false, true}) {
        QTreeWidget items;
        ReportListView view;
        Recordset rs = people(2);
        if (numbered) {
            fill.FillLstvData1(rs, &items, kColumns, QStringLiteral("Id"));
            // The view gets its own recordset, so both widgets are filled from a recordset at the
            // same starting state.
            fill.FillLstvData1(people(2), &view, kColumns, QStringLiteral("Id"));
        } else {
            fill.FillLstvData(rs, &items, kColumns, QStringLiteral("Id"));
            fill.FillLstvData(people(2), &view, kColumns, QStringLiteral("Id"));
        }
        QCOMPARE(modelTexts(view.model()), modelTexts(items.model()));
        QCOMPARE(view.columnWidth(0), items.columnWidth(0));
    }
    ReportListView view;
    fill.FillLstvData1(people(2), &view, kColumns, QStringLiteral("Id"));
    QCOMPARE(fill.SetSelectRowInlv(&view, QStringLiteral("ABC-2")), 2);
    // For the report view the match also becomes the current row, index 1, besides being selected.
    QCOMPARE(view.currentRow(), 1);
    QCOMPARE(view.selectionModel()->selectedRows(), QModelIndexList{view.model()->index(1, 0)});
    QCOMPARE(fill.SetSelectRowInlv(&view, QStringLiteral("nobody")), 0);
    QVERIFY(view.selectionModel()->selectedRows().isEmpty());

    // Sorting moves whole rows, keys with them; the row numbers stay with their rows.
    view.sortByColumn(1, Qt::DescendingOrder);
    QCOMPARE(view.rowText(0, 1), QStringLiteral("李娜"));
    QCOMPARE(view.rowText(0, 0), QStringLiteral("2"));
    QCOMPARE(view.rowKey(0), QStringLiteral("abc-2"));
    // An empty recordset: the headers stay, the rows go.
    fill.FillLstvData1(people(0), &view, kColumns, QStringLiteral("Id"));
    QCOMPARE(view.rowCount(), 0);
    QCOMPARE(view.model()->columnCount(), 4);
}

void TestListFill::reportListRefusesMissingField()
{
    ReportListView view;
    const clsFillDataToListView fill;
    fill.FillLstvData1(people(2), &view, kColumns, QStringLiteral("Id"));
    ColumnTable wrong = kColumns;
    wrong[2].field = QStringLiteral("Nothing");
    // A column naming a field the recordset lacks is expected to throw DbError and to leave the
    // view with no rows.
    QVERIFY_THROWS_EXCEPTION(DbError, fill.FillLstvData1(people(2), &view, wrong, QStringLiteral("Id")));
    QCOMPARE(view.rowCount(), 0);
    // A missing key field throws the same way, again leaving no rows behind.
    QVERIFY_THROWS_EXCEPTION(DbError, fill.FillLstvData1(people(2), &view, kColumns, QStringLiteral("NoKey")));
    QCOMPARE(view.rowCount(), 0);
}

// QTEST_MAIN is used here because the tests build widgets, which need a full application object.
QTEST_MAIN(TestListFill)
#include "tst_clsFillDataToListView.moc"
