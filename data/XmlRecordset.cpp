// Persisted recordsets: the rowset XML format (schema of typed attributes, then one z:row per row).
#include "data/Database.h"

#include "app/Log.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringDecoder>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

namespace {

const QString kS = QStringLiteral("uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882");
const QString kDt = QStringLiteral("uuid:C2F41010-65B3-11d1-A29F-00AA00C14882");
const QString kRs = QStringLiteral("urn:schemas-microsoft-com:rowset");
const QString kZ = QStringLiteral("#RowsetSchema");

bool isXmlName(const QString &name)
{
    if (name.isEmpty())
        return false;
    const QChar first = name[0];
    if (!(first.isLetter() || first == QLatin1Char('_')))
        return false;
    for (QChar c : name)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.')))
            return false;
    return !name.startsWith(QLatin1String("xml"), Qt::CaseInsensitive);
}

QString typeName(FieldType t)
{
    switch (t) {
    case FieldType::Integer: return QStringLiteral("int");
    case FieldType::Double: return QStringLiteral("float");
    case FieldType::DateTime: return QStringLiteral("dateTime");
    case FieldType::Boolean: return QStringLiteral("boolean");
    case FieldType::Text: break;
    }
    return QStringLiteral("string");
}

FieldType typeFromName(const QString &name)
{
    const QString t = name.toLower();
    if (t == QLatin1String("string") || t == QLatin1String("bin.hex") || t == QLatin1String("uuid"))
        return FieldType::Text;
    if (t == QLatin1String("boolean"))
        return FieldType::Boolean;
    if (t.startsWith(QLatin1String("date")) || t.startsWith(QLatin1String("time")))
        return FieldType::DateTime;
    if (t == QLatin1String("int") || t == QLatin1String("i1") || t == QLatin1String("i2") || t == QLatin1String("i4") ||
        t == QLatin1String("i8") || t.startsWith(QLatin1String("ui")))
        return FieldType::Integer;
    if (t == QLatin1String("float") || t == QLatin1String("number") || t == QLatin1String("r4") ||
        t == QLatin1String("r8") || t == QLatin1String("fixed.14.4"))
        return FieldType::Double;
    return FieldType::Text;
}

// Values other than dates (appendValue writes those itself).
QString valueText(const QVariant &v, FieldType type)
{
    switch (type) {
    case FieldType::Boolean:
        if (v.typeId() == QMetaType::Bool)
            return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        break;  // a text stays the text it is
    case FieldType::Double:
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
            return QString::number(v.toDouble(), 'g', 17);
        break;
    default:
        break;
    }
    return v.toString();
}

int digits(QStringView s, int from, int count)
{
    int v = 0;
    for (int i = from; i < from + count; ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

// Exactly "yyyy-mm-ddThh:mm:ss" (as saved here; a blank for the "T" as the database keeps it) or
// "yyyy-mm-dd", a real date and time; a midnight time gives a QDate. Anything else, a text cut at
// either length included: a null QVariant, so the value keeps its text and its checks decide.
QVariant parseIsoDate(QStringView s)
{
    if ((s.size() != 10 && s.size() != 19) || s[4] != u'-' || s[7] != u'-')
        return {};
    const QDate d(digits(s, 0, 4), digits(s, 5, 2), digits(s, 8, 2));
    if (!d.isValid())
        return {};
    if (s.size() == 10)
        return d;
    if ((s[10] != u'T' && s[10] != u' ') || s[13] != u':' || s[16] != u':')
        return {};
    const QTime t(digits(s, 11, 2), digits(s, 14, 2), digits(s, 17, 2));
    if (!t.isValid())
        return {};
    return t == QTime(0, 0) ? QVariant(d) : QVariant(QDateTime(d, t));
}

QVariant parseValue(QStringView view, FieldType type)
{
    switch (type) {
    case FieldType::DateTime: {
        const QVariant v = parseIsoDate(view);
        return v.isNull() ? QVariant(view.toString()) : v;
    }
    case FieldType::Integer: {
        // plain decimal digits with an optional sign; anything else keeps its text
        const bool negative = view.startsWith(u'-');
        const QStringView digitsOnly = negative ? view.mid(1) : view;
        qlonglong v = 0;
        bool ok = !digitsOnly.isEmpty() && digitsOnly.size() <= 18;
        for (QChar c : digitsOnly) {
            if (c < u'0' || c > u'9') {
                ok = false;
                break;
            }
            v = v * 10 + (c.unicode() - u'0');
        }
        return ok ? QVariant(negative ? -v : v) : QVariant(view.toString());
    }
    case FieldType::Double: {
        // "nan", "inf" and overflowing exponents keep their text: no number stands for them
        bool ok = false;
        const double v = view.toDouble(&ok);
        return ok && qIsFinite(v) ? QVariant(v) : QVariant(view.toString());
    }
    case FieldType::Boolean: {
        const QStringView t = view.trimmed();
        if (t.compare(u"true", Qt::CaseInsensitive) == 0 || t == u"1" || t == u"-1")
            return true;
        if (t.compare(u"false", Qt::CaseInsensitive) == 0 || t == u"0")
            return false;
        break;
    }
    case FieldType::Text: break;
    }
    return view.toString();
}

// Appends text as an attribute value: markup characters and line breaks as character references.
// False when the text holds a control character that XML 1.0 cannot carry; nothing is left out silently.
bool appendEscaped(QByteArray &out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    const char *p = utf8.constData();
    const char *end = p + utf8.size();
    const char *run = p;  // start of the bytes not yet copied
    for (; p < end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '&' && c != '<' && c != '>' && c != '"')
            continue;
        out.append(run, p - run);
        run = p + 1;
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\n': out += "&#xA;"; break;
        case '\r': out += "&#xD;"; break;
        case '\t': out += "&#x9;"; break;
        default: return false;  // other control characters cannot stand in XML 1.0
        }
    }
    out.append(run, p - run);
    return true;
}

void appendDigits(QByteArray &out, int value, int width)
{
    char buf[12];
    for (int i = width - 1; i >= 0; --i) {
        buf[i] = char('0' + value % 10);
        value /= 10;
    }
    out.append(buf, width);
}

bool appendValue(QByteArray &out, const QVariant &v, FieldType type)
{
    if (type == FieldType::DateTime && (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)) {
        // QDateTime would consult the time zone for every value; a date needs none
        const bool dateOnly = v.typeId() == QMetaType::QDate;
        const QDate d = dateOnly ? v.toDate() : v.toDateTime().date();
        const QTime t = dateOnly ? QTime(0, 0) : v.toDateTime().time();
        appendDigits(out, d.year(), 4);
        out += '-';
        appendDigits(out, d.month(), 2);
        out += '-';
        appendDigits(out, d.day(), 2);
        out += 'T';
        appendDigits(out, t.hour(), 2);
        out += ':';
        appendDigits(out, t.minute(), 2);
        out += ':';
        appendDigits(out, t.second(), 2);
        return true;
    }
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        if (type == FieldType::Integer || type == FieldType::Text || type == FieldType::Double) {
            out += QByteArray::number(v.toLongLong());
            return true;
        }
        break;
    case QMetaType::Bool:
        if (type == FieldType::Boolean) {
            out += v.toBool() ? "True" : "False";
            return true;
        }
        break;
    default:
        break;
    }
    return appendEscaped(out, valueText(v, type));
}

