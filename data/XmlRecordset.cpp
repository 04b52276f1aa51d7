// Persisted recordsets: the rowset XML format (schema of typed attributes, then one z:row per row).
#include "data/Database.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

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
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Double:
        return QString::number(v.toDouble(), 'g', 17);
    default:
        return v.toString();
    }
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

// "yyyy-mm-ddThh:mm:ss" or "yyyy-mm-dd"; a midnight time gives a QDate. Invalid: a null QVariant.
QVariant parseIsoDate(QStringView s)
{
    if (s.size() < 10 || s[4] != u'-' || s[7] != u'-')
        return {};
    const QDate d(digits(s, 0, 4), digits(s, 5, 2), digits(s, 8, 2));
    if (!d.isValid())
        return {};
    if (s.size() < 19)
        return d;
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
        bool ok = false;
        const double v = view.toDouble(&ok);
        return ok ? QVariant(v) : QVariant(view.toString());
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
void appendEscaped(QByteArray &out, const QString &text)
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
        default: break;  // other control characters cannot stand in XML 1.0
        }
    }
    out.append(run, p - run);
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

void appendValue(QByteArray &out, const QVariant &v, FieldType type)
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
        return;
    }
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        if (type == FieldType::Integer || type == FieldType::Text || type == FieldType::Double) {
            out += QByteArray::number(v.toLongLong());
            return;
        }
        break;
    case QMetaType::Bool:
        if (type == FieldType::Boolean) {
            out += v.toBool() ? "True" : "False";
            return;
        }
        break;
    default:
        break;
    }
    appendEscaped(out, valueText(v, type));
}

