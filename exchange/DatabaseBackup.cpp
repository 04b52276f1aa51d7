#include "exchange/DatabaseBackup.h"

#include "app/Log.h"
#include "app/MainModule.h"
#include "app/SharedRoutines.h"
#include "data/Database.h"
#include "data/SchemaCheck.h"
#include "exchange/InterruptedWork.h"
#include "exchange/WriteFailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <sqlite3.h>

#include <cerrno>
#include <memory>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

// What a failed write tells the user: `what` names the file or folder the user knows ("不能写入文件
// X"), `place` is where the write really went, whose folder explains the failure when errno does not.
struct WriteTarget {
    QString what;
    QString place;
};

WriteTarget fileTarget(const QString &path)
{
    return {QStringLiteral("不能写入文件 %1").arg(QDir::toNativeSeparators(path)), path};
}

[[noreturn]] void failWrite(const WriteTarget &target, const QString &detail, int error)
{
    fail(WriteFailureMessage(target.what, target.place, detail, error));
}

// Renames `from` to `to`, replacing a file at `to` in one step.
void renameReplacing(const QString &from, const QString &to, const WriteTarget &target)
{
    const QString failure = RenameReplacing(from, to);
    if (!failure.isEmpty()) {
        const int error = errno;
        failWrite(target, QStringLiteral("%1 -> %2: %3").arg(from, to, failure), error);
    }
}

// An empty file with a fresh name beside `path`, left in place for the caller.
QString reserveFileBeside(const QString &path, const QString &tag, const WriteTarget &target)
{
    QTemporaryFile file(path + QLatin1Char('.') + tag + QStringLiteral("-XXXXXX"));
    if (!file.open()) {
        const int error = errno;
        failWrite(target, file.errorString(), error);
    }
    file.setAutoRemove(false);
    return file.fileName();
}

// The system's error behind a failure of SQLite on `db`: its errno, else what the result code means.
int systemError(sqlite3 *db, int rc)
{
    if (const int error = db ? sqlite3_system_errno(db) : 0; error != 0)
        return error;
    switch (rc & 0xff) {
    case SQLITE_FULL: return ENOSPC;
    case SQLITE_READONLY:
    case SQLITE_PERM: return EACCES;
    default: return 0;
    }
}

// Copies the whole database behind `source` into the existing empty file `path`.
void backupInto(sqlite3 *source, const QString &path, const WriteTarget &target)
{
    sqlite3 *raw = nullptr;
    const int openRc = sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> dest(raw, sqlite3_close);
    if (openRc != SQLITE_OK)
        failWrite(target, QString::fromUtf8(sqlite3_errmsg(raw)), systemError(raw, openRc));
    sqlite3_backup *backup = sqlite3_backup_init(dest.get(), "main", source, "main");
    if (!backup)
        failWrite(target, QString::fromUtf8(sqlite3_errmsg(dest.get())), systemError(dest.get(), sqlite3_errcode(dest.get())));
    const int stepRc = sqlite3_backup_step(backup, -1);
    const int finishRc = sqlite3_backup_finish(backup);
    if (stepRc != SQLITE_DONE || finishRc != SQLITE_OK) {
        const int rc = stepRc != SQLITE_DONE ? stepRc : finishRc;
        failWrite(target, QString::fromUtf8(sqlite3_errstr(rc)), systemError(dest.get(), rc));
    }
}

// A copy of the database behind `source` in a new file beside `besidePath`; its name is returned.
QString stageCopy(sqlite3 *source, const QString &besidePath, const QString &tag, const WriteTarget &target)
{
    const QString staged = reserveFileBeside(besidePath, tag, target);
    try {
        ApplyModeOf(staged, besidePath, false);  // a replaced file keeps its mode, a new one follows the umask
        backupInto(source, staged, target);
    } catch (...) {
        QFile::remove(staged);
        throw;
    }
    return staged;
}

void requireOpen(const Connection &db)
{
    if (!db.isOpen())
        fail(QStringLiteral("数据库没有打开。"));
}