// One attribute name per field: the field's own name where it is a usable XML name met for the
// first time, otherwise a generated name that no field is called.
QStringList attributeNames(const QList<FieldInfo> &fields)
{
    QSet<QString> taken;  // lower case: readers compare names without case
    QList<bool> plain;
    for (const FieldInfo &f : fields) {
        const bool usable = isXmlName(f.name) && !taken.contains(f.name.toLower());
        plain << usable;
        if (usable)
            taken.insert(f.name.toLower());
    }
    QStringList names;
    int next = 0;
    for (int i = 0; i < fields.size(); ++i) {
        if (plain[i]) {
            names << fields[i].name;
            continue;
        }
        QString generated;
        do
            generated = QStringLiteral("c%1").arg(next++);
        while (taken.contains(generated));
        taken.insert(generated);
        names << generated;
    }
    return names;
}

// Names the row (by its person identifier A00 where it has one) and the field of a value that
// holds a character a package cannot carry.
QString unwritableValueMessage(const Recordset &rs, int row, int field)
{
    const int key = rs.fieldIndex(QStringLiteral("A00"));
    const int shown = key >= 0 ? key : 0;
    const QString owner = QStringLiteral("%1 %2").arg(rs.field(shown).name, rs.valueAt(row, shown).toString());
    return QStringLiteral("记录（%1）的字段 %2 中有不能写入文件的控制字符（如手动换行符），"
                          "请先在信息维护中修改该内容，再重新操作。")
        .arg(owner, rs.field(field).name);
}