[[noreturn]] void fail(const QString &path, const QString &why)
{
    throw DbError(QStringLiteral("文件 %1 不是有效的记录集文件：%2").arg(path, why));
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

    QStringList attrNames;
    for (int i = 0; i < m_fields.size(); ++i) {
        const FieldInfo &f = m_fields[i];
        const bool plain = isXmlName(f.name) && !attrNames.contains(f.name, Qt::CaseInsensitive);
        const QString attr = plain ? f.name : QStringLiteral("c%1").arg(i);
        attrNames << attr;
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
            appendValue(buffer, v, m_fields[c].type);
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

// Reads the rows of rs:data by hand: the schema is small, but the rows are nearly all of a large
// file, and a general XML reader spends most of its time on them.
class RowParser {
public:
    RowParser(const QString &path, QStringView text, qsizetype pos, const QString &rowTag, const QString &dataEnd)
        : m_path(path), m_s(text), m_pos(pos), m_rowTag(rowTag), m_dataEnd(dataEnd) {}

    // Calls addRow() for each row, then returns the offset after the closing tag of rs:data.
    template <typename AddRow> qsizetype run(AddRow addRow)
    {
        for (;;) {
            skipSpace();
            if (m_pos >= m_s.size())
                fail(m_path, QStringLiteral("文件不完整"));
            if (at(u"<!--")) {
                const qsizetype end = m_s.indexOf(u"-->", m_pos);
                if (end < 0)
                    fail(m_path, QStringLiteral("注释没有结束"));
                m_pos = end + 3;
            } else if (at(m_dataEnd)) {
                m_pos += m_dataEnd.size();
                skipSpace();
                expect(u">");
                return m_pos;
            } else if (at(m_rowTag) && m_pos + m_rowTag.size() < m_s.size() &&
                       isBreak(m_s[m_pos + m_rowTag.size()])) {
                m_pos += m_rowTag.size();
                addRow(*this);
            } else {
                fail(m_path, QStringLiteral("数据部分有无法识别的内容（位置 %1）").arg(m_pos));
            }
        }
    }

    // Calls attribute(name, value) for each attribute of the row whose tag name was just read.
    template <typename Attribute> void readAttributes(Attribute attribute)
    {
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
            while (m_pos < m_s.size() && !isBreak(m_s[m_pos]) && m_s[m_pos] != u'=')
                ++m_pos;
            const QStringView name = m_s.mid(nameStart, m_pos - nameStart);
            if (name.isEmpty())
                fail(m_path, QStringLiteral("行的属性格式错误（位置 %1）").arg(m_pos));
            skipSpace();
            expect(u"=");
            skipSpace();
            if (m_pos >= m_s.size() || (m_s[m_pos] != u'"' && m_s[m_pos] != u'\''))
                fail(m_path, QStringLiteral("属性值没有引号（位置 %1）").arg(m_pos));
            const QChar quote = m_s[m_pos++];
            qsizetype end = m_pos;
            while (end < m_s.size() && m_s[end] != quote)
                ++end;
            if (end >= m_s.size())
                fail(m_path, QStringLiteral("属性值没有结束"));
            attribute(name, m_s.mid(m_pos, end - m_pos));
            m_pos = end + 1;
        }
    }

private:
    static bool isBreak(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'/' || c == u'>'; }
    bool at(QStringView token) const
    {
        if (m_s.size() - m_pos < token.size())
            return false;
        for (qsizetype i = 0; i < token.size(); ++i)
            if (m_s[m_pos + i] != token[i])
                return false;
        return true;
    }
    void skipSpace()
    {
        while (m_pos < m_s.size() && (m_s[m_pos] == u' ' || m_s[m_pos] == u'\t' || m_s[m_pos] == u'\n' || m_s[m_pos] == u'\r'))
            ++m_pos;
    }
    void expect(QStringView token)
    {
        if (!at(token))
            fail(m_path, QStringLiteral("此处应为 %1（位置 %2）").arg(token.toString()).arg(m_pos));
        m_pos += token.size();
    }

    // An attribute value as XML reads it: references resolved, literal white space as blanks.
public:
    QString decode(QStringView raw) const
    {
        qsizetype i = 0;
        while (i < raw.size() && !isSpecial(raw[i]))
            ++i;
        if (i == raw.size())
            return raw.toString();  // the usual case: nothing to resolve
        QString out;
        out.reserve(raw.size());
        out.append(raw.left(i));
        for (; i < raw.size(); ++i) {
            const QChar c = raw[i];
            if (!isSpecial(c)) {
                out += c;
            } else if (c == u'<') {
                fail(m_path, QStringLiteral("属性值中有 <"));
            } else if (c != u'&') {
                out += u' ';
            } else {
                const qsizetype semi = raw.indexOf(u';', i);
                if (semi < 0)
                    fail(m_path, QStringLiteral("字符引用没有结束"));
                out += resolve(raw.mid(i + 1, semi - i - 1));
                i = semi;
            }
        }
        return out;
    }

    static bool needsDecoding(QStringView raw)
    {
        for (QChar c : raw)
            if (isSpecial(c))
                return true;
        return false;
    }

private:
    static bool isSpecial(QChar c) { return c == u'&' || c == u'<' || c == u'\t' || c == u'\n' || c == u'\r'; }

    QString resolve(QStringView ref) const
    {
        if (ref == u"amp") return QStringLiteral("&");
        if (ref == u"lt") return QStringLiteral("<");
        if (ref == u"gt") return QStringLiteral(">");
        if (ref == u"quot") return QStringLiteral("\"");
        if (ref == u"apos") return QStringLiteral("'");
        bool ok = false;
        uint code = 0;
        if (ref.startsWith(u"#x") || ref.startsWith(u"#X"))
            code = ref.mid(2).toUInt(&ok, 16);
        else if (ref.startsWith(u"#"))
            code = ref.mid(1).toUInt(&ok, 10);
        if (!ok || code == 0 || code > 0x10FFFF)
            fail(m_path, QStringLiteral("无效的字符引用 &%1;").arg(ref.toString()));
        const char32_t c = code;
        return QString::fromUcs4(&c, 1);
    }

    QString m_path;
    QStringView m_s;
    qsizetype m_pos;
    QString m_rowTag;
    QString m_dataEnd;
};

QString prefixOf(const QXmlStreamNamespaceDeclarations &decls, const QString &uri)
{
    for (const QXmlStreamNamespaceDeclaration &d : decls)
        if (d.namespaceUri() == uri)
            return d.prefix().toString();
    return QString();
}

} // namespace

