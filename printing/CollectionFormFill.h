#pragma once
// Fills the collection-form pages with one person's data.
#include "app/SharedRoutines.h"
#include "printing/CollectionForm.h"

class Connection;

// The lines a table row costs: the most lines any measured text needs, at least the two of a row cell.
int RowLineCost(const QList<LineEntry> &lineTable);
// Fills one table of a page under its line budget: records in the statement's order while the
// budget lasts, later rows shifted down by the extra lines of taller rows, unused rows hidden.
// Returns the number of records printed. Raises DbError on a failed statement.
int FillFormTable(ReportDesign &design, Connection &db, const FormTable &table, const QString &a00);
// A design of page 0 … 7 filled with the data of person a00; the photo is looked up in photoFolder.
// Raises DbError (or std::out_of_range for a design fault) on failure.
ReportDesign FillFormPage(int page, Connection &db, const QString &a00, const QString &photoFolder);
