#pragma once
// Fills a report-style list view from a column table and a recordset, and finds a row by its key.
// Two kinds of list view: a QTreeWidget (one item per row, key in column 0 under kListKeyRole),
// used by lists of a few thousand rows with check boxes; and a ReportListView, which keeps the
// recordset and formats the rows it shows, for lists of any length.
#include <QList>
#include <QString>

class QTreeWidget;
class Recordset;
class ReportListView;

// One column of a list: caption, field shown, kind passed to ValueToText (0 trimmed text,
// 1 text, 2 date), and width in units of 720 twips (half an inch).
struct ListColumn {
    QString caption;
    QString field;
    int kind = 0;
    double width = 1;
    friend bool operator==(const ListColumn &, const ListColumn &) = default;
};
// The columns in display order; the first is the item column. Empty means no table.
using ColumnTable = QList<ListColumn>;

// Data role of a header section holding its key "K1", "K2", …
inline constexpr int kColumnKeyRole = Qt::UserRole;

class clsFillDataToListView {
public:
    // Column headers only.
    void SetLstColumnHeaders(QTreeWidget *cntl, const ColumnTable &sColumns) const;
    // Headers and rows; the item text is the first column's field value.
    void FillLstvData(Recordset &oRs, QTreeWidget *cntl, const ColumnTable &sColumns, const QString &strKey) const;
    // Headers and rows; the item text is the running row number.
    void FillLstvData1(Recordset &oRs, QTreeWidget *cntl, const ColumnTable &sColumns, const QString &strKey) const;
    // Selects the first row whose key equals strKey without regard to case; its index from 1, 0 when none.
    int SetSelectRowInlv(QTreeWidget *olv, const QString &strKey) const;

    // The same for a ReportListView, which keeps the recordset until its next filling.
    void SetLstColumnHeaders(ReportListView *cntl, const ColumnTable &sColumns) const;
    void FillLstvData(Recordset oRs, ReportListView *cntl, const ColumnTable &sColumns, const QString &strKey) const;
    void FillLstvData1(Recordset oRs, ReportListView *cntl, const ColumnTable &sColumns, const QString &strKey) const;
    int SetSelectRowInlv(ReportListView *olv, const QString &strKey) const;

private:
    void setHeaders(QTreeWidget *cntl, const ColumnTable &sColumns) const;
    void fillRows(Recordset &oRs, QTreeWidget *cntl, const ColumnTable &sColumns, const QString &strKey,
                  bool numberRows) const;
    void setHeaders(ReportListView *cntl, const ColumnTable &sColumns) const;
    void fillView(Recordset oRs, ReportListView *cntl, const ColumnTable &sColumns, const QString &strKey,
                  bool numberRows) const;
};
