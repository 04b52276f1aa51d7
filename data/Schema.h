#pragma once
// The schema catalog: every table and column of the database in one place.
// The database builder, the person editor's forms and the tests all read it.
#include <QList>
#include <QString>

enum class ColumnKind { Text, Memo, Date, Number, YesNo, Code };

struct ColumnDef {
    QString name;
    ColumnKind kind = ColumnKind::Text;
    QString codeTable;  // for ColumnKind::Code
    QString caption;    // Chinese caption on forms and lists
    int length = 0;     // maximum length of a text; 0 when not limited
};

enum class TableRole { Person, PersonSet, Unit };

struct TableDef {
    QString name;
    QString caption;
    TableRole role = TableRole::PersonSet;
    bool property = true;  // S_InfoTable.Property: false keeps a per-person order column {name}99
    QList<ColumnDef> columns;

    const ColumnDef *column(const QString &name) const;
    QString orderColumn() const { return property ? QString() : name + QStringLiteral("99"); }
};

// Person tables in the order the editor shows them: A01, A37, then the information sets.
const QList<TableDef> &personTables();
const TableDef &unitTable();
// Any person table or B01; nullptr when the name is unknown. Case-insensitive.
const TableDef *findTable(const QString &name);
// Every code table that some column refers to, sorted.
QStringList codeTableNames();
// SQL type of a column in the database file; texts carry their length and compare without case, as Jet's do.
// Dates have text affinity, so a value is stored as written.
QString sqlTypeOf(const ColumnDef &column);
