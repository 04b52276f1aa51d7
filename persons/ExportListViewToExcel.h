#pragma once
// Copies what a report-style list view shows into a new spreadsheet workbook and opens it for the
// user, who saves or prints it there. Every cell is text, so codes keep their leading zeros.
#include <QString>

class QDate;
class QTreeView;

// Asks where the workbook goes (the documents folder and DefaultWorkbookName to begin with), writes
// it there and opens it with the desktop's program for .xlsx files; when there is none, tells the
// user which file was written. An existing file is replaced only when the user agrees. Nothing is
// written when the user cancels. Failures to write raise std::runtime_error and leave no file behind.
void ExportListViewToExcel(QTreeView *listView, bool tickedOnly, const QString &unitName = QString());

// "<unit>_人员列表_<yyyy-MM-dd>.xlsx", characters that file names cannot hold replaced by "_".
QString DefaultWorkbookName(const QString &unitName, const QDate &date);

// Writes the sheet: row 1 the column captions, then one row per list row (ticked-only: only the
// ticked rows, numbered 1, 2, 3 … in a first column "序号"). Raises std::runtime_error on failure.
void WriteListViewWorkbook(QTreeView *listView, bool tickedOnly, const QString &path);
