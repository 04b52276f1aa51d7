// Persisted recordsets: the rowset XML format (schema of typed attributes, then one z:row per row).
#include "data/Database.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QSet>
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
            fail(m_path, QStringLiteral("%1（第 %2 行）").arg(m_r.errorString()).arg(m_r.lineNumber()));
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
                if (!m_r.isWhitespace())
                    fail(m_path, QStringLiteral("数据部分有无法识别的文字（第 %1 行）").arg(m_r.lineNumber()));
                break;
            case QXmlStreamReader::Invalid:
                fail(m_path, QStringLiteral("%1（第 %2 行）").arg(m_r.errorString()).arg(m_r.lineNumber()));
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
            if (token == QXmlStreamReader::StartElement || token == QXmlStreamReader::Invalid ||
                (token == QXmlStreamReader::Characters && !m_r.isWhitespace()))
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

} // namespace

Recordset Recordset::openFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("不能打开文件 %1：%2").arg(path, file.errorString()));
    Recordset rs;
    rs.m_rowCount = RecordsetFileReader(path, &file, rs.m_fields, rs.m_values).run();
    rs.rebuildIndex();
    rs.m_open = true;
    rs.m_updatable = true;
    rs.m_rowIds.assign(size_t(rs.m_rowCount), 0);
    rs.m_pos = rs.m_rowCount > 0 ? 0 : -1;
    return rs;
}