// A backup that cannot be restored: the user learns which file and, where known, what it lacks
// ("缺少表 A24"); what SQLite said goes to the log.
[[noreturn]] void refuseBackup(const QString &path, const QString &reason, const QString &detail)
{
    const QString file = QDir::toNativeSeparators(path);
    const QString what = reason.isEmpty()
        ? QStringLiteral("文件 %1 不是本系统可以恢复的数据库文件，数据没有恢复。").arg(file)
        : QStringLiteral("文件 %1 不是本系统可以恢复的数据库文件：%2。数据没有恢复。").arg(file, reason);
    fail(FailureMessage(what, detail.isEmpty() ? reason : detail));
}

bool samePath(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

// The photos of a folder: its plain files. A symbolic link could lead anywhere (a backup's photo
// folder is the user's to fill), so neither it nor its target is taken; neither are devices or pipes.
QStringList photoFiles(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
}

QString databasePath() { return ProgramPath(QStringLiteral("Dravik.mdb")); }
QString photoPath() { return ProgramPath(QStringLiteral("ExpertPhotos")); }

// A copy of the database behind `source` at `path` (replaced), with the permissions of `model`.
void copyDatabaseTo(sqlite3 *source, const QString &path, const QString &model, const WriteTarget &target)
{
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        const int error = errno;
        failWrite(target, file.errorString(), error);
    }
    file.close();
    ApplyModeOf(path, model, false);
    backupInto(source, path, target);
}

// The restore's working copies in the program folder are named to the user by the folder.
WriteTarget programFolderTarget(const QString &place)
{
    return {QStringLiteral("不能写入程序文件夹 %1").arg(QDir::toNativeSeparators(ProgramFolder())), place};
}

WriteTarget photoFolderTarget(const QString &photos)
{
    return {QStringLiteral("不能写入照片文件夹 %1").arg(QDir::toNativeSeparators(photos)), photos};
}

// The file and folder moves of a restore, under the fixed names of RestorePaths, so that a start
// after a kill can finish or undo them (RecoverInterruptedWork). Everything is prepared first while
// the current files stay untouched; a failure of the swap itself puts the previous files back.
class RestoreSwap {
public:
    RestoreSwap() : m_p(ProgramFolder()) {}
    ~RestoreSwap()
    {
        DeleteFolder(m_p.stagedPhotos);
        QFile::remove(m_p.stagedDatabase);
        if (!m_photosMoved)
            DeleteFolder(m_p.previousPhotos);
        if (!m_dbSwapped)
            QFile::remove(m_p.previousDatabase);
    }

    void prepare(const QString &backupPath)
    {
        RecoverInterruptedWork(ProgramFolder());  // leftovers of an earlier restore are settled first
        Connection backup;
        backup.openFile(backupPath);
        copyDatabaseTo(backup.handle(), m_p.stagedDatabase, m_p.database, programFolderTarget(m_p.stagedDatabase));
        Connection staged;  // a backup made by an earlier version declares its dates DATETIME
        staged.openFile(m_p.stagedDatabase);
        UpgradeDateColumns(staged);
        // What is put in place is checked, not only the file the user chose.
        if (const QString missing = MissingSchemaPart(staged); !missing.isEmpty())
            refuseBackup(backupPath, missing, QString());
        staged.close();
        copyDatabaseTo(gcnnDatabase.handle(), m_p.previousDatabase, m_p.database, programFolderTarget(m_p.previousDatabase));
        const QString backupPhotos = BackupPhotoFolder(backupPath);
        if (IsFolderExist(backupPhotos))
            stagePhotos(backupPhotos);
    }

    void run()
    {
        gcnnDatabase.close();
        try {
            renameReplacing(m_p.stagedDatabase, m_p.database, fileTarget(m_p.database));
            m_dbSwapped = true;
            if (IsFolderExist(m_p.stagedPhotos))
                swapPhotos();
            gcnnDatabase.open(connectionStringFor(m_p.database));
        } catch (...) {
            rollBack();
            throw;
        }
        m_dbSwapped = false;
        m_photosMoved = false;
    }

private:
    void stagePhotos(const QString &backupPhotos)
    {
        if (!QDir().mkpath(m_p.stagedPhotos)) {
            const int error = errno;
            failWrite(programFolderTarget(m_p.stagedPhotos), QStringLiteral("mkpath %1").arg(m_p.stagedPhotos), error);
        }
        if (IsFolderExist(m_p.photos))  // a file in its place has no mode a folder could take
            ApplyModeOf(m_p.stagedPhotos, m_p.photos, true);
        CopyFolderFiles(m_p.photos, m_p.stagedPhotos, m_p.photos);
        CopyFolderFiles(backupPhotos, m_p.stagedPhotos, m_p.photos);
    }

