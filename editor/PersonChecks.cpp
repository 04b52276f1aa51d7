#include "editor/PersonChecks.h"

#include "data/Schema.h"

#include <QRegularExpression>

namespace {

QDate birthDateIn(const QString &digits, const QDate &today, QString &error)
{
    const QDate date = QDate::fromString(digits, QStringLiteral("yyyyMMdd"));
    if (!date.isValid() || date.year() < 1850 || date > today) {
        error = QStringLiteral("身份号码中的出生日期 %1 不是有效日期。").arg(digits);
        return {};
    }
    return date;
}

bool checkEighteen(IdCardInfo &info, const QDate &today)
{
    static const QRegularExpression shape(QStringLiteral("^[0-9]{17}[0-9X]$"));
    if (!shape.match(info.number).hasMatch()) {
        info.error = QStringLiteral("身份号码的前 17 位应为数字，最后一位应为数字或 X。");
        return false;
    }
    static const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    int sum = 0;
    for (int i = 0; i < 17; ++i)
        sum += (info.number.at(i).unicode() - '0') * weights[i];
    if (info.number.at(17) != QStringLiteral("10X98765432").at(sum % 11)) {
        info.error = QStringLiteral("身份号码的校验位不正确。");
        return false;
    }
    info.birthDate = birthDateIn(info.number.mid(6, 8), today, info.error);
    info.sexCode = (info.number.at(16).unicode() - '0') % 2 == 1 ? QStringLiteral("1") : QStringLiteral("2");
    return info.birthDate.isValid();
}

// The first-generation number: area, yyMMdd of a birth in the 1900s, three digits whose last gives the sex.
bool checkFifteen(IdCardInfo &info, const QDate &today)
{
    static const QRegularExpression shape(QStringLiteral("^[0-9]{15}$"));
    if (!shape.match(info.number).hasMatch()) {
        info.error = QStringLiteral("15 位的旧身份号码应全为数字。");
        return false;
    }
    info.birthDate = birthDateIn(QStringLiteral("19") + info.number.mid(6, 6), today, info.error);
    info.sexCode = (info.number.at(14).unicode() - '0') % 2 == 1 ? QStringLiteral("1") : QStringLiteral("2");
    return info.birthDate.isValid();
}

} // namespace

IdCardInfo CheckIdCard(const QString &number, const QDate &today)
{
    IdCardInfo info;
    info.number = number.trimmed().toUpper();
    if (info.number.size() == 18)
        info.valid = checkEighteen(info, today);
    else if (info.number.size() == 15)
        info.valid = checkFifteen(info, today);
    else
        info.error = QStringLiteral("身份号码应为 18 位（旧号码 15 位），现为 %1 位。").arg(info.number.size());
    if (!info.valid) {
        info.birthDate = QDate();
        info.sexCode.clear();
    }
    return info;
}

bool IsResidentCardKind(const QString &code)
{
    return code == QLatin1String("01") || code == QLatin1String("02") || code == QLatin1String("11");
}

