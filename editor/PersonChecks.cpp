#include "editor/PersonChecks.h"

#include <QRegularExpression>

IdCardInfo CheckIdCard(const QString &number, const QDate &today)
{
    IdCardInfo info;
    info.number = number.trimmed().toUpper();
    static const QRegularExpression shape(QStringLiteral("^[0-9]{17}[0-9X]$"));
    if (info.number.size() != 18) {
        info.error = QStringLiteral("居民身份证号码应为 18 位，现为 %1 位。").arg(info.number.size());
        return info;
    }
    if (!shape.match(info.number).hasMatch()) {
        info.error = QStringLiteral("居民身份证号码的前 17 位应为数字，最后一位应为数字或 X。");
        return info;
    }
    static const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    int sum = 0;
    for (int i = 0; i < 17; ++i)
        sum += (info.number.at(i).unicode() - '0') * weights[i];
    const QChar expected = QStringLiteral("10X98765432").at(sum % 11);
    if (info.number.at(17) != expected) {
        info.error = QStringLiteral("居民身份证号码的校验位不正确。");
        return info;
    }
    info.birthDate = QDate::fromString(info.number.mid(6, 8), QStringLiteral("yyyyMMdd"));
    if (!info.birthDate.isValid() || info.birthDate.year() < 1850 || info.birthDate > today) {
        info.error = QStringLiteral("居民身份证号码中的出生日期 %1 不是有效日期。").arg(info.number.mid(6, 8));
        info.birthDate = QDate();
        return info;
    }
    info.sexCode = (info.number.at(16).unicode() - '0') % 2 == 1 ? QStringLiteral("1") : QStringLiteral("2");
    info.valid = true;
    return info;
}

bool IsResidentCardKind(const QString &code)
{
    // 01 居民身份证, 02 临时居民身份证: both carry the same 18-character number.
    return code == QLatin1String("01") || code == QLatin1String("02");
}

QDate ParseDateText(const QString &text)
{
    const QString t = text.trimmed();
    static const QRegularExpression full(QStringLiteral("^(\\d{4})[-./](\\d{1,2})[-./](\\d{1,2})$"));
    static const QRegularExpression month(QStringLiteral("^(\\d{4})[-./](\\d{1,2})$"));
    static const QRegularExpression digits(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})?$"));
    for (const QRegularExpression *re : {&full, &month, &digits}) {
        const auto m = re->match(t);
        if (m.hasMatch()) {
            const int day = m.captured(3).isEmpty() ? 1 : m.captured(3).toInt();
            const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), day);
            return d.year() >= 1800 ? d : QDate();
        }
    }
    return {};
}

bool IsPostcode(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^[0-9]{6}$"));
    return re.match(text).hasMatch();
}

bool IsPlausibleEmail(const QString &text)
{
    static const QRegularExpression re(
        QStringLiteral("^[A-Za-z0-9._%+\\-]+@[A-Za-z0-9\\-]+(\\.[A-Za-z0-9\\-]+)*\\.[A-Za-z]{2,}$"));
    return re.match(text).hasMatch();
}

const QList<DateRange> &DateRanges()
{
    static const QList<DateRange> ranges{
        {QStringLiteral("A16"), QStringLiteral("A1601"), QStringLiteral("A1604")},
        {QStringLiteral("A92"), QStringLiteral("A9243"), QStringLiteral("A9265")},
        {QStringLiteral("A08"), QStringLiteral("A0804"), QStringLiteral("A0807")},
        {QStringLiteral("A11"), QStringLiteral("A1107"), QStringLiteral("A1111")},
        {QStringLiteral("A90"), QStringLiteral("A9021"), QStringLiteral("A9024")},
        {QStringLiteral("A93"), QStringLiteral("A9317"), QStringLiteral("A9321")},
    };
    return ranges;
}

bool IsBirthDateColumn(const QString &table, const QString &column)
{
    return (table == QLatin1String("A01") && column == QLatin1String("A0107"))
           || (table == QLatin1String("A36") && column == QLatin1String("A3607"));
}