[[noreturn]] void fail(const QString &path, const QString &why)
{
    throw DbError(QStringLiteral("文件 %1 不是有效的记录集文件：%2").arg(path, why));
}

// The XML reader's own (English) explanation goes to the log; the message says what it means.
[[noreturn]] void failXml(const QString &path, const QXmlStreamReader &r)
{
    throw DbError(FailureMessage(
        QStringLiteral("文件 %1 已损坏或无法读取（第 %2 行起不是完整、正确的 XML 内容）。").arg(QDir::toNativeSeparators(path)).arg(r.lineNumber()),
        QStringLiteral("%1: %2 (line %3, column %4)").arg(path, r.errorString()).arg(r.lineNumber()).arg(r.columnNumber())));
}

// Text between elements that XML counts as white space, in a CDATA section too.
bool isBlankText(const QXmlStreamReader &r)
{
    const QStringView text = r.text();
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; });
}

} // namespace

void Recordset::save(const QString &path) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw DbError(QStringLiteral("不能写入文件 %1：%2").arg(path, file.errorString()));
    QXmlStreamWriter w(&file);
    w.setAutoFormatting(false);
    w.writeStartDocument();
    w.writeNamespace(kS, QStringLiteral("s"));
    w.writeNamespace(kDt, QStringLiteral("dt"));
    w.writeNamespace(kRs, QStringLiteral("rs"));
    w.writeNamespace(kZ, QStringLiteral("z"));
    w.writeStartElement(QStringLiteral("xml"));
    w.writeStartElement(kS, QStringLiteral("Schema"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("RowsetSchema"));
    w.writeStartElement(kS, QStringLiteral("ElementType"));
    w.writeAttribute(QStringLiteral("name"), QStringLiteral("row"));
    w.writeAttribute(QStringLiteral("content"), QStringLiteral("eltOnly"));

    const QStringList attrNames = attributeNames(m_fields);
    for (int i = 0; i < m_fields.size(); ++i) {
        const FieldInfo &f = m_fields[i];
        const QString &attr = attrNames[i];
        const bool plain = attr == f.name;
        w.writeStartElement(kS, QStringLiteral("AttributeType"));
        w.writeAttribute(QStringLiteral("name"), attr);
        if (!plain)
            w.writeAttribute(kRs, QStringLiteral("name"), f.name);
        w.writeAttribute(kRs, QStringLiteral("number"), QString::number(i + 1));
        w.writeAttribute(kRs, QStringLiteral("nullable"), f.nullable ? QStringLiteral("true") : QStringLiteral("false"));
        w.writeEmptyElement(kS, QStringLiteral("datatype"));
        w.writeAttribute(kDt, QStringLiteral("type"), typeName(f.type));
        if (f.type == FieldType::Text && f.size > 0)
            w.writeAttribute(kDt, QStringLiteral("maxLength"), QString::number(f.size));
        w.writeEndElement();
    }
    w.writeEmptyElement(kS, QStringLiteral("extends"));
    w.writeAttribute(QStringLiteral("type"), QStringLiteral("rs:rowbase"));
    w.writeEndElement();  // ElementType
    w.writeEndElement();  // Schema

    w.writeStartElement(kRs, QStringLiteral("data"));
    w.writeCharacters(QString());  // closes the start tag, so the rows can follow as raw text
    writeRows(file, attrNames);
    w.writeEndElement();  // rs:data
    w.writeEndElement();  // xml
    w.writeEndDocument();
    if (w.hasError() || !file.commit())
        throw DbError(QStringLiteral("不能写入文件 %1：%2").arg(path, file.errorString()));
}