bool LooksLikeIdNumber(const QString &number)
{
    static const QRegularExpression shape(QStringLiteral("^([0-9]{17}[0-9Xx]|[0-9]{15})$"));
    return shape.match(number.trimmed()).hasMatch();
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

QString DateText(const QDate &date)
{
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

bool IsPostcode(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^[0-9]{6}$"));
    return re.match(text).hasMatch();
}

bool IsYearColumn(const ColumnDef &column)
{
    return column.kind == ColumnKind::Text
           && (column.caption.endsWith(QStringLiteral("年度")) || column.caption.endsWith(QStringLiteral("年份")));
}

bool IsYearText(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^[0-9]{4}$"));
    return text.isEmpty() || re.match(text).hasMatch();
}

QString YearMessage(const QString &caption)
{
    return QStringLiteral("“%1”应为 4 位数字的年份，例如 2021。").arg(caption);
}

bool IsPlausibleEmail(const QString &text)
{
    // The local part as mail allows it without quotes: runs of letters, digits and !#$%&'*+/=?^_`{|}~-
    // joined by single dots. The domain: labels of letters, digits and inner hyphens joined by dots,
    // ending in a name of two letters or more (or its xn-- form). Letters may be Chinese; the full-width
    // forms an input method gives by mistake (＠, ．, 。, ａ) are not taken.
    static const QRegularExpression re(QStringLiteral(
        "^[\\p{L}\\p{Nd}!#$%&'*+/=?^_`{|}~-]+(\\.[\\p{L}\\p{Nd}!#$%&'*+/=?^_`{|}~-]+)*"
        "@([\\p{L}\\p{Nd}]([\\p{L}\\p{Nd}-]*[\\p{L}\\p{Nd}])?\\.)+(\\p{L}{2,}|xn--[A-Za-z0-9-]+)$"));
    static const QRegularExpression fullWidth(QStringLiteral("[\\x{3000}-\\x{303F}\\x{FF00}-\\x{FFEF}]"));
    constexpr qsizetype kLongestLocalPart = 64;
    constexpr qsizetype kLongestAddress = 254;
    return text.size() <= kLongestAddress && text.lastIndexOf(QLatin1Char('@')) <= kLongestLocalPart
           && re.match(text).hasMatch() && !fullWidth.match(text).hasMatch();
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

namespace {

struct DateRule {
    const char *table;
    const char *column;
};

// Events that have happened once they are recorded: a date after today is impossible.
const DateRule kPastEvents[] = {
    {"A01", "A0134"}, {"A01", "A0144"}, {"A01", "A01044"}, {"A06", "A0604"}, {"A08", "A0804"},
    {"A09", "A0904"}, {"A16", "A1601"}, {"A21", "A2101"}, {"A20", "A2001"},
};
// Dates that are usually in the past, but may be recorded ahead (a book in print, an appointment decided).
const DateRule kUsuallyPast[] = {
    {"A22", "A2227"}, {"A19", "A1934"}, {"A92", "A9243"}, {"A11", "A1107"},
};
// Starts that a person makes at 14 at the earliest: work, a political affiliation.
const DateRule kFromFourteen[] = {{"A01", "A0134"}, {"A01", "A0144"}, {"A01", "A01044"}, {"A16", "A1601"}};
constexpr int kMinimumAge = 14;
// Older than this is a slip of the keyboard far more often than a living expert.
constexpr int kMaximumAge = 120;

bool matches(const DateRule &rule, const QString &table, const QString &column)
{
    return table == QLatin1String(rule.table) && column == QLatin1String(rule.column);
}

template <size_t N>
bool listed(const DateRule (&rules)[N], const QString &table, const QString &column)
{
    for (const DateRule &rule : rules)
        if (matches(rule, table, column))
            return true;
    return false;
}

QString captionOf(const QString &table, const QString &column)
{
    const TableDef *t = findTable(table);
    const ColumnDef *c = t ? t->column(column) : nullptr;
    return c ? c->caption : column;
}

QString where(const QString &table, int row)
{
    if (table == QLatin1String("A01"))
        return QString();
    const TableDef *t = findTable(table);
    return QStringLiteral("%1第 %2 条记录的").arg(t ? t->caption : table).arg(row + 1);
}

int fullYears(const QDate &birth, const QDate &date)
{
    int years = date.year() - birth.year();
    if (date.month() < birth.month() || (date.month() == birth.month() && date.day() < birth.day()))
        --years;
    return years;
}

void checkDate(const QString &table, int row, const QString &column, const QDate &date, const QDate &birth,
               const QDate &today, QList<DateProblem> &refusals, QList<DateProblem> &warnings)
{
    const QString name = where(table, row) + QStringLiteral("“%1”").arg(captionOf(table, column));
    const auto add = [&](bool refusal, const QString &message) {
        (refusal ? refusals : warnings) << DateProblem{table, row, column, message, refusal};
    };
    if (date > today && listed(kPastEvents, table, column))
        add(true, QStringLiteral("%1（%2）不能晚于今天。").arg(name, DateText(date)));
    else if (date > today && listed(kUsuallyPast, table, column))
        add(false, QStringLiteral("%1（%2）晚于今天。").arg(name, DateText(date)));
    if (!birth.isValid() || table == QLatin1String("A36"))
        return;  // family members have lives of their own
    if (date < birth)
        add(true, QStringLiteral("%1（%2）早于出生日期（%3）。").arg(name, DateText(date), DateText(birth)));
    else if (listed(kFromFourteen, table, column) && fullYears(birth, date) < kMinimumAge)
        add(false, QStringLiteral("按出生日期（%1），%2（%3）时只有 %4 岁。")
                       .arg(DateText(birth), name, DateText(date)).arg(fullYears(birth, date)));
}

} // namespace

QList<DateProblem> CheckPersonDates(const QVariantMap &a01, const QHash<QString, QList<QVariantMap>> &sets,
                                    const QDate &today)
{
    QList<DateProblem> refusals;
    QList<DateProblem> warnings;
    const QDate birth = a01.value(QStringLiteral("A0107")).toDate();
    if (birth.isValid() && fullYears(birth, today) > kMaximumAge)
        warnings << DateProblem{QStringLiteral("A01"), 0, QStringLiteral("A0107"),
                                QStringLiteral("按“%1”（%2），此人已 %3 岁。")
                                    .arg(captionOf(QStringLiteral("A01"), QStringLiteral("A0107")), DateText(birth))
                                    .arg(fullYears(birth, today)),
                                false};
    const auto checkRow = [&](const TableDef &table, int row, const QVariantMap &values) {
        for (const ColumnDef &column : table.columns) {
            const QVariant value = values.value(column.name);
            if (IsYearColumn(column) && !IsYearText(value.toString()))
                refusals << DateProblem{table.name, row, column.name,
                                        where(table.name, row) + YearMessage(column.caption), true};
            if (column.kind != ColumnKind::Date || value.typeId() != QMetaType::QDate
                || IsBirthDateColumn(table.name, column.name))
                continue;
            checkDate(table.name, row, column.name, value.toDate(), birth, today, refusals, warnings);
        }
    };
    if (const TableDef *person = findTable(QStringLiteral("A01")))
        checkRow(*person, 0, a01);
    for (const TableDef &table : personTables()) {
        const QList<QVariantMap> rows = sets.value(table.name);
        for (int row = 0; row < rows.size(); ++row)
            checkRow(table, row, rows.at(row));
    }
    return refusals + warnings;
}
