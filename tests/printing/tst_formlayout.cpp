// Every page of the collection form for a person whose values are the worst cases: unbreakable
// identifiers, full-width punctuation, the longest caption of every code table, texts as long as
// their columns allow, rare characters. Each printed text must be the stored one, drawn whole
// inside its cell with glyphs for every character, and no two texts may overlap.
#include "TestSupport.h"
#include "app/MainModule.h"
#include "data/Database.h"
#include "printing/CollectionFormFill.h"
#include "printing/ReportRender.h"

#include <QDir>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <sqlite3.h>

namespace {
const QString kId = QStringLiteral("00000000-0000-0000-0000-000000000001");
const QString kUnit = QStringLiteral("001000000000000");
// Room for rounding between the laid-out lines and the cell.
constexpr double kTolerance = 1.0;

// Identifiers, numbers and addresses: no break opportunity at all.
const QSet<QString> kUnbreakable{"A0102", "A0184", "A1947", "A1904", "A2107", "A9007", "A9304", "A20001", "A9106",
                                 "A3704", "A3707A", "A3707B", "A3707C", "A3708", "A3714", "A37001", "B01004",
                                 "B01007A", "B01007B", "B01007C", "B01008A", "B01008B", "B01009", "B01010", "A2407",
                                 "A0811", "A2217", "A9327", "A1941", "A2017", "A9107"};
// Coded columns of pages 1 and 7 with their code tables (the tables' statements name the rest).
const QHash<QString, QString> kSingleValueCodes{
    {"A0104", "GB22611"}, {"A0117", "GB3304"},  {"A0127", "GB22613"}, {"A0131", "GB22612"}, {"A0111", "ZB01"},
    {"A0181", "ZB01"},    {"A0141", "GB4762"},  {"A0114", "ZB01"},    {"A01041", "GB4762"}, {"A0183", "ZB76"},
    {"A01004", "BJB01"},  {"A01002", "GB16835"}, {"A01006", "ZB08"},  {"A01008", "ZB09"},   {"A01010", "GB8561"},
    {"A01012", "BJB05"},  {"A01020", "BJB04"},  {"B0157", "BJB76"},   {"B0117", "BJB44"},   {"B0124", "ZB87"},
    {"B0127", "ZB03"},    {"B0131", "ZB04"},    {"B0134", "GBT4754"}};
// The longest text of the contribution box: long texts beyond this fit no fixed box on paper.
constexpr int kContributionLength = 600;

QString Repeat(const QString &pattern, int length)
{
    QString text;
    while (text.size() < length)
        text += pattern;
    return text.left(length);
}

// A text of `length` characters mixing Chinese, ASCII, full-width punctuation at line starts and
// a project number; it starts with a full-width comma.
QString MixedText(int length)
{
    return Repeat(QStringLiteral("，国家重点基础研究发展计划（973计划）、2017YFC0504500；“某大学”化学系。Research on X-ray "),
                  length);
}

QString UnbreakableText(int length)
{
    return Repeat(QStringLiteral("2017YFC0504500ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"), length);
}

struct Column {
    QString name;
    QString type;
};

class WorstCasePerson {
public:
    explicit WorstCasePerson(const QString &dbPath) { sqlite3_open(dbPath.toUtf8().constData(), &m_db); }
    ~WorstCasePerson() { sqlite3_close(m_db); }

    // Inserts `rows` rows into the table, every column at its worst; returns the texts stored.
    void insert(const QString &table, int rows, const QHash<QString, QString> &codes,
                const QHash<QString, QString> &fixed = {})
    {
        for (int row = 0; row < rows; ++row) {
            QStringList names;
            QStringList values;
            for (const Column &column : columns(table)) {
                const QString value = fixed.contains(column.name) ? fixed[column.name] : worst(column, codes, row);
                names << column.name;
                values << value;
            }
            const QString sql = QStringLiteral("insert into %1 (%2) values (%3)").arg(table, names.join(','), values.join(','));
            QVERIFY2(sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK,
                     sqlite3_errmsg(m_db));
        }
    }

