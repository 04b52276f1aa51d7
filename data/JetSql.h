#pragma once
// The Jet SQL dialect on SQLite: statement texts are translated, and Jet's functions are registered.
#include <QString>

struct sqlite3;

// Rewrites a Jet statement for SQLite: "delete * from", "top N", "+" between texts and numbers,
// bracketed names and #date# literals. Everything else passes unchanged.
QString translateJet(const QString &jetSql);

// Registers mid, len, format and the "+" operator's function (jet_add) on a connection.
void registerJetFunctions(sqlite3 *db);

// Jet's Format for the date patterns the program uses (yyyy, yy, mm, m, dd, d, hh, nn, ss; any case).
// A value that is no date comes back unchanged.
QString jetFormat(const QString &value, const QString &pattern);
