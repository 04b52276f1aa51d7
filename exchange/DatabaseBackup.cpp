#include "exchange/DatabaseBackup.h"

#include "app/Log.h"
#include "app/MainModule.h"
#include "app/SharedRoutines.h"
#include "data/Database.h"
#include "data/SchemaCheck.h"
#include "exchange/InterruptedWork.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <sqlite3.h>

#include <memory>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

// Renames `from` to `to`, replacing a file at `to` in one step.
void renameReplacing(const QString &from, const QString &to)
{
    const QString failure = RenameReplacing(from, to);
    if (!failure.isEmpty())
        fail(FailureMessage(QStringLiteral("不能把 %1 改名为 %2。").arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to)),
                            failure));
}

// An empty file with a fresh name beside `path`, left in place for the caller.
QString reserveFileBeside(const QString &path, const QString &tag)
{
    QTemporaryFile file(path + QLatin1Char('.') + tag + QStringLiteral("-XXXXXX"));
    if (!file.open())
        fail(FailureMessage(QStringLiteral("不能建立文件 %1。").arg(QDir::toNativeSeparators(file.fileTemplate())),
                            file.errorString()));
    file.setAutoRemove(false);
    return file.fileName();
}

// Copies the whole database behind `source` into the existing empty file `target`.
void backupInto(sqlite3 *source, const QString &target)
{
    sqlite3 *raw = nullptr;
    const int openRc = sqlite3_open_v2(target.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> dest(raw, sqlite3_close);
    const QString what = QStringLiteral("不能把数据库复制到文件 %1。").arg(QDir::toNativeSeparators(target));
    if (openRc != SQLITE_OK)
        fail(FailureMessage(what, QString::fromUtf8(sqlite3_errmsg(raw))));
    sqlite3_backup *backup = sqlite3_backup_init(dest.get(), "main", source, "main");
    if (!backup)
        fail(FailureMessage(what, QString::fromUtf8(sqlite3_errmsg(dest.get()))));
    const int stepRc = sqlite3_backup_step(backup, -1);
    const int finishRc = sqlite3_backup_finish(backup);
    if (stepRc != SQLITE_DONE || finishRc != SQLITE_OK)
        fail(FailureMessage(what, QString::fromUtf8(sqlite3_errstr(stepRc != SQLITE_DONE ? stepRc : finishRc))));
}

// A copy of the database behind `source` in a new file beside `besidePath`; its name is returned.
QString stageCopy(sqlite3 *source, const QString &besidePath, const QString &tag)
{
    const QString staged = reserveFileBeside(besidePath, tag);
    try {
        ApplyModeOf(staged, besidePath, false);  // a replaced file keeps its mode, a new one follows the umask
        backupInto(source, staged);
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

// A copy of the database behind `source` at `target` (replaced), with the permissions of `model`.
void copyDatabaseTo(sqlite3 *source, const QString &target, const QString &model)
{
    QFile::remove(target);
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        fail(FailureMessage(QStringLiteral("不能建立文件 %1。").arg(QDir::toNativeSeparators(target)), file.errorString()));
    file.close();
    ApplyModeOf(target, model, false);
    backupInto(source, target);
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
        copyDatabaseTo(backup.handle(), m_p.stagedDatabase, m_p.database);
        Connection staged;  // a backup made by an earlier version declares its dates DATETIME
        staged.openFile(m_p.stagedDatabase);
        UpgradeDateColumns(staged);
        // What is put in place is checked, not only the file the user chose.
        if (const QString missing = MissingSchemaPart(staged); !missing.isEmpty())
            refuseBackup(backupPath, missing, QString());
        staged.close();
        copyDatabaseTo(gcnnDatabase.handle(), m_p.previousDatabase, m_p.database);
        const QString backupPhotos = BackupPhotoFolder(backupPath);
        if (IsFolderExist(backupPhotos))
            stagePhotos(backupPhotos);
    }

    void run()
    {
        gcnnDatabase.close();
        try {
            renameReplacing(m_p.stagedDatabase, m_p.database);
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
        if (!QDir().mkpath(m_p.stagedPhotos))
            fail(QStringLiteral("不能建立文件夹 %1。").arg(QDir::toNativeSeparators(m_p.stagedPhotos)));
        ApplyModeOf(m_p.stagedPhotos, m_p.photos, true);
        CopyFolderFiles(m_p.photos, m_p.stagedPhotos);
        CopyFolderFiles(backupPhotos, m_p.stagedPhotos);
    }

    void swapPhotos()
    {
        if (IsFolderExist(m_p.photos)) {
            renameReplacing(m_p.photos, m_p.previousPhotos);
            m_photosMoved = true;
        }
        renameReplacing(m_p.stagedPhotos, m_p.photos);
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
            renameReplacing(m_p.previousPhotos, m_p.photos);
            m_photosMoved = false;
        }
        if (m_dbSwapped) {
            renameReplacing(m_p.previousDatabase, m_p.database);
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

void CopyLiveDatabase(Connection &source, const QString &target)
{
    requireOpen(source);
    if (samePath(source.path(), target))
        fail(QStringLiteral("不能把数据库备份到它自己的文件 %1 上。").arg(QDir::toNativeSeparators(target)));
    const QString staged = stageCopy(source.handle(), target, QStringLiteral("part"));
    try {
        renameReplacing(staged, target);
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

void CopyFolderFiles(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        fail(QStringLiteral("不能建立文件夹 %1。").arg(QDir::toNativeSeparators(to)));
    const QDir source(from);
    const QDir target(to);
    for (const QString &name : photoFiles(from)) {
        const QFileInfo dest(target.filePath(name));
        if ((dest.exists() || dest.isSymLink()) && !QFile::remove(dest.filePath()))
            fail(QStringLiteral("不能替换文件 %1。").arg(QDir::toNativeSeparators(dest.filePath())));
        QFile file(source.filePath(name));
        if (!file.copy(dest.filePath()))
            fail(FailureMessage(QStringLiteral("不能复制文件 %1 到 %2。")
                                    .arg(QDir::toNativeSeparators(file.fileName()), QDir::toNativeSeparators(dest.filePath())),
                                file.errorString()));
    }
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
    QTemporaryDir stagedPhotos(photos + QStringLiteral(".part-XXXXXX"));
    if (!stagedPhotos.isValid())
        fail(QStringLiteral("不能建立文件夹 %1：%2").arg(QDir::toNativeSeparators(stagedPhotos.path()), stagedPhotos.errorString()));
    ApplyModeOf(stagedPhotos.path(), photos, true);
    CopyFolderFiles(photos, stagedPhotos.path());  // a backup into an existing photo folder merges with it
    CopyFolderFiles(photoPath(), stagedPhotos.path());
    const QString stagedDb = stageCopy(gcnnDatabase.handle(), path, QStringLiteral("part"));
    const std::unique_ptr<const QString, void (*)(const QString *)> removeStagedDb(
        &stagedDb, [](const QString *p) { QFile::remove(*p); });
    const QString previousPhotos = stagedPhotos.path() + QStringLiteral("-previous");
    if (IsFolderExist(photos))
        renameReplacing(photos, previousPhotos);
    try {
        renameReplacing(stagedPhotos.path(), photos);
    } catch (...) {
        if (IsFolderExist(previousPhotos))
            renameReplacing(previousPhotos, photos);
        throw;
    }
    stagedPhotos.setAutoRemove(false);
    renameReplacing(stagedDb, path);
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