    // What a label may show for a column: every text stored in it.
    QSet<QString> stored(const QString &column) const { return m_stored.value(column); }

private:
    // The rows of a statement, each column as text.
    QList<QStringList> select(const QString &sql)
    {
        QList<QStringList> rows;
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &statement, nullptr);
        while (statement && sqlite3_step(statement) == SQLITE_ROW) {
            QStringList row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i)
                row << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, i)));
            rows << row;
        }
        sqlite3_finalize(statement);
        return rows;
    }

    QList<Column> columns(const QString &table)
    {
        QList<Column> result;
        for (const QStringList &row : select(QStringLiteral("pragma table_info(%1)").arg(table)))
            result.append({row.at(1), row.at(2)});
        return result;
    }

    QString longestCode(const QString &codeTable)
    {
        const QList<QStringList> rows =
            select(QStringLiteral("select DmCod, DmCpt from %1 order by length(DmCpt) desc, DmCod limit 1").arg(codeTable));
        if (rows.isEmpty())
            return QStringLiteral("null");
        m_stored[codeTable].insert(rows.first().at(1));
        return Quote(rows.first().at(0));
    }

    QString worst(const Column &column, const QHash<QString, QString> &codes, int row)
    {
        if (column.name == QLatin1String("A00"))
            return Quote(kId);
        if (codes.contains(column.name)) {
            const QString code = longestCode(codes[column.name]);
            m_stored[column.name] = m_stored[codes[column.name]];
            return code;
        }
        if (column.type.startsWith(QLatin1String("DATE")))  // DATETEXT; DATETIME in databases built before
            return Quote(QStringLiteral("19%1-1%2-2%3").arg(70 + row).arg(row % 3).arg(row % 9));
        if (column.type == QLatin1String("BOOLEAN"))
            return QStringLiteral("1");
        if (column.type == QLatin1String("NUMERIC"))
            return QStringLiteral("%1").arg(99999999.25 - row, 0, 'f', 2);
        const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("\\((\\d+)\\)")).match(column.type);
        // The first row at the column's full length; later rows shorter, so that the line budget
        // lets them print too.
        const int full = size.hasMatch() ? size.captured(1).toInt() : kContributionLength;
        const int length = row == 0 ? full : qMin(full, row == 1 ? 40 : 14 + row);
        QString text = kUnbreakable.contains(column.name) ? UnbreakableText(length) : MixedText(length);
        // Rows differ at their end so that each printed row can be told apart.
        text = text.left(text.size() - 1) + QString::number(row % 10);
        m_stored[column.name].insert(text);
        return Quote(text);
    }

    static QString Quote(const QString &text) { return "'" + QString(text).replace("'", "''") + "'"; }

    sqlite3 *m_db = nullptr;
    QHash<QString, QSet<QString>> m_stored;
};

// The code tables the table statements join, by column: "join ZB44 ZB44_A2404 on A24.A2404=…".
QHash<QString, QString> CodesOfTables()
{
    QHash<QString, QString> codes;
    static const QRegularExpression join(QStringLiteral("join (\\w+) \\w+ on \\w+\\.(\\w+)\\s*="),
                                         QRegularExpression::CaseInsensitiveOption);
    for (int page = 2; page < kFormPageCount; ++page) {
        for (const FormTable &table : FormTables(page)) {
            for (auto it = join.globalMatch(table.sql); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                codes[m.captured(2)] = m.captured(1);
            }
        }
    }
    return codes;
}

// The column a data label shows: "LblA2404_3" → A2404, "lblA3711" → A3711; "" for captions,
// some of which carry a label's name.
QString ColumnOf(const QString &label)
{
    static const QSet<QString> captions{"LblB01001", "LblA0164", "Lblaaa"};
    if (!label.startsWith(QLatin1String("lbl"), Qt::CaseInsensitive) || label.size() < 5 || captions.contains(label))
        return QString();
    return label.mid(3).section(QLatin1Char('_'), 0, 0);
}

QString WithoutBreaks(QString text)
{
    return text.remove(QChar::LineSeparator).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
}
} // namespace

class TestFormLayout : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyPageHoldsItsTexts_data();
    void everyPageHoldsItsTexts();
    void pagesDrawToPdf();

private:
    std::unique_ptr<ProgramFolderFixture> m_folder;
    std::unique_ptr<WorstCasePerson> m_person;
};

