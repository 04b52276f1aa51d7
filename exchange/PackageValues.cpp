/*
 * Checks each value read from a received package against its catalog column before anything is
 * merged, and checks the package's unit rows for a tree that can be placed in this database.
 * CheckReceivedValue picks a date, number, yes/no or text check by the column's kind; each check
 * returns a CheckedValue holding either the value to store or a Chinese refusal.
 * ReceivedValueMessage turns a refusal into the sentence shown to the user. ReceivedUnitsRefusal
 * requires the DmCod and DmLevCod fields, takes the top segment from the shortest level code, then
 * checks the rows in order and stops at the first fault.
 */
#include "exchange/PackageValues.h"

#include "data/Database.h"
#include "data/Schema.h"
#include "data/UnitCode.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace {

// The longest text a column holds: its declared length, or that of an undeclared text column.
int maxLength(const ColumnDef &column)
{
    // A length of zero or less counts as undeclared and allows 255 characters.
    return column.length > 0 ? column.length : 255;
}

// Cuts a value to 40 characters plus an ellipsis, so a long field cannot swamp a message; a
// 50-character text shows only its first 40.
QString shown(const QVariant &value)
{
    const QString text = value.toString();
    return text.size() > 40 ? text.left(40) + QStringLiteral("…") : text;
}

// A refusal carries a null value; callers go by whether the refusal text is empty.
CheckedValue refuse(const QString &why)
{
    return {QVariant(), why};
}

CheckedValue checkText(const ColumnDef &column, const QVariant &value)
{
    // Only a value that really is a string is searched for NUL; any other type is judged by the
    // length of its text.
    const bool isText = value.typeId() == QMetaType::QString;
    const QString text = value.toString();
    if (isText && text.contains(QChar(0)))
        return refuse(QStringLiteral("含有空字符"));
    // Memo columns have no length bound here.
    if (column.kind != ColumnKind::Memo && text.size() > maxLength(column))
        return refuse(QStringLiteral("长度 %1 超过允许的 %2 个字").arg(text.size()).arg(maxLength(column)));
    // An accepted value of another type, such as a number in a text column, is stored as its text.
    return {isText ? value : QVariant(text), QString()};
}

// A date as this system keeps it: a whole date, a year and month, or a year alone, with ".", "-" or
// "/" between the parts; a whole date may carry a time of day. The parts must make a real date and
// nothing may follow them. A time of day makes the value a date and time, stored as the database
// stores those; dates without one are kept as written.
CheckedValue checkDateText(const QString &text)
{
    // The separator is captured once and reused by \2, so "2020-01/05" is refused; a time is
    // allowed only after a whole date.
    static const QRegularExpression form(QStringLiteral(
        "^([0-9]{4})(?:([.\\-/])([0-9]{1,2})(?:\\2([0-9]{1,2})(?:[ T]([0-9]{1,2}):([0-9]{2})(?::([0-9]{2}))?)?)?)?$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    // Absent parts default to month 1, day 1 and time 00:00:00, so "2020.5" becomes the valid date
    // 2020-05-01, while "2020-02-30" fails the validity test.
    const auto part = [&m](int n, int absent) { return m.capturedView(n).isEmpty() ? absent : m.capturedView(n).toInt(); };
    const QDate date(part(1, 0), part(3, 1), part(4, 1));
    const QTime time(part(5, 0), part(6, 0), part(7, 0));
    if (!m.hasMatch() || !date.isValid() || !time.isValid())
        return refuse(QStringLiteral("不是日期：“%1”").arg(shown(text)));
    // Without a time, the text is returned as written, including any spaces around it.
    if (m.capturedView(5).isEmpty())
        return {text, QString()};
    // A time of exactly midnight yields a plain date: "2020-5-1 00:00" becomes the date
    // 2020-05-01, and "2020-5-1 8:30" becomes a date and time.
    return {time == QTime(0, 0) ? QVariant(date) : QVariant(QDateTime(date, time)), QString()};
}

CheckedValue checkDate(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return {value, QString()};
    case QMetaType::QString:
        // An empty string is accepted unchanged.
        return value.toString().isEmpty() ? CheckedValue{value, QString()} : checkDateText(value.toString());
    default:
        return refuse(QStringLiteral("不是日期：“%1”").arg(shown(value)));
    }
}

// Decimal notation only ("nan", "inf" and the like are no numbers a clerk wrote), and finite;
// integral values within the exact range of a double become integers.
CheckedValue checkNumberText(const QString &text)
{
    // Plain decimals with an optional exponent, such as "1.", ".5" or "1e3"; words like "nan" and
    // "inf" and hexadecimal forms never match.
    static const QRegularExpression form(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    const QString trimmed = text.trimmed();
    bool ok = false;
    const double number = form.match(trimmed).hasMatch() ? trimmed.toDouble(&ok) : 0;
    if (!ok || !qIsFinite(number))
        return refuse(QStringLiteral("不是数字：“%1”").arg(shown(text)));
    constexpr double kExactIntegers = 9007199254740992.0;  // 2^53
    // "12.0" becomes the integer 12; "2.5" stays a double, and so does "1e20", which lies beyond
    // 2^53.
    if (std::abs(number) < kExactIntegers && number == std::trunc(number))
        return {qlonglong(number), QString()};
    return {number, QString()};
}

CheckedValue checkNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        return {value, QString()};
    case QMetaType::Double:
        // An infinite or NaN double falls through to the refusal.
        if (qIsFinite(value.toDouble()))
            return {value, QString()};
        break;
    case QMetaType::QString:
        return checkNumberText(value.toString());
    default:
        break;
    }
    return refuse(QStringLiteral("不是数字：“%1”").arg(shown(value)));
}

