#pragma once
// Fills a report-style list view (a QTreeWidget, row key in column 0 under kListKeyRole) from a
// column table and a recordset, and finds a row by its key.
#include <QList>
#include <QString>

class QTreeWidget;
class Recordset;

// One column of a list: caption, field shown, kind passed to ValueToText (0 trimmed text,
// 1 text, 2 date), and width in units of 720 twips (half an inch).
struct ListColumn {
    QString caption;
    QString field;
    int kind = 0;
    double width = 1;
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

private:
    void setHeaders(QTreeWidget *cntl, const ColumnTable &sColumns) const;
    void fillRows(Recordset &oRs, QTreeWidget *cntl, const ColumnTable &sColumns, const QString &strKey,
                  bool numberRows) const;
};