// The z:row elements, written directly: this is where nearly all of a large file's time goes.
void Recordset::writeRows(QIODevice &out, const QStringList &attrNames) const
{
    const int cols = int(m_fields.size());
    QList<QByteArray> prefixes;
    for (const QString &name : attrNames)
        prefixes << ' ' + name.toUtf8() + "=\"";
    QByteArray buffer;
    buffer.reserve(1 << 16);
    for (int r = 0; r < m_rowCount; ++r) {
        buffer += "<z:row";
        for (int c = 0; c < cols; ++c) {
            const QVariant &v = m_values[size_t(r) * cols + c];
            if (v.isNull())
                continue;
            buffer += prefixes[c];
            if (!appendValue(buffer, v, m_fields[c].type))
                throw DbError(unwritableValueMessage(*this, r, c));
            buffer += '"';
        }
        buffer += "/>";
        if (buffer.size() > (1 << 16) - 4096) {
            out.write(buffer);
            buffer.clear();
        }
    }
    out.write(buffer);
}

namespace {

// Reads a persisted recordset with a namespace-aware reader, so that the prefixes of a file may be
// declared on any element and bound to any name: a row is a "row" element of the rowset schema's
// namespace inside rs:data, whatever its prefix. Anything else inside rs:data refuses the file, so
// rows the reader does not understand can never pass as "no rows".
class RecordsetFileReader {
public:
    RecordsetFileReader(const QString &path, QIODevice *device, QList<FieldInfo> &fields, std::vector<QVariant> &values)
        : m_path(path), m_r(device), m_fields(fields), m_values(values) {}