void TestFormLayout::initTestCase()
{
    InstallReportFontSubstitutions();
    m_folder = std::make_unique<ProgramFolderFixture>();
    m_person = std::make_unique<WorstCasePerson>(m_folder->file(QStringLiteral("Dravik.mdb")));
    gstrPhotoPath = m_folder->file(QStringLiteral("ExpertPhotos"));
    QHash<QString, QString> codes = CodesOfTables();
    for (auto it = kSingleValueCodes.begin(); it != kSingleValueCodes.end(); ++it)
        codes[it.key()] = it.value();
    // The name carries characters of CJK Extensions B (𠮷) and A (䶮).
    const QString name = QStringLiteral("'吉\U00020BB7䶮·欧阳ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789，国家重点基础研究'");
    m_person->insert(QStringLiteral("B01"), 1, codes,
                     {{"DmCod", "'" + kUnit + "'"}, {"DmLevCod", "'001'"},
                      {"DmCpt", "'" + MixedText(50) + "'"}});
    m_person->insert(QStringLiteral("A01"), 1, codes,
                     {{"A0101", name}, {"A01B00", "'" + kUnit + "'"}, {"A01098", "1"}});
    m_person->insert(QStringLiteral("A37"), 1, codes);
    m_person->insert(QStringLiteral("A17"), 1, codes);
    for (int page = 2; page < kFormPageCount; ++page) {
        for (const FormTable &table : FormTables(page)) {
            const QString sqlTable = table.sql.section(QStringLiteral(" where "), 1).section(QLatin1Char('.'), 0, 0).trimmed();
            m_person->insert(sqlTable, table.rows + 1, codes);
        }
    }
    QImage photo(300, 400, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    QVERIFY(photo.save(QDir(gstrPhotoPath).filePath(kId + ".jpg")));
    m_folder->openDatabase();
}

void TestFormLayout::cleanupTestCase()
{
    gcnnDatabase.close();
    m_person.reset();
    m_folder.reset();
}

void TestFormLayout::everyPageHoldsItsTexts_data()
{
    QTest::addColumn<int>("page");
    for (int page = 0; page < kFormPageCount; ++page)
        QTest::newRow(qPrintable(QStringLiteral("page %1").arg(page))) << page;
}

void TestFormLayout::everyPageHoldsItsTexts()
{
    QFETCH(int, page);
    const ReportDesign design = FillFormPage(page, gcnnDatabase, kId, gstrPhotoPath);
    struct Drawn {
        QString label;
        QRectF box;
    };
    QList<Drawn> drawn;
    int filled = 0;
    for (const ReportControl &c : design.controls()) {
        if (c.kind != ReportControl::Label || !c.visible || c.caption.trimmed().isEmpty())
            continue;
        const QString where = QStringLiteral("%1 \"%2\"").arg(c.name.isEmpty() ? QStringLiteral("caption") : c.name,
                                                             c.caption.left(40));
        const LabelSetting setting = SetLabelText(c);
        QString printed;
        for (const LabelLine &line : setting.lines)
            printed += line.text;
        QCOMPARE(WithoutBreaks(printed), WithoutBreaks(c.caption));
        QVERIFY2(setting.missingGlyphs == 0, qPrintable(where + " has characters without glyphs"));
        const QRectF cell(c.left, c.top, c.width, c.height);
        for (const LabelLine &line : setting.lines) {
            QVERIFY2(cell.adjusted(-kTolerance, -kTolerance, kTolerance, kTolerance).contains(line.box),
                     qPrintable(QStringLiteral("%1: line \"%2\" at (%3, %4, %5 × %6) outside its cell (%7, %8, %9 × %10)")
                                    .arg(where, line.text)
                                    .arg(line.box.left()).arg(line.box.top()).arg(line.box.width()).arg(line.box.height())
                                    .arg(cell.left()).arg(cell.top()).arg(cell.width()).arg(cell.height())));
            if (!line.text.trimmed().isEmpty())
                drawn.append({where, line.box});
        }
        // A data label shows a stored value exactly: a text of its column or its code's caption.
        const QString column = ColumnOf(c.name);
        const QSet<QString> stored = m_person->stored(column);
        if (!stored.isEmpty()) {
            ++filled;
            const bool coverSplit = c.name.startsWith(QLatin1String("lblA01B00"), Qt::CaseInsensitive) ||
                                    c.name.startsWith(QLatin1String("LblA01B00_2"), Qt::CaseInsensitive);
            QVERIFY2(stored.contains(c.caption) || coverSplit, qPrintable(where + " is not a stored value"));
        }
    }
    QVERIFY2(page == 0 || filled > 10, qPrintable(QStringLiteral("only %1 data labels filled").arg(filled)));
    for (int i = 0; i < drawn.size(); ++i) {
        for (int j = i + 1; j < drawn.size(); ++j) {
            const QRectF overlap = drawn[i].box.intersected(drawn[j].box);
            QVERIFY2(overlap.width() <= kTolerance || overlap.height() <= kTolerance,
                     qPrintable(QStringLiteral("%1 overlaps %2").arg(drawn[i].label, drawn[j].label)));
        }
    }
}

// The pages draw to PDF; WELVARIN_KEEP_PAGES=<folder> keeps them for looking (pdftoppm -png).
void TestFormLayout::pagesDrawToPdf()
{
    QList<ReportDesign> pages;
    for (int page = 0; page < kFormPageCount; ++page)
        pages.append(FillFormPage(page, gcnnDatabase, kId, gstrPhotoPath));
    QTemporaryDir out;
    const QString pdf = qEnvironmentVariableIsSet("WELVARIN_KEEP_PAGES")
                            ? QDir(qEnvironmentVariable("WELVARIN_KEEP_PAGES")).filePath(QStringLiteral("worst-case.pdf"))
                            : out.filePath(QStringLiteral("worst-case.pdf"));
    QVERIFY(SaveReportPdf(pages, pdf));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {"-raw", pdf, "-"});
    QVERIFY(text.waitForFinished());
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    // (Characters beyond the basic plane have no text mapping in Qt's PDF, so 𠮷 is checked by
    // its glyph above, not here.)
    for (const QString &expected : {QStringLiteral("䶮"), QStringLiteral("973计划"), QStringLiteral("--7--")})
        QVERIFY2(printed.contains(expected), qPrintable(expected + " missing"));
}

QTEST_MAIN(TestFormLayout)
#include "tst_formlayout.moc"
