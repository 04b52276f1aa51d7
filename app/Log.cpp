#include "app/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr qint64 kMaxLogBytes = 1024 * 1024;
constexpr int kKeptLogs = 3;

QString &CurrentCommand()
{
    static QString command;
    return command;
}

// welvarin.log → welvarin.log.1 → … → welvarin.log.3, the oldest dropped.
void RotateIfFull(const QString &path)
{
    if (QFileInfo(path).size() < kMaxLogBytes)
        return;
    QFile::remove(QStringLiteral("%1.%2").arg(path).arg(kKeptLogs));
    for (int i = kKeptLogs - 1; i >= 1; --i)
        QFile::rename(QStringLiteral("%1.%2").arg(path).arg(i), QStringLiteral("%1.%2").arg(path).arg(i + 1));
    QFile::rename(path, path + QStringLiteral(".1"));
}

} // namespace

QString LogFilePath()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty())
        state = QDir::home().filePath(QStringLiteral(".local/state"));
    return QDir(state).filePath(QStringLiteral("welvarin/welvarin.log"));
}

void SetLogCommand(const QString &command)
{
    CurrentCommand() = command;
}

void LogFailure(const QString &what, const QString &detail)
{
    const QString path = LogFilePath();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return;
    // Statements carry the experts' personal data: the log is for its user only.
    constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
    QFile::setPermissions(folder, kOwnerOnly | QFile::ExeOwner);
    RotateIfFull(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text, kOwnerOnly))
        return;
    const QString command = CurrentCommand().isEmpty() ? QStringLiteral("-") : CurrentCommand();
    const QString entry = QStringLiteral("%1 [%2] %3\n    %4\n")
                              .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs), command, what,
                                   QString(detail).replace(QLatin1Char('\n'), QStringLiteral("\n    ")));
    file.write(entry.toUtf8());
}

QString FailureMessage(const QString &what, const QString &detail)
{
    LogFailure(what, detail);
    return QStringLiteral("%1\n\n详细信息已记入日志文件：%2").arg(what, QDir::toNativeSeparators(LogFilePath()));
}