    // Reads the whole file; returns the number of rows.
    int run()
    {
        bool sawRoot = false;
        while (!m_r.atEnd()) {
            if (m_r.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (!sawRoot) {
                if (m_r.name() != QLatin1String("xml"))
                    fail(m_path, QStringLiteral("根元素不是 xml"));
                sawRoot = true;
            } else if (m_sawData) {
                fail(m_path, QStringLiteral("数据部分之后有多余的内容"));
            } else {
                startElement();
            }
        }
        if (m_r.hasError())
            failXml(m_path, m_r);
        if (!sawRoot || !m_sawSchema)
            fail(m_path, QStringLiteral("缺少 s:Schema"));
        return m_rows;
    }

private:
    void startElement()
    {
        const QStringView ns = m_r.namespaceUri();
        const QStringView name = m_r.name();
        const QXmlStreamAttributes attrs = m_r.attributes();
        if (ns == kS && name == QLatin1String("Schema")) {
            m_sawSchema = true;
        } else if (ns == kS && name == QLatin1String("AttributeType")) {
            addField(attrs);
        } else if (ns == kS && name == QLatin1String("datatype") && !m_fields.isEmpty()) {
            FieldInfo &f = m_fields.last();
            f.type = typeFromName(attrs.value(kDt, QStringLiteral("type")).toString());
            f.size = attrs.value(kDt, QStringLiteral("maxLength")).toInt();
        } else if (ns == kRs && name == QLatin1String("data")) {
            if (!m_sawSchema)
                fail(m_path, QStringLiteral("缺少 s:Schema"));
            readData();
            m_sawData = true;
        }
    }

    void addField(const QXmlStreamAttributes &attrs)
    {
        FieldInfo f;
        const QString attr = attrs.value(QStringLiteral("name")).toString();
        if (attr.isEmpty())
            fail(m_path, QStringLiteral("字段没有名称"));
        if (m_byAttr.contains(attr))
            fail(m_path, QStringLiteral("字段 %1 重复定义").arg(attr));
        f.name = attrs.hasAttribute(kRs, QStringLiteral("name")) ? attrs.value(kRs, QStringLiteral("name")).toString() : attr;
        f.nullable = attrs.value(kRs, QStringLiteral("nullable")) != QLatin1String("false");
        m_byAttr.insert(attr, int(m_fields.size()));
        m_attrNames << attr;
        m_fields.append(f);
    }

    // The children of rs:data up to its end tag: rows only.
    void readData()
    {
        for (;;) {
            switch (m_r.readNext()) {
            case QXmlStreamReader::EndElement:
                return;
            case QXmlStreamReader::StartElement:
                if (m_r.namespaceUri() != kZ || m_r.name() != QLatin1String("row"))
                    fail(m_path, QStringLiteral("数据部分有无法识别的元素 %1（第 %2 行）")
                                     .arg(m_r.qualifiedName().toString()).arg(m_r.lineNumber()));
                readRow();
                break;
            case QXmlStreamReader::Characters:
                if (!isBlankText(m_r))
                    fail(m_path, QStringLiteral("数据部分有无法识别的文字（第 %1 行）").arg(m_r.lineNumber()));
                break;
            case QXmlStreamReader::Invalid:
                failXml(m_path, m_r);
            default:
                break;  // comments and processing instructions
            }
        }
    }

    void readRow()
    {
        const size_t base = m_values.size();
        m_values.resize(base + m_fields.size());
        int guess = 0;  // attributes normally come in field order: try the next field first
        for (const QXmlStreamAttribute &a : m_r.attributes()) {
            const QStringView name = a.name();
            int i = guess < m_attrNames.size() && m_attrNames[guess] == name ? guess : -1;
            if (i < 0 && a.namespaceUri().isEmpty())
                i = m_byAttr.value(name.toString(), -1);
            if (i < 0)
                fail(m_path, QStringLiteral("行中有未定义的字段 %1（第 %2 行）").arg(a.qualifiedName().toString()).arg(m_r.lineNumber()));
            m_values[base + i] = parseValue(a.value(), m_fields[i].type);
            guess = i + 1;
        }
        ++m_rows;
        // A row holds nothing but its attributes.
        for (;;) {
            const QXmlStreamReader::TokenType token = m_r.readNext();
            if (token == QXmlStreamReader::EndElement)
                return;
            if (token == QXmlStreamReader::Invalid)
                failXml(m_path, m_r);
            if (token == QXmlStreamReader::StartElement || (token == QXmlStreamReader::Characters && !isBlankText(m_r)))
                fail(m_path, QStringLiteral("行中有无法识别的内容（第 %1 行）").arg(m_r.lineNumber()));
        }
    }

    QString m_path;
    QXmlStreamReader m_r;
    QList<FieldInfo> &m_fields;
    std::vector<QVariant> &m_values;
    QHash<QString, int> m_byAttr;  // attribute name -> field position
    QStringList m_attrNames;       // attribute name per field position
    bool m_sawSchema = false;
    bool m_sawData = false;
    int m_rows = 0;
};

// The common case read quickly: the schema with QXmlStreamReader, then the rows by hand from the
// text, recognising exactly the row tags that the namespaces in scope at rs:data make rows. The hand
// reader takes only plain rows; at anything else (a namespace declared on a row, a prefixed
// attribute, a comment after the data, a reference it does not know, a raw control character, a
// repeated attribute) it gives up with Unsure, and the file is read again by RecordsetFileReader,
// whose reading decides.
class FastRecordsetReader {
public:
    struct Unsure {};

