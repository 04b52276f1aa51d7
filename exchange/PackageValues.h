#pragma once
// Checks of received package values against the schema catalog, before anything is merged.
#include <QString>
#include <QVariant>

struct ColumnDef;
class Recordset;

// What a received value becomes in the database, or why it cannot be taken.
struct CheckedValue {
    QVariant value;
    QString refusal;  // empty when the value is accepted
};

// Checks one value for `column` of the catalog (nullptr for a table the catalog does not describe,
// where only NUL characters are refused): the kind, the length, no NUL character. Dates must be real
// dates in a form this system keeps, numbers finite decimals. Numbers written as text become numbers,
// a date with a time of day a date and time (stored as the database stores those); other dates and
// texts are never changed.
CheckedValue CheckReceivedValue(const ColumnDef *column, const QVariant &value);

// The message refusing a package for one value: member, person (or unit) and column named.
QString ReceivedValueMessage(const QString &member, const QString &owner, const QString &column,
                             const ColumnDef *def, const QString &refusal);

// The unit of the current row of received units, as a clerk knows it: its name and its code.
QString ReceivedUnitLabel(const Recordset &units);

// Why the received units (the rows of B01.xml) cannot be placed under a unit of this database, ""
// when they can: every level code of one to five segments of three characters 0-9 or A-Z (upper
// case, as this system gives them; "000" is padding, never a segment), all under the package's top
// unit, each given once and with DmCod its level code padded. Names the member, the unit and the fault.
QString ReceivedUnitsRefusal(const Recordset &units);

// Opens a received member and requires the fields its readers take by name; DbError naming the
// member and the missing field otherwise.
Recordset OpenReceivedMember(const QString &path, const QStringList &requiredFields);