    void swapPhotos()
    {
        if (IsFolderExist(m_p.photos)) {
            renameReplacing(m_p.photos, m_p.previousPhotos, photoFolderTarget(m_p.photos));
            m_photosMoved = true;
        }
        renameReplacing(m_p.stagedPhotos, m_p.photos, photoFolderTarget(m_p.photos));
        m_photosSwapped = true;
    }

    // Puts the previous files back and reopens the program's connection on them.
    void rollBack()
    {
        gcnnDatabase.close();
        DeleteFolder(m_p.stagedPhotos);  // a start after a kill here must not finish the swap
        if (m_photosSwapped)
            DeleteFolder(m_p.photos);
        if (m_photosMoved) {
            renameReplacing(m_p.previousPhotos, m_p.photos, photoFolderTarget(m_p.photos));
            m_photosMoved = false;
        }
        if (m_dbSwapped) {
            renameReplacing(m_p.previousDatabase, m_p.database, fileTarget(m_p.database));
            m_dbSwapped = false;
        }
        gcnnDatabase.open(connectionStringFor(m_p.database));
    }

    RestorePaths m_p;
    bool m_dbSwapped = false;
    bool m_photosMoved = false;
    bool m_photosSwapped = false;
};

// What an earlier backup to the same place left when it was killed: its unfinished copies.
void removeStaleParts(const QString &path, const QString &photos)
{
    const QDir dir(QFileInfo(path).path());
    const QString file = QFileInfo(path).fileName();
    const QString folder = QFileInfo(photos).fileName();
    for (const QString &name : dir.entryList({file + QStringLiteral(".part-*"), folder + QStringLiteral(".part-*")},
                                             QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString stale = dir.filePath(name);
        if (QFileInfo(stale).isDir())
            DeleteFolder(stale);
        else
            QFile::remove(stale);
    }
}

} // namespace

QString BackupPhotoFolder(const QString &backupPath)
{
    const QFileInfo file(backupPath);
    return QDir(file.path()).filePath(file.fileName().chopped(qMin(4, int(file.fileName().size()))) +
                                      QStringLiteral("照片文件"));
}

void CopyLiveDatabase(Connection &source, const QString &target, const QString &failureText)
{
    requireOpen(source);
    if (samePath(source.path(), target))
        fail(QStringLiteral("不能把数据库备份到它自己的文件 %1 上。").arg(QDir::toNativeSeparators(target)));
    const WriteTarget shown = failureText.isEmpty() ? fileTarget(target) : WriteTarget{failureText, target};
    const QString staged = stageCopy(source.handle(), target, QStringLiteral("part"), shown);
    try {
        renameReplacing(staged, target, shown);
    } catch (...) {
        QFile::remove(staged);
        throw;
    }
}

QStringList ClashingFiles(const QString &from, const QString &to)
{
    QStringList clashes;
    const QDir target(to);
    for (const QString &name : photoFiles(from))
        if (target.exists(name))
            clashes << name;
    return clashes;
}

void CopyFileReplacing(const QString &source, const QString &dest, const QString &shownFolder)
{
    const QString shownDest = QDir(shownFolder).filePath(QFileInfo(dest).fileName());
    const QFileInfo existing(dest);
    if ((existing.exists() || existing.isSymLink()) && !QFile::remove(dest)) {
        const int error = errno;
        failWrite({QStringLiteral("不能替换文件 %1").arg(QDir::toNativeSeparators(shownDest)), dest},
                  QStringLiteral("remove %1").arg(dest), error);
    }
    QFile file(source);
    if (file.copy(dest))
        return;
    if (!QFileInfo(source).isReadable())
        fail(FailureMessage(QStringLiteral("不能读取文件 %1。").arg(QDir::toNativeSeparators(source)), file.errorString()));
    // QFile::copy runs several calls: errno no longer tells which failed, the target folder does.
    failWrite({QStringLiteral("不能把文件 %1 复制到文件夹 %2")
                   .arg(QDir::toNativeSeparators(source), QDir::toNativeSeparators(shownFolder)),
               dest},
              QStringLiteral("%1 -> %2: %3").arg(source, dest, file.errorString()), 0);
}

