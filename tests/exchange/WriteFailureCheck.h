#pragma once
// What every message about a file that could not be written must hold: the user's own file or
// folder, the reason, the log file, and neither the system's English text nor a temporary name.
#include "app/Log.h"

#include <QDir>
#include <QRegularExpression>
#include <QString>

// Empty when `text` is such a message naming `place` with `reason`; otherwise what is wrong with it.
inline QString WriteFailureProblem(const QString &text, const QString &place, const QString &reason)
{
    const QString shownPlace = QDir::toNativeSeparators(place);
    if (!text.contains(shownPlace))
        return QStringLiteral("does not name %1: %2").arg(shownPlace, text);
    if (!text.contains(reason))
        return QStringLiteral("does not give the reason %1: %2").arg(reason, text);
    if (!text.contains(QDir::toNativeSeparators(LogFilePath())))
        return QStringLiteral("does not name the log file: ") + text;
    if (text.contains(QStringLiteral(".part-")) || text.contains(QStringLiteral(".unpack-")) || text.contains(QStringLiteral("XXXXXX")))
        return QStringLiteral("names a temporary file: ") + text;
    // Apart from the paths (the tests use paths without spaces), every word is Chinese.
    QString rest = text;
    rest.remove(QRegularExpression(QStringLiteral("/[^\\s：。，（）]*")));
    if (rest.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2,}"))))
        return QStringLiteral("holds text in English: ") + text;
    return QString();
}