CheckedValue checkYesNo(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return {value, QString()};
    // Integers 0, 1 and -1 become false, true and true; any string, even "1", is refused.
    if ((value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int) &&
        (value.toLongLong() == 0 || value.toLongLong() == 1 || value.toLongLong() == -1))
        return {value.toLongLong() != 0, QString()};
    return refuse(QStringLiteral("不是“是/否”值：“%1”").arg(shown(value)));
}

} // namespace

CheckedValue CheckReceivedValue(const ColumnDef *column, const QVariant &value)
{
    // A null value passes for every column, whatever its kind.
    if (value.isNull())
        return {value, QString()};
    // For a table the catalog does not describe, only NUL characters in the value's text are
    // refused.
    if (!column)
        return value.toString().contains(QChar(0)) ? refuse(QStringLiteral("含有空字符")) : CheckedValue{value, QString()};
    switch (column->kind) {
    case ColumnKind::Date: return checkDate(value);
    case ColumnKind::Number: return checkNumber(value);
    case ColumnKind::YesNo: return checkYesNo(value);
    case ColumnKind::Text:
    case ColumnKind::Memo:
    // Text, memo and code columns all share the text check below the switch.
    case ColumnKind::Code: break;
    }
    return checkText(*column, value);
}

QString ReceivedValueMessage(const QString &member, const QString &owner, const QString &column,
                             const ColumnDef *def, const QString &refusal)
{
    // The column's caption follows its name in parentheses when the catalog gives one.
    const QString columnText = def && !def->caption.isEmpty() ? QStringLiteral("%1（%2）").arg(column, def->caption) : column;
    return QStringLiteral("数据包文件 %1 中 %2 的字段 %3 %4，该数据包不能导入！").arg(member, owner, columnText, refusal);
}

