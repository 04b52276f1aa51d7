#pragma once
// Serves a flex grid (a QTableWidget whose horizontal header is the heading row): headings and
// widths, appending rows of values, and moving the current row up or down. Row numbers count the
// heading row as row 0, so the first data row is row 1 and table row 0.
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantList>

class QTableWidget;

// Per column: heading text and width factor (720 twips each; 0 hides the column).
using GridColumns = QList<QPair<QString, int>>;

class FillFlxFromArray {
public:
    // Resets the grid to its heading row alone.
    void FillGridtitle(QTableWidget *grid, const GridColumns &sColumns) const;
    // Appends a row: column 0 its row number, columns 1… the values as trimmed texts.
    void FillGrid(QTableWidget *grid, const QVariantList &values) const;
    // Swaps the current row with its neighbour in every column except intCol; renumbers column 0
    // when blnRow_Automatism. The neighbour becomes current. Nothing happens at either end.
    void FlxCurRowUp(QTableWidget *grid, bool blnRow_Automatism, int intCol) const;
    void FlxCurRowDown(QTableWidget *grid, bool blnRow_Automatism, int intCol) const;

private:
    void swapWithRow(QTableWidget *grid, int target, bool blnRow_Automatism, int intCol) const;
};
