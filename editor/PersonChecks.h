#pragma once
// Checks of the values a clerk types into a person's record: identity card numbers, dates,
// postcodes and e-mail addresses. No windows here, so the rules are easy to test on their own.
#include <QDate>
#include <QString>
#include <QHash>
#include <QList>
#include <QVariantMap>
#include <QVariant>

// A citizen identity number: 18 characters with the check digit of GB 11643, or an old 15-digit
// number (birth date yyMMdd in the 1900s, no check digit).
struct IdCardInfo {
    bool valid = false;
    QString error;    // why the number is refused, for the message to the user
    QString number;   // the number as it is kept: a lower-case x made upper-case
    QDate birthDate;
    QString sexCode;  // GB22611: "1" male, "2" female
};
IdCardInfo CheckIdCard(const QString &number, const QDate &today = QDate::currentDate());

// True for the kinds of identity document (ZB76) that carry the citizen identity number:
// 01 居民身份证, 02 临时居民身份证, 11 港澳台居民居住证.
bool IsResidentCardKind(const QString &code);
// The ZB76 code of the resident identity card.
inline constexpr char kResidentCardKind[] = "01";

// True for a number of the citizen identity number's shape: 17 digits and a digit or X, or 15 digits.
bool LooksLikeIdNumber(const QString &number);

// A date as typed: "yyyy-MM-dd", "yyyy.MM.dd", "yyyy/MM/dd", "yyyyMMdd", or a month alone
// ("yyyy-MM", "yyyy.MM", "yyyyMM") read as its first day. An invalid QDate when it is none of these.
QDate ParseDateText(const QString &text);

// How the editor shows every date, on forms, in grids and in messages: "yyyy-MM-dd"; "" for no date.
QString DateText(const QDate &date);

bool IsPostcode(const QString &text);

// Columns that keep a year as text, such as "授予年度": the catalog's text columns whose caption
// ends in 年度 or 年份. Their value is four digits or nothing.
struct ColumnDef;
bool IsYearColumn(const ColumnDef &column);
bool IsYearText(const QString &text);
// What the user is told about a year column holding something else; `caption` names the field.
QString YearMessage(const QString &caption);
// An address of the usual form, local part@domain: what a real address may hold, not text that
// plainly is none (no @, blanks, doubled dots, a domain without a dot, full-width characters).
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

// A date of a person's record that does not fit the rest of it. A refusal is impossible (a work
// start before the birth, a degree in the future); a warning is odd but may be true, and the clerk
// may keep it.
struct DateProblem {
    QString table;  // "A01" or an information set
    int row = 0;    // the row of the set (0 for A01)
    QString column;
    QString message;
    bool refusal = true;
};

// The plausibility of the dates of one person (years kept as text must be four digits): events of the person's own life not before the birth
// date, past events not in the future, the start of work and of a political affiliation not before
// the age of 14, a birth date that makes the person older than 120 (a warning). `sets` holds the rows
// of the information sets by table name. Refusals come first.
QList<DateProblem> CheckPersonDates(const QVariantMap &a01, const QHash<QString, QList<QVariantMap>> &sets,
                                    const QDate &today = QDate::currentDate());