void CopyFolderFiles(const QString &from, const QString &to, const QString &shownTo)
{
    const QString shown = shownTo.isEmpty() ? to : shownTo;
    if (!QDir().mkpath(to)) {
        const int error = errno;
        failWrite({QStringLiteral("不能建立文件夹 %1").arg(QDir::toNativeSeparators(shown)), to},
                  QStringLiteral("mkpath %1").arg(to), error);
    }
    const QDir source(from);
    const QDir target(to);
    for (const QString &name : photoFiles(from))
        CopyFileReplacing(source.filePath(name), target.filePath(name), shown);
}

void WriteBackup(const QString &path, bool replace)
{
    requireOpen(gcnnDatabase);
    if (samePath(gcnnDatabase.path(), path))
        fail(QStringLiteral("不能把数据库备份到它自己的文件 %1 上。").arg(QDir::toNativeSeparators(path)));
    const QString problem = QuickCheckProblem(gcnnDatabase);
    if (!problem.isEmpty())
        fail(FailureMessage(QStringLiteral("数据库文件 %1 已损坏（完整性检查没有通过），不能备份。请用最近的备份进行数据恢复。")
                                .arg(QDir::toNativeSeparators(gcnnDatabase.path())),
                            problem));
    const QString photos = BackupPhotoFolder(path);
    if (QFileInfo::exists(photos) && !IsFolderExist(photos))
        fail(QStringLiteral("备份的照片要存入文件夹 %1，但那里已有一个同名的文件，数据没有备份。请另选备份文件的名称。")
                 .arg(QDir::toNativeSeparators(photos)));
    if (!replace) {
        const QStringList clashes = ClashingFiles(photoPath(), photos);
        if (!clashes.isEmpty())
            fail(QStringLiteral("文件夹 %1 中已有照片文件 %2。").arg(QDir::toNativeSeparators(photos), clashes.first()));
    }
    removeStaleParts(path, photos);
    // Both parts are written completely under temporary names before the previous backup is touched.
    const WriteTarget photoTarget = photoFolderTarget(photos);
    QTemporaryDir stagedPhotos(photos + QStringLiteral(".part-XXXXXX"));
    if (!stagedPhotos.isValid()) {
        const int error = errno;
        failWrite(photoTarget, stagedPhotos.errorString(), error);
    }
    ApplyModeOf(stagedPhotos.path(), photos, true);
    CopyFolderFiles(photos, stagedPhotos.path(), photos);  // a backup into an existing photo folder merges with it
    CopyFolderFiles(photoPath(), stagedPhotos.path(), photos);
    const QString stagedDb = stageCopy(gcnnDatabase.handle(), path, QStringLiteral("part"), fileTarget(path));
    const std::unique_ptr<const QString, void (*)(const QString *)> removeStagedDb(
        &stagedDb, [](const QString *p) { QFile::remove(*p); });
    const QString previousPhotos = stagedPhotos.path() + QStringLiteral("-previous");
    if (IsFolderExist(photos))
        renameReplacing(photos, previousPhotos, photoTarget);
    try {
        renameReplacing(stagedPhotos.path(), photos, photoTarget);
    } catch (...) {
        if (IsFolderExist(previousPhotos))
            renameReplacing(previousPhotos, photos, photoTarget);
        throw;
    }
    stagedPhotos.setAutoRemove(false);
    renameReplacing(stagedDb, path, fileTarget(path));
    DeleteFolder(previousPhotos);
}

bool ReadBackupEdition(const QString &path)
{
    QString reason, detail;
    try {
        Connection backup;
        backup.openFile(path);
        detail = QuickCheckProblem(backup);
        reason = detail.isEmpty() ? MissingSchemaPart(backup) : QStringLiteral("文件已损坏（完整性检查没有通过）");
        if (reason.isEmpty())
            return !backup.openRecordset(QStringLiteral("select * from B01"), CursorKind::ForwardOnly).eof();
    } catch (const DbError &e) {
        detail = e.description();
    }
    refuseBackup(path, reason, detail);
}

void RestoreBackup(const QString &backupPath)
{
    requireOpen(gcnnDatabase);
    if (samePath(backupPath, databasePath()))
        fail(QStringLiteral("所选文件就是当前的数据库文件。"));
    RestoreSwap swap;
    swap.prepare(backupPath);
    swap.run();
}
