#pragma once
// A report-style list for long lists (the person list holds every person of a database). The rows
// stay in the recordset they were read into and each cell is formatted only when it is shown, so
// a list of 100,000 persons costs little more than its recordset and fills at once.
#include "app/WidgetRoutines.h"
#include "data/Database.h"
#include "persons/clsFillDataToListView.h"

#include <QAbstractTableModel>
#include <QTreeView>

#include <vector>

// The first column is left-aligned, the others centred.
Qt::Alignment ListColumnAlignment(int column);

class ReportListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ReportListModel(QObject *parent = nullptr);

    // Column headers; the rows are removed. The sort order stays when the columns are the same.
    void setColumns(const ColumnTable &columns);
    // Takes over the recordset's rows; each row's key is the value of keyField. With numberRows the
    // first column shows the running row number, else the value of its field unformatted.
    // A field the recordset lacks raises DbError and leaves the list empty.
    void setRows(Recordset rows, const QString &keyField, bool numberRows);

    QString key(int row) const;
    QString text(int row, int column) const;
    // The first row whose key equals key without regard to case, -1 when none.
    int rowOfKey(const QString &key) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Stable; texts compare as a Chinese reader orders them (pinyin, numbers by value), the row
    // numbers by the row's place in the recordset.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // The column and direction of the last sort; column -1 while the rows are in recordset order.
    ListSort sortState() const { return m_sort; }

private:
    void applySort();

    ColumnTable m_columns;
    QList<int> m_fields;  // recordset field of each column
    int m_keyField = -1;
    bool m_numberRows = false;
    Recordset m_rows;
    std::vector<int> m_order;  // recordset row shown at each list row
    ListSort m_sort;
};

// The list view over a ReportListModel. Enter or Return on a row and Delete on a row are reported
// as signals; a click on a column header sorts by that column, a second click the other way round.
class ReportListView : public QTreeView {
    Q_OBJECT
public:
    explicit ReportListView(QWidget *parent = nullptr);

    ReportListModel *listModel() const { return m_model; }
    int rowCount() const { return m_model->rowCount(); }
    QString rowKey(int row) const { return m_model->key(row); }
    QString rowText(int row, int column) const { return m_model->text(row, column); }
    // The current row, -1 when none.
    int currentRow() const;
    // Makes the row current and the only one selected, and scrolls it into view.
    void selectRow(int row);

signals:
    void enterPressed();
    void deletePressed();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    ReportListModel *m_model;
};
