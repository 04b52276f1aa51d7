#pragma once
// The eight pages of the collection form: their designs (RptOstrel0 … RptOstrel7) and the
// tables of pages 2 to 7, each with its statement, columns, measured widths and row cells.
#include "printing/ReportDesign.h"

#include <QList>
#include <QString>

// One column of a form table: the database column shown in the cells "Lbl{field}_{row}",
// its caption, and the cell width in Chinese characters when the column is measured (0: not measured).
struct FormColumn {
    QString field;
    QString caption;
    int measured = 0;
};

struct FormTable {
    QString caption;
    // The statement; "{A00}" stands for the person's identifier.
    QString sql;
    QList<FormColumn> columns;
    int rows = 0;  // row cells; the line budget is twice this
    double left = 0;
    double top = 0;
    double width = 0;
};

inline constexpr int kFormPageCount = 8;
// Twips of one printed line in a table cell; a row cell holds two.
inline constexpr double kCellLineHeight = 225;
// Where the rows of a table start, relative to its top (section caption and column captions above).
inline constexpr double kTableBodyOffset = 900;

// The tables of a page, in the order they are filled; empty for pages 0 and 1.
const QList<FormTable> &FormTables(int page);
// The name of a table's row separator under row `row`.
QString FormRowLineName(const FormTable &table, int row);
// How a page of the form is named to the user: "封面" or "第n页".
QString FormPageCaption(const ReportDesign &design);
// A fresh design of page 0 … 7, its data labels empty.
ReportDesign CreateFormDesign(int page);
