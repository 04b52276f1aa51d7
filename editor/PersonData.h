#pragma once
// One person's whole record in memory, and its loading and saving. Saving writes A01, A37 and
// the changed information sets in one transaction: all or nothing.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class Connection;
struct TableDef;

using RowValues = QVariantMap;  // column name -> value (null, QString, QDate, bool, number)

struct PersonData {
    RowValues a01;
    RowValues a37;                          // empty when the person has no contact row
    QHash<QString, QList<RowValues>> sets;  // information set -> rows in their shown order
};

// Reads the person with identifier `id`; every set appears in `sets`, possibly without rows.
// Rows of a set with an order column come in that order.
PersonData LoadPerson(Connection &db, const QString &id);

struct SaveRequest {
    QString id;
    bool isNew = false;           // inserts the A01 row; otherwise updates it
    PersonData data;
    QStringList changedSets;      // only these sets are rewritten
};

// Writes the person in one transaction and returns the A01098 of a new person (the stored one otherwise).
// Raises DbError and leaves the database as it was when any statement fails.
qlonglong SavePerson(Connection &db, const SaveRequest &request);

// The information sets, in the order the editor shows them (A01 and A37 not included).
QList<const TableDef *> InformationSets();

// Names of other stored persons with the same name, sex and birth date ("" for a missing value).
QStringList FindDuplicatePersons(Connection &db, const QString &id, const RowValues &a01);

// True when no value of the row carries anything.
bool IsBlankRow(const RowValues &row);
