#pragma once
// Checks of the values a clerk types into a person's record: identity card numbers, dates,
// postcodes and e-mail addresses. No windows here, so the rules are easy to test on their own.
#include <QDate>
#include <QString>
#include <QList>
#include <QVariant>

// A resident identity card number (18 characters, check digit by GB 11643).
struct IdCardInfo {
    bool valid = false;
    QString error;    // why the number is refused, for the message to the user
    QString number;   // the number as it is kept: a lower-case x made upper-case
    QDate birthDate;
    QString sexCode;  // GB22611: "1" male, "2" female
};
IdCardInfo CheckIdCard(const QString &number, const QDate &today = QDate::currentDate());

// True for the kinds of identity document (ZB76) that carry the citizen identity number.
bool IsResidentCardKind(const QString &code);

// A date as typed: "yyyy-MM-dd", "yyyy.MM.dd", "yyyy/MM/dd", "yyyyMMdd", or a month alone
// ("yyyy-MM", "yyyy.MM", "yyyyMM") read as its first day. An invalid QDate when it is none of these.
QDate ParseDateText(const QString &text);

bool IsPostcode(const QString &text);
bool IsPlausibleEmail(const QString &text);

// A pair of date columns of one table whose first may not lie after the second.
struct DateRange {
    QString table;
    QString from;
    QString to;
};
const QList<DateRange> &DateRanges();

// Columns that hold a date of birth, which cannot lie in the future.
bool IsBirthDateColumn(const QString &table, const QString &column);
