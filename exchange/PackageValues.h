#pragma once
// Checks of received package values against the schema catalog, before anything is merged.
#include <QString>
#include <QVariant>

struct ColumnDef;

// What a received value becomes in the database, or why it cannot be taken.
struct CheckedValue {
    QVariant value;
    QString refusal;  // empty when the value is accepted
};

// Checks one value for `column` of the catalog (nullptr for a table the catalog does not describe,
// where only NUL characters are refused): the kind, the length, no NUL character. Numbers written as
// text become numbers; dates and texts are never changed.
CheckedValue CheckReceivedValue(const ColumnDef *column, const QVariant &value);

// The message refusing a package for one value: member, person (or unit) and column named.
QString ReceivedValueMessage(const QString &member, const QString &owner, const QString &column,
                             const ColumnDef *def, const QString &refusal);