Recordset Recordset::openFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("不能打开文件 %1：%2").arg(path, file.errorString()));
    const QString text = QString::fromUtf8(file.readAll());
    // The general reader gets the text in pieces, as far as it needs: it stops at the rows.
    QXmlStreamReader r;
    qsizetype fed = 0;
    auto feed = [&r, &text, &fed] {
        if (fed >= text.size())
            return false;
        qsizetype n = qMin<qsizetype>(text.size() - fed, 1 << 16);
        if (fed + n < text.size() && text[fed + n - 1].isHighSurrogate())
            ++n;
        r.addData(QStringView(text).mid(fed, n).toString());
        fed += n;
        return true;
    };
    feed();
    Recordset rs;
    QHash<QString, int> byAttr;  // attribute name -> field position
    QStringList attrNames;       // attribute name per field position
    QString rowPrefix;
    QString rootName;
    bool sawSchema = false;
    int currentField = -1;

    auto addRow = [&](RowParser &parser) {
        const size_t base = rs.m_values.size();
        rs.m_values.resize(base + rs.m_fields.size());
        int guess = 0;  // attributes normally come in field order: try the next field first
        parser.readAttributes([&](QStringView attrName, QStringView raw) {
            int i = guess < attrNames.size() && attrNames[guess] == attrName ? guess : -1;
            if (i < 0)
                i = byAttr.value(attrName.toString(), -1);
            if (i < 0)
                fail(path, QStringLiteral("行中有未定义的字段 %1").arg(attrName.toString()));
            const FieldType type = rs.m_fields[i].type;
            if (type == FieldType::Text || RowParser::needsDecoding(raw))
                rs.m_values[base + i] = parseValue(parser.decode(raw), type);
            else
                rs.m_values[base + i] = parseValue(raw, type);  // numbers, dates, booleans: no copy needed
            guess = i + 1;
        });
        ++rs.m_rowCount;
    };

    for (;;) {
        const QXmlStreamReader::TokenType token = r.readNext();
        if (r.error() == QXmlStreamReader::PrematureEndOfDocumentError && feed())
            continue;
        if (r.atEnd())
            break;
        if (token != QXmlStreamReader::StartElement)
            continue;
        const auto ns = r.namespaceUri();
        const auto name = r.name();
        if (rootName.isEmpty()) {
            if (name != QLatin1String("xml"))
                fail(path, QStringLiteral("根元素不是 xml"));
            rootName = r.qualifiedName().toString();
            rowPrefix = prefixOf(r.namespaceDeclarations(), kZ);
            continue;
        }
        const QXmlStreamAttributes attrs = r.attributes();
        if (ns == kS && name == QLatin1String("Schema")) {
            sawSchema = true;
        } else if (ns == kS && name == QLatin1String("AttributeType")) {
            FieldInfo f;
            const QString attr = attrs.value(QStringLiteral("name")).toString();
            f.name = attrs.hasAttribute(kRs, QStringLiteral("name")) ? attrs.value(kRs, QStringLiteral("name")).toString() : attr;
            f.nullable = attrs.value(kRs, QStringLiteral("nullable")) != QLatin1String("false");
            if (attr.isEmpty())
                fail(path, QStringLiteral("字段没有名称"));
            currentField = int(rs.m_fields.size());
            byAttr.insert(attr, currentField);
            attrNames << attr;
            rs.m_fields.append(f);
        } else if (ns == kS && name == QLatin1String("datatype") && currentField >= 0) {
            FieldInfo &f = rs.m_fields[currentField];
            f.type = typeFromName(attrs.value(kDt, QStringLiteral("type")).toString());
            f.size = attrs.value(kDt, QStringLiteral("maxLength")).toInt();
        } else if (ns == kRs && name == QLatin1String("data")) {
            if (!sawSchema)
                fail(path, QStringLiteral("缺少 s:Schema"));
            const qsizetype afterTag = r.characterOffset();
            if (text.mid(afterTag - 2, 2) == QLatin1String("/>") || rowPrefix.isEmpty())
                continue;  // no rows: the general reader goes on
            const QString rowTag = QLatin1Char('<') + rowPrefix + QStringLiteral(":row");
            const QString dataEnd = QStringLiteral("</") + r.qualifiedName().toString();
            RowParser parser(path, text, afterTag, rowTag, dataEnd);
            const qsizetype end = parser.run(addRow);
            if (QStringView(text).mid(end).trimmed() != QString(QStringLiteral("</") + rootName + QLatin1Char('>')))
                fail(path, QStringLiteral("数据部分之后有多余的内容"));
            break;
        }
    }
    if (r.hasError())
        fail(path, r.errorString());
    if (rootName.isEmpty() || !sawSchema)
        fail(path, QStringLiteral("缺少 s:Schema"));
    rs.rebuildIndex();
    rs.m_open = true;
    rs.m_updatable = true;
    rs.m_rowIds.assign(size_t(rs.m_rowCount), 0);
    rs.m_pos = rs.m_rowCount > 0 ? 0 : -1;
    return rs;
}
