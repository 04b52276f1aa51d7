#include "exchange/WriteFailure.h"

#include "app/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Why nothing can be written at `place`, told by the file system as it is now: a missing folder, a
// file where a folder belongs, no permission, a read-only or full disk; 0 when none of these holds.
int examine(const QString &place)
{
    const QString folder = QFileInfo(place).absolutePath();
    // The nearest part of the path that exists tells whether a folder is missing or is a file.
    QString existing = folder;
    while (!QFileInfo::exists(existing) && !QFileInfo(existing).isRoot() && !existing.isEmpty())
        existing = QFileInfo(existing).absolutePath();
    if (!QFileInfo(existing).isDir())
        return ENOTDIR;
    if (existing != folder)
        return ENOENT;
    const QByteArray nativePlace = QFile::encodeName(place);
    if (QFileInfo::exists(place) && ::access(nativePlace.constData(), W_OK) != 0)
        return errno;
    const QByteArray native = QFile::encodeName(folder);
    if (::access(native.constData(), W_OK | X_OK) != 0)
        return errno;
    struct statvfs fs{};
    if (::statvfs(native.constData(), &fs) == 0) {
        if (fs.f_flag & ST_RDONLY)
            return EROFS;
        if (fs.f_bavail == 0)
            return ENOSPC;
    }
    return 0;
}

// Numbers the file system's state decides: when it shows none of them, an errno saying so is stale.
// ENOTDIR stays: it may be about `place` itself, a file where a folder was to go.
bool isAboutThePlace(int error)
{
    return error == EACCES || error == EPERM || error == EROFS || error == ENOENT;
}

// Numbers no other call leaves behind by chance, and that the file system no longer shows.
bool isBeyondThePlace(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EISDIR || error == ENAMETOOLONG;
}

} // namespace

QString WriteFailureReason(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
        return QStringLiteral("没有写入权限");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘空间不足");
    case ENOENT:
        return QStringLiteral("所在的文件夹不存在");
    case ENOTDIR:
        return QStringLiteral("路径中有一部分不是文件夹，而是文件");
    case ENAMETOOLONG:
        return QStringLiteral("文件名太长");
    case EISDIR:
        return QStringLiteral("那里已有一个同名的文件夹");
    default:
        return QString();
    }
}

QString WriteFailureMessage(const QString &what, const QString &place, const QString &detail, int error)
{
    // errno is unreliable after Qt's calls (a later call may have set it anew): what the file system
    // shows now decides, unless errno tells what it cannot show (a disk that was full, a folder in the way).
    if (!isBeyondThePlace(error)) {
        if (const int found = examine(place); found != 0)
            error = found;
        else if (isAboutThePlace(error))
            error = 0;
    }
    const QString reason = WriteFailureReason(error);
    const QString sentence = reason.isEmpty()
        ? QStringLiteral("%1。请确认所在的文件夹存在并且可以写入，磁盘也有足够的空间。").arg(what)
        : QStringLiteral("%1：%2。").arg(what, reason);
    QString logged = detail;
    if (error != 0) {
        const QString system = QString::fromLocal8Bit(std::strerror(error));
        logged += detail.contains(system) ? QStringLiteral(" (errno %1)").arg(error)
                                          : QStringLiteral(" (errno %1: %2)").arg(error).arg(system);
    }
    return FailureMessage(sentence, logged);
}
