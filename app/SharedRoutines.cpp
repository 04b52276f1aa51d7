#include "app/SharedRoutines.h"

#include "data/Database.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringEncoder>

#include <filesystem>

QString PadText(const QVariant &value, int width, const QString &fill, bool padLeft)
{
    const QString text = VariantText(value).trimmed();
    const QString pad = fill.repeated(qMax(0, width - int(text.size())));
    return padLeft ? pad + text : text + pad;
}

QString SqlIIfNull(const QString &field, const QString &defaultText, bool isNumeric)
{
    if (isNumeric)
        return QStringLiteral(" IIf(%1 is null,%2,%1)").arg(field, defaultText);
    return QStringLiteral(" IIf(%1 is null,'%2',%1)").arg(field, defaultText);
}

QString VariantText(const QVariant &value)
{
    if (value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return storedText(value);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'g', 15);
    default:
        return value.toString();
    }
}

QString ValueToText(const QVariant &value, int kind)
{
    const QString text = VariantText(value);
    const bool blank = value.isNull() || text.trimmed().isEmpty();
    switch (kind) {
    case 0: return blank ? QStringLiteral(" ") : text.trimmed();
    case 1: return blank ? QStringLiteral("0") : text;
    case 2: {
        if (blank)
            return QString();
        if (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime)
            return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        const QDate d = QDate::fromString(text.trimmed().left(10), Qt::ISODate);
        return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : text;
    }
    default: return blank ? QString() : text;
    }
}

namespace {
// A character is double-byte when the Chinese national code page (GB18030, a superset of GBK)
// needs more than one byte for it.
bool IsDoubleByteCodePoint(QStringEncoder &gb18030, char32_t codePoint)
{
    const char32_t one[] = {codePoint};
    const QByteArray bytes = gb18030.encode(QString::fromUcs4(one, 1));
    return bytes.size() > 1;
}

// Trims blanks (character 32) only: ideographic spaces and control characters stay.
QString TrimBlanks(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first] == QLatin1Char(' '))
        ++first;
    while (last > first && text[last - 1] == QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}
} // namespace

bool IsDoubleByte(QChar c)
{
    QStringEncoder gb18030("GB18030");
    return c.isSurrogate() || IsDoubleByteCodePoint(gb18030, c.unicode());
}

int CountTextLines(const QString &text, int width)
{
    QString trimmed = TrimBlanks(text);
    trimmed.remove(QLatin1String("\r\n"));
    // Characters beyond the basic plane (surrogate pairs) count as one character each.
    const QList<uint> s = trimmed.toUcs4();
    static const QString marks = QStringLiteral(",?.；;)《》:“”");
    const auto isMark = [](char32_t c) { return c <= 0xFFFF && marks.contains(QChar(char16_t(c))); };
    const int len = int(s.size());
    const int full = 2 * width - 2;
    QStringEncoder gb18030("GB18030");
    int lines = 0;
    int i = 1;
    while (i <= len) {
        int column = 1;
        for (;;) {
            const char32_t c = s[i - 1];
            if (c == U'\r') {
                ++i;
                ++lines;
                break;
            }
            if (column >= full) {
                i += isMark(c) ? 2 : 1;
                ++lines;
                break;
            }
            ++i;
            if (i > len) {
                ++lines;
                break;
            }
            column += IsDoubleByteCodePoint(gb18030, c) ? 2 : 1;
        }
    }
    return lines;
}

int GetMaxLineCount(const QList<LineEntry> &entries)
{
    int most = 0;
    for (const LineEntry &e : entries)
        most = qMax(most, CountTextLines(e.text, int(e.width)));
    return most;
}

void ReleaseRecordset(Recordset &rs)
{
    rs.close();
}

bool IsFileExist(const QString &path)
{
    return QFileInfo(path).isFile();
}

bool IsFolderExist(const QString &path)
{
    return QFileInfo(path).isDir();
}

bool DeleteFolder(const QString &path)
{
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString entry = it.next();
        if (!it.fileInfo().isDir() || it.fileInfo().isSymLink())
            QFile::setPermissions(entry, QFile::permissions(entry) | QFile::WriteOwner);
    }
    return QDir(path).removeRecursively();
}

QString RenameReplacing(const QString &from, const QString &to)
{
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(from).toStdString()),
                            std::filesystem::path(QFile::encodeName(to).toStdString()), error);
    return error ? QString::fromLocal8Bit(error.message()) : QString();
}

bool IsPlainFileName(const QString &text)
{
    return !text.isEmpty() && !text.contains(QLatin1Char('?')) && !text.contains(QLatin1Char('*'));
}

bool SplitFilePath(const QString &fullPath, QString &folder, QString &name, QString &extension)
{
    const int slash = int(qMax(fullPath.lastIndexOf(QLatin1Char('\\')), fullPath.lastIndexOf(QLatin1Char('/'))));
    if (slash < 0)
        return false;
    folder = fullPath.left(slash);
    name = fullPath.mid(slash + 1);
    const int dot = int(name.indexOf(QLatin1Char('.')));
    if (dot < 0)
        return false;
    extension = name.mid(dot + 1);
    return true;
}

QString GetMyDocumentsPath()
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return IsFolderExist(docs) ? docs : QDir::homePath();
}

void ClearCollection(Collection &collection)
{
    collection.clear();
}

bool IsInCollection(const QString &value, const Collection &collection)
{
    return collection.contains(value, Qt::CaseSensitive);
}

QString CollectionToSqlList(const Collection &collection)
{
    QString s = QStringLiteral("(");
    for (const QString &item : collection)
        s += QLatin1Char('\'') + sqlEscape(item) + QStringLiteral("',");
    if (s.endsWith(QLatin1Char(',')))
        s[s.size() - 1] = QLatin1Char(')');
    return s;
}

QString NoCaseKey(const QString &text)
{
    QString key = text;
    for (QChar &c : key)
        if (c.unicode() >= u'A' && c.unicode() <= u'Z')
            c = QChar(c.unicode() + 32);
    return key;
}