    FastRecordsetReader(const QString &path, QStringView text, QList<FieldInfo> &fields, std::vector<QVariant> &values)
        : m_path(path), m_text(text), m_fields(fields), m_values(values) {}

    int run()
    {
        feed();
        QList<QXmlStreamNamespaceDeclarations> scopes;  // declarations of the open elements
        bool sawSchema = false;
        for (;;) {
            const QXmlStreamReader::TokenType token = m_r.readNext();
            if (m_r.error() == QXmlStreamReader::PrematureEndOfDocumentError && feed())
                continue;
            if (m_r.hasError() || m_r.atEnd())
                throw Unsure();
            // The text was decoded as UTF-8: a file that declares another encoding is read in full.
            if (token == QXmlStreamReader::StartDocument && !m_r.documentEncoding().isEmpty() &&
                m_r.documentEncoding().compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0)
                throw Unsure();
            if (token == QXmlStreamReader::EndElement) {
                scopes.removeLast();
                continue;
            }
            if (token != QXmlStreamReader::StartElement)
                continue;
            scopes << m_r.namespaceDeclarations();
            const QStringView ns = m_r.namespaceUri();
            const QStringView name = m_r.name();
            const QXmlStreamAttributes attrs = m_r.attributes();
            if (scopes.size() == 1) {
                if (name != QLatin1String("xml"))
                    throw Unsure();
                m_rootEnd = QStringLiteral("</") + m_r.qualifiedName().toString() + QLatin1Char('>');
            } else if (ns == kS && name == QLatin1String("Schema")) {
                sawSchema = true;
            } else if (ns == kS && name == QLatin1String("AttributeType")) {
                addField(attrs);
            } else if (ns == kS && name == QLatin1String("datatype") && !m_fields.isEmpty()) {
                m_fields.last().type = typeFromName(attrs.value(kDt, QStringLiteral("type")).toString());
                m_fields.last().size = attrs.value(kDt, QStringLiteral("maxLength")).toInt();
            } else if (ns == kRs && name == QLatin1String("data")) {
                if (!sawSchema || scopes.size() != 2)
                    throw Unsure();
                return readRows(scopes, QStringLiteral("</") + m_r.qualifiedName().toString());
            }
        }
    }

private:
    bool feed()
    {
        if (m_fed >= m_text.size())
            return false;
        qsizetype n = qMin<qsizetype>(m_text.size() - m_fed, 1 << 16);
        if (m_fed + n < m_text.size() && m_text[m_fed + n - 1].isHighSurrogate())
            ++n;
        m_r.addData(m_text.mid(m_fed, n).toString());
        m_fed += n;
        return true;
    }

    void addField(const QXmlStreamAttributes &attrs)
    {
        FieldInfo f;
        const QString attr = attrs.value(QStringLiteral("name")).toString();
        if (attr.isEmpty() || m_byAttr.contains(attr))
            throw Unsure();
        f.name = attrs.hasAttribute(kRs, QStringLiteral("name")) ? attrs.value(kRs, QStringLiteral("name")).toString() : attr;
        f.nullable = attrs.value(kRs, QStringLiteral("nullable")) != QLatin1String("false");
        m_byAttr.insert(attr, int(m_fields.size()));
        m_attrNames << attr;
        m_fields.append(f);
    }

    // The tags that open a row here: "<p:row" for every prefix p bound to the rowset schema's
    // namespace in scope, "<row" when that namespace is the default one.
    static QStringList rowTags(const QList<QXmlStreamNamespaceDeclarations> &scopes)
    {
        QHash<QString, QString> bound;  // prefix -> namespace, inner declarations last
        for (const QXmlStreamNamespaceDeclarations &decls : scopes)
            for (const QXmlStreamNamespaceDeclaration &d : decls)
                bound.insert(d.prefix().toString(), d.namespaceUri().toString());
        QStringList tags;
        for (auto it = bound.cbegin(); it != bound.cend(); ++it)
            if (it.value() == kZ)
                tags << (it.key().isEmpty() ? QStringLiteral("<row") : QLatin1Char('<') + it.key() + QStringLiteral(":row"));
        return tags;
    }

