#pragma once
// Copies what a report-style list view shows into a new spreadsheet workbook and opens it for the
// user, who saves or prints it there. Every cell is text, so codes keep their leading zeros.
#include <QString>

class QTreeView;

// Writes the workbook to a fresh temporary folder and opens it with the desktop's program for
// .xlsx files; when there is none, tells the user which file was written. Failures to write
// raise std::runtime_error.
void ExportListViewToExcel(QTreeView *listView, bool tickedOnly);

// Writes the sheet: row 1 the column captions, then one row per list row (ticked-only: only the
// ticked rows, numbered 1, 2, 3 … in a first column "序号"). Raises std::runtime_error on failure.
void WriteListViewWorkbook(QTreeView *listView, bool tickedOnly, const QString &path);