namespace {

const QString kUnitMember = QStringLiteral("B01.xml");
constexpr int kSegment = 3;

// A missing field reads as an empty string instead of failing.
QString fieldText(const Recordset &units, int row, const QString &name)
{
    const int i = units.fieldIndex(name);
    return i < 0 ? QString() : units.valueAt(row, i).toString();
}

QString unitLabelAt(const Recordset &units, int row)
{
    const QString name = fieldText(units, row, QStringLiteral("DmCpt")).trimmed();
    // A unit without DmCod is labelled by its level code.
    QString code = fieldText(units, row, QStringLiteral("DmCod")).trimmed();
    if (code.isEmpty())
        code = fieldText(units, row, QStringLiteral("DmLevCod")).trimmed();
    return QStringLiteral("%1（%2）").arg(shown(name.isEmpty() ? QStringLiteral("无名称") : name), shown(code));
}

// What is wrong with the form of one level code, "" when nothing is.
QString levelCodeFault(const QString &levCod)
{
    if (levCod.isEmpty())
        return QStringLiteral("没有级别代码（DmLevCod）");
    // The length must be a whole number of three-character segments and at most kUnitCodeLength;
    // "00101" (five characters) is refused.
    if (levCod.size() % kSegment != 0 || levCod.size() > kUnitCodeLength)
        return QStringLiteral("级别代码“%1”不是 1 至 5 级、每级 3 位的编码").arg(shown(levCod));
    // Lower-case letters are refused.
    for (QChar c : levCod)
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z')))
            return QStringLiteral("级别代码“%1”中有数字和大写字母以外的字符“%2”").arg(shown(levCod), c);
    // Each segment is checked, so "001000002" is refused for its middle "000".
    for (qsizetype at = 0; at < levCod.size(); at += kSegment)
        if (levCod.mid(at, kSegment) == QLatin1String("000"))
            return QStringLiteral("级别代码“%1”中有一级为 000").arg(levCod);
    return QString();
}

// The top segment the units share: that of the shortest level code.
QString topSegment(const Recordset &units, int levField)
{
    // Empty level codes are skipped; when two codes are equally short, the first row's wins.
    QString shortest;
    for (int row = 0; row < units.recordCount(); ++row) {
        const QString levCod = units.valueAt(row, levField).toString().trimmed();
        if (!levCod.isEmpty() && (shortest.isEmpty() || levCod.size() < shortest.size()))
            shortest = levCod;
    }
    return shortest.left(kSegment);
}

QString unitFault(const Recordset &units, int row, const QString &top, QSet<QString> &seen)
{
    const QString levCod = fieldText(units, row, QStringLiteral("DmLevCod")).trimmed();
    const QString fault = levelCodeFault(levCod);
    if (!fault.isEmpty())
        return fault;
    // With top "001", a unit coded "002003" is refused.
    if (!levCod.startsWith(top))
        return QStringLiteral("级别代码“%1”不在发送单位的最高一级“%2”之下").arg(levCod, top);
    // DmCod is not trimmed, so a code with surrounding spaces fails the exact comparison with the
    // padded level code.
    const QString code = fieldText(units, row, QStringLiteral("DmCod"));
    if (code != PadUnitCode(levCod))
        return QStringLiteral("单位代码“%1”与级别代码“%2”不符（应为“%3”）").arg(shown(code), levCod, PadUnitCode(levCod));
    // The set is shared across rows, so a duplicate is reported at its second occurrence.
    if (seen.contains(levCod))
        return QStringLiteral("级别代码“%1”出现了不止一次").arg(levCod);
    seen.insert(levCod);
    return QString();
}

} // namespace

QString ReceivedUnitLabel(const Recordset &units)
{
    // Labels the row at the recordset's current position.
    return unitLabelAt(units, units.absolutePosition());
}

QString ReceivedUnitsRefusal(const Recordset &units)
{
    // Both fields are confirmed present before their indexes are used unchecked further down.
    for (const QString &field : {QStringLiteral("DmCod"), QStringLiteral("DmLevCod")})
        if (units.fieldIndex(field) < 0)
            return QStringLiteral("数据包文件 %1 中没有字段 %2，该数据包不能导入！").arg(kUnitMember, field);
    const QString top = topSegment(units, units.fieldIndex(QStringLiteral("DmLevCod")));
    QSet<QString> seen;
    for (int row = 0; row < units.recordCount(); ++row) {
        const QString fault = unitFault(units, row, top, seen);
        if (!fault.isEmpty())
            return QStringLiteral("数据包文件 %1 中的单位 %2：%3，该数据包不能导入！").arg(kUnitMember, unitLabelAt(units, row), fault);
    }
    return QString();
}

Recordset OpenReceivedMember(const QString &path, const QStringList &requiredFields)
{
    Recordset member = Recordset::openFile(path);
    // The error names only the member's file name, not its folder.
    for (const QString &field : requiredFields)
        if (member.fieldIndex(field) < 0)
            throw DbError(QStringLiteral("数据包文件 %1 中没有字段 %2，该文件不是本系统写出的数据文件，数据包不能导入！")
                              .arg(QFileInfo(path).fileName(), field));
    return member;
}