    int readRows(const QList<QXmlStreamNamespaceDeclarations> &scopes, const QString &dataEnd)
    {
        m_pos = m_r.characterOffset();
        if (m_text.mid(m_pos - 2, 2) == u"/>")
            return finish(0);
        const QStringList tags = rowTags(scopes);
        int rows = 0;
        for (;;) {
            skipSpace();
            if (at(u"<!--")) {
                const qsizetype end = m_text.indexOf(u"-->", m_pos);
                if (end < 0)
                    throw Unsure();
                m_pos = end + 3;
            } else if (at(dataEnd)) {
                m_pos += dataEnd.size();
                skipSpace();
                expect(u">");
                return finish(rows);
            } else if (!startsRow(tags)) {
                throw Unsure();
            } else {
                readRow();
                ++rows;
            }
        }
    }

    // After rs:data only the root's end tag may follow.
    int finish(int rows)
    {
        skipSpace();
        expect(m_rootEnd);
        skipSpace();
        if (m_pos != m_text.size())
            throw Unsure();
        return rows;
    }

    bool startsRow(const QStringList &tags)
    {
        for (const QString &tag : tags)
            if (at(tag) && m_pos + tag.size() < m_text.size() && isBreak(m_text[m_pos + tag.size()])) {
                m_rowTag = tag;
                m_pos += tag.size();
                return true;
            }
        return false;
    }

    void readRow()
    {
        const size_t base = m_values.size();
        m_values.resize(base + m_fields.size());
        m_seen.assign(m_fields.size(), false);
        int guess = 0;  // attributes normally come in field order: try the next field first
        for (;;) {
            skipSpace();
            if (at(u"/>")) {
                m_pos += 2;
                return;
            }
            if (at(u">")) {
                ++m_pos;
                skipSpace();
                expect(u"</");
                expect(QStringView(m_rowTag).mid(1));
                skipSpace();
                expect(u">");
                return;
            }
            const qsizetype nameStart = m_pos;
            while (m_pos < m_text.size() && !isBreak(m_text[m_pos]) && m_text[m_pos] != u'=')
                ++m_pos;
            const QStringView name = m_text.mid(nameStart, m_pos - nameStart);
            int i = guess < m_attrNames.size() && m_attrNames[guess] == name ? guess : -1;
            if (i < 0)
                i = m_byAttr.value(name.toString(), -1);
            if (i < 0 || m_seen[i])
                throw Unsure();  // a namespace declaration, a prefixed or unknown or repeated attribute
            m_seen[i] = true;
            skipSpace();
            expect(u"=");
            skipSpace();
            if (m_pos >= m_text.size() || (m_text[m_pos] != u'"' && m_text[m_pos] != u'\''))
                throw Unsure();
            const QChar quote = m_text[m_pos++];
            const qsizetype end = m_text.indexOf(quote, m_pos);
            if (end < 0)
                throw Unsure();
            const QStringView raw = m_text.mid(m_pos, end - m_pos);
            const FieldType type = m_fields[i].type;
            m_values[base + i] = needsDecoding(raw) ? parseValue(decode(raw), type)
                                 : type == FieldType::Text ? QVariant(raw.toString())
                                                           : parseValue(raw, type);
            m_pos = end + 1;
            guess = i + 1;
        }
    }

    static bool isBreak(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'/' || c == u'>'; }
    // Characters a value cannot take over as they stand.
    static bool isSpecial(QChar c) { return c == u'&' || c == u'<' || c.unicode() < 0x20 || c.unicode() >= 0xFFFE; }
    static bool needsDecoding(QStringView raw)
    {
        for (QChar c : raw)
            if (isSpecial(c))
                return true;
        return false;
    }
    static bool isXmlChar(uint c)
    {
        return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
               (c >= 0x10000 && c <= 0x10FFFF);
    }

