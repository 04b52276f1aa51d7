#pragma once
// Whether a database file holds everything the program reads and writes, so that a file lacking a
// table or column is refused with its name before the program depends on it.
#include <QList>
#include <QString>
#include <QStringList>

class Connection;

// A table the program uses, with the columns it uses.
struct RequiredTable {
    QString name;
    QStringList columns;
};

// Every table a database of this program must hold: the person tables and B01 with the catalog's
// columns, the system tables, and the code tables the catalog's columns refer to. Tables the
// program makes when it first needs them (the import's S_PhotoStaging) are not among them.
QList<RequiredTable> requiredTables();

// The first table or column of requiredTables() that the database lacks, as the user is told it
// ("缺少表 A24", "表 B01 缺少列 B01002"); "" when nothing is missing. Names compare without case,
// as SQLite resolves them. Raises DbError when the schema cannot be read.
QString MissingSchemaPart(Connection &db);
