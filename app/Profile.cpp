#include "app/Profile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

namespace {

QStringList readLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text.split(QLatin1Char('\n'));
}

bool isSection(const QString &line, QString *name)
{
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')) || !t.contains(QLatin1Char(']')))
        return false;
    *name = t.mid(1, t.indexOf(QLatin1Char(']')) - 1).trimmed();
    return true;
}

bool isKey(const QString &line, const QString &key, QString *value)
{
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq < 0 || line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0)
        return false;
    *value = line.mid(eq + 1).trimmed();
    return true;
}

} // namespace

QString ReadProfileString(const QString &path, const QString &section, const QString &key, const QString &fallback)
{
    bool inSection = false;
    QString name, value;
    for (const QString &line : readLines(path)) {
        if (isSection(line, &name))
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
        else if (inSection && isKey(line, key, &value))
            return value;
    }
    return fallback;
}

bool WriteProfileString(const QString &path, const QString &section, const QString &key, const QString &value)
{
    QStringList lines = readLines(path);
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    const QString entry = key + QLatin1Char('=') + value;
    int sectionLine = -1, insertAt = -1;
    QString name, old;
    for (int i = 0; i < lines.size(); ++i) {
        if (isSection(lines[i], &name)) {
            if (sectionLine >= 0)
                break;
            if (name.compare(section, Qt::CaseInsensitive) == 0)
                sectionLine = insertAt = i;
        } else if (sectionLine >= 0) {
            if (isKey(lines[i], key, &old)) {
                lines[i] = entry;
                insertAt = -2;
                break;
            }
            if (!lines[i].trimmed().isEmpty())
                insertAt = i;
        }
    }
    if (sectionLine < 0)
        lines << QLatin1Char('[') + section + QLatin1Char(']') << entry;
    else if (insertAt != -2)
        lines.insert(insertAt + 1, entry);

    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write((lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n")).toUtf8());
    return f.commit();
}