    // A value as XML reads it: references resolved, a literal tab or line feed as a blank.
    QString decode(QStringView raw) const
    {
        QString out;
        out.reserve(raw.size());
        for (qsizetype i = 0; i < raw.size(); ++i) {
            const QChar c = raw[i];
            if (c == u'\t' || c == u'\n') {
                out += u' ';
            } else if (c == u'&') {
                const qsizetype semi = raw.indexOf(u';', i);
                if (semi < 0)
                    throw Unsure();
                out += resolve(raw.mid(i + 1, semi - i - 1));
                i = semi;
            } else if (isSpecial(c)) {
                throw Unsure();  // "<", a carriage return, other control characters: for the full reader
            } else {
                out += c;
            }
        }
        return out;
    }

    static QString resolve(QStringView ref)
    {
        if (ref == u"amp") return QStringLiteral("&");
        if (ref == u"lt") return QStringLiteral("<");
        if (ref == u"gt") return QStringLiteral(">");
        if (ref == u"quot") return QStringLiteral("\"");
        if (ref == u"apos") return QStringLiteral("'");
        bool ok = false;
        uint code = 0;
        if (ref.startsWith(u"#x"))
            code = ref.mid(2).toUInt(&ok, 16);
        else if (ref.startsWith(u"#"))
            code = ref.mid(1).toUInt(&ok, 10);
        if (!ok || !isXmlChar(code))
            throw Unsure();
        const char32_t c = code;
        return QString::fromUcs4(&c, 1);
    }

    bool at(QStringView token) const { return m_text.mid(m_pos).startsWith(token); }
    void skipSpace()
    {
        while (m_pos < m_text.size() && (m_text[m_pos] == u' ' || m_text[m_pos] == u'\t' || m_text[m_pos] == u'\n' ||
                                         m_text[m_pos] == u'\r'))
            ++m_pos;
    }
    void expect(QStringView token)
    {
        if (!at(token))
            throw Unsure();
        m_pos += token.size();
    }

    QString m_path;
    QStringView m_text;
    QList<FieldInfo> &m_fields;
    std::vector<QVariant> &m_values;
    QXmlStreamReader m_r;
    qsizetype m_fed = 0;
    qsizetype m_pos = 0;
    QString m_rootEnd;
    QString m_rowTag;
    QHash<QString, int> m_byAttr;
    QStringList m_attrNames;
    std::vector<bool> m_seen;
};

// The file's text when it is valid UTF-8; a null text otherwise (the full reader then decides).
QString utf8Text(QFile &file)
{
    const qint64 size = file.size();
    uchar *mapped = size > 0 ? file.map(0, size) : nullptr;
    const QByteArray bytes = mapped ? QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), size) : file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    if (mapped)
        file.unmap(mapped);
    return decoder.hasError() ? QString() : text;
}

} // namespace

Recordset Recordset::openFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(FailureMessage(QStringLiteral("不能打开文件 %1。").arg(QDir::toNativeSeparators(path)), file.errorString()));
    Recordset rs;
    try {
        const QString text = utf8Text(file);
        if (text.isNull())
            throw FastRecordsetReader::Unsure();
        rs.m_rowCount = FastRecordsetReader(path, text, rs.m_fields, rs.m_values).run();
    } catch (const FastRecordsetReader::Unsure &) {
        rs.m_fields.clear();
        rs.m_values.clear();
        file.seek(0);
        rs.m_rowCount = RecordsetFileReader(path, &file, rs.m_fields, rs.m_values).run();
    }
    rs.rebuildIndex();
    rs.m_open = true;
    rs.m_updatable = true;
    rs.m_rowIds.assign(size_t(rs.m_rowCount), 0);
    rs.m_pos = rs.m_rowCount > 0 ? 0 : -1;
    return rs;
}
