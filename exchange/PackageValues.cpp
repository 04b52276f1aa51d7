#include "exchange/PackageValues.h"

#include "data/Schema.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

namespace {

// The longest text a column holds: its declared length, or that of an undeclared text column.
int maxLength(const ColumnDef &column)
{
    return column.length > 0 ? column.length : 255;
}

QString shown(const QVariant &value)
{
    const QString text = value.toString();
    return text.size() > 40 ? text.left(40) + QStringLiteral("…") : text;
}

// Dates as this system writes them: whole dates, or a year and month, or a year alone.
bool isDateText(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}([.\\-/]\\d{1,2}([.\\-/]\\d{1,2}([ T]\\d{1,2}:\\d{2}(:\\d{2})?)?)?)?$"));
    return form.match(text.trimmed()).hasMatch();
}

CheckedValue refuse(const QString &why)
{
    return {QVariant(), why};
}

CheckedValue checkText(const ColumnDef &column, const QVariant &value)
{
    const bool isText = value.typeId() == QMetaType::QString;
    const QString text = value.toString();
    if (isText && text.contains(QChar(0)))
        return refuse(QStringLiteral("含有空字符"));
    if (column.kind != ColumnKind::Memo && text.size() > maxLength(column))
        return refuse(QStringLiteral("长度 %1 超过允许的 %2 个字").arg(text.size()).arg(maxLength(column)));
    return {isText ? value : QVariant(text), QString()};
}

CheckedValue checkDate(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime)
        return {value, QString()};
    const QString text = value.toString();
    if (value.typeId() == QMetaType::QString && (text.isEmpty() || isDateText(text)))
        return {value, QString()};
    return refuse(QStringLiteral("不是日期：“%1”").arg(shown(value)));
}

CheckedValue checkNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Double:
        return {value, QString()};
    case QMetaType::QString: {
        bool ok = false;
        const double number = value.toString().trimmed().toDouble(&ok);
        if (ok)
            return {number == qlonglong(number) ? QVariant(qlonglong(number)) : QVariant(number), QString()};
        break;
    }
    default:
        break;
    }
    return refuse(QStringLiteral("不是数字：“%1”").arg(shown(value)));
}

CheckedValue checkYesNo(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return {value, QString()};
    if ((value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int) &&
        (value.toLongLong() == 0 || value.toLongLong() == 1 || value.toLongLong() == -1))
        return {value.toLongLong() != 0, QString()};
    return refuse(QStringLiteral("不是“是/否”值：“%1”").arg(shown(value)));
}

} // namespace

CheckedValue CheckReceivedValue(const ColumnDef *column, const QVariant &value)
{
    if (value.isNull())
        return {value, QString()};
    if (!column)
        return value.toString().contains(QChar(0)) ? refuse(QStringLiteral("含有空字符")) : CheckedValue{value, QString()};
    switch (column->kind) {
    case ColumnKind::Date: return checkDate(value);
    case ColumnKind::Number: return checkNumber(value);
    case ColumnKind::YesNo: return checkYesNo(value);
    case ColumnKind::Text:
    case ColumnKind::Memo:
    case ColumnKind::Code: break;
    }
    return checkText(*column, value);
}

QString ReceivedValueMessage(const QString &member, const QString &owner, const QString &column,
                             const ColumnDef *def, const QString &refusal)
{
    const QString columnText = def && !def->caption.isEmpty() ? QStringLiteral("%1（%2）").arg(column, def->caption) : column;
    return QStringLiteral("数据包文件 %1 中 %2 的字段 %3 %4，该数据包不能导入！").arg(member, owner, columnText, refusal);
}
