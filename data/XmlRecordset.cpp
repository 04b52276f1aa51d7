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

QString valueText(const QVariant &v, FieldType type)
{
    switch (type) {
    case FieldType::DateTime:
        if (v.typeId() == QMetaType::QDate)
            return v.toDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("T00:00:00");
        if (v.typeId() == QMetaType::QDateTime)
            return v.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        return v.toString();
    case FieldType::Boolean:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Double:
        return QString::number(v.toDouble(), 'g', 17);
    default:
        return v.toString();
    }
}

QVariant parseValue(const QString &s, FieldType type)
{
    switch (type) {
    case FieldType::Integer: {
        bool ok = false;
        const qlonglong v = s.toLongLong(&ok);
        return ok ? QVariant(v) : QVariant(s);
    }
    case FieldType::Double: {
        bool ok = false;
        const double v = s.toDouble(&ok);
        return ok ? QVariant(v) : QVariant(s);
    }
    case FieldType::Boolean: {
        const QString l = s.trimmed().toLower();
        if (l == QLatin1String("true") || l == QLatin1String("1") || l == QLatin1String("-1"))
            return true;
        if (l == QLatin1String("false") || l == QLatin1String("0"))
            return false;
        return s;
    }
    case FieldType::DateTime: {
        const QDateTime dt = QDateTime::fromString(s.left(19), Qt::ISODate);
        if (dt.isValid())
            return dt.time() == QTime(0, 0) ? QVariant(dt.date()) : QVariant(dt);
        const QDate d = QDate::fromString(s.left(10), Qt::ISODate);
        return d.isValid() ? QVariant(d) : QVariant(s);
    }
    case FieldType::Text: break;
    }
    return s;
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
    const int cols = int(m_fields.size());
    for (int r = 0; r < m_rowCount; ++r) {
        w.writeEmptyElement(kZ, QStringLiteral("row"));
        for (int c = 0; c < cols; ++c) {
            const QVariant &v = m_values[size_t(r) * cols + c];
            if (!v.isNull())
                w.writeAttribute(attrNames[c], valueText(v, m_fields[c].type));
        }
    }
    w.writeEndElement();  // rs:data
    w.writeEndElement();  // xml
    w.writeEndDocument();
    if (w.hasError() || !file.commit())
        throw DbError(QStringLiteral("不能写入文件 %1：%2").arg(path, file.errorString()));
}

Recordset Recordset::openFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("不能打开文件 %1：%2").arg(path, file.errorString()));
    QXmlStreamReader r(&file);
    Recordset rs;
    QHash<QString, int> byAttr;  // attribute name -> field position
    bool sawRoot = false;
    bool sawSchema = false;
    int currentField = -1;

    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto ns = r.namespaceUri();
        const auto name = r.name();
        if (!sawRoot) {
            if (name != QLatin1String("xml"))
                fail(path, QStringLiteral("根元素不是 xml"));
            sawRoot = true;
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
            rs.m_fields.append(f);
        } else if (ns == kS && name == QLatin1String("datatype") && currentField >= 0) {
            FieldInfo &f = rs.m_fields[currentField];
            f.type = typeFromName(attrs.value(kDt, QStringLiteral("type")).toString());
            f.size = attrs.value(kDt, QStringLiteral("maxLength")).toInt();
        } else if (ns == kZ && name == QLatin1String("row")) {
            if (!sawSchema)
                fail(path, QStringLiteral("缺少 s:Schema"));
            const size_t base = rs.m_values.size();
            rs.m_values.resize(base + rs.m_fields.size());
            for (const QXmlStreamAttribute &a : attrs) {
                const int i = byAttr.value(a.name().toString(), -1);
                if (i < 0)
                    fail(path, QStringLiteral("行中有未定义的字段 %1").arg(a.name().toString()));
                rs.m_values[base + i] = parseValue(a.value().toString(), rs.m_fields[i].type);
            }
            ++rs.m_rowCount;
        }
    }
    if (r.hasError())
        fail(path, r.errorString());
    if (!sawRoot || !sawSchema)
        fail(path, QStringLiteral("缺少 s:Schema"));
    rs.rebuildIndex();
    rs.m_open = true;
    rs.m_updatable = true;
    rs.m_rowIds.assign(size_t(rs.m_rowCount), 0);
    rs.m_pos = rs.m_rowCount > 0 ? 0 : -1;
    return rs;
}
