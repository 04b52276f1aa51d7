#include "exchange/InterruptedWork.h"

#include "app/Log.h"
#include "app/MainModule.h"
#include "app/MessageBox.h"
#include "app/SharedRoutines.h"
#include "data/Database.h"
#include "exchange/ModPersonDataEmpOrImp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUuid>

#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>

namespace {

const QString kStagingPrefix = QStringLiteral(".import-");
const QString kTokenFile = QStringLiteral(".token");
const char kMarkTable[] = "S_PhotoStaging";

std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Renames, replacing a file at `to`; false on failure (the reason goes to the log).
bool renameOver(const QString &from, const QString &to)
{
    const QString failure = RenameReplacing(from, to);
    if (!failure.isEmpty())
        LogFailure(QStringLiteral("不能把 %1 改名为 %2").arg(from, to), failure);
    return failure.isEmpty();
}

bool exists(const QString &path)
{
    return QFileInfo::exists(path);
}

void removeAll(const QString &path)
{
    std::error_code error;
    std::filesystem::remove_all(fsPath(path), error);
}

// Moves every file of `from` into `to`, replacing files of the same name; false when one could not.
bool moveFiles(const QString &from, const QString &to)
{
    bool moved = true;
    for (const QString &name : QDir(from).entryList(QDir::Files | QDir::Hidden)) {
        if (name == kTokenFile)
            continue;
        moved = renameOver(QDir(from).filePath(name), QDir(to).filePath(name)) && moved;
    }
    return moved;
}

QString readToken(const QString &folder)
{
    QFile file(QDir(folder).filePath(kTokenFile));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

// Whether the database records the staging with this token, that is whether its import was committed.
bool databaseRecords(const QString &databasePath, const QString &token)
{
    if (token.isEmpty() || !exists(databasePath))
        return false;
    sqlite3 *db = nullptr;
    bool recorded = false;
    if (sqlite3_open_v2(QFile::encodeName(databasePath).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        const QByteArray sql = QByteArray("select 1 from ") + kMarkTable + " where Token = ?";
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK) {
            const QByteArray utf8 = token.toUtf8();
            sqlite3_bind_text(st, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            recorded = sqlite3_step(st) == SQLITE_ROW;
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return recorded;
}

// A restore interrupted before its database was swapped is undone; one interrupted after it is
// finished, so database and photos always come from the same side.
void recoverRestore(const RestorePaths &p)
{
    if (exists(p.stagedDatabase)) {
        removeAll(p.stagedPhotos);
        QFile::remove(p.stagedDatabase);
    } else if (exists(p.stagedPhotos)) {
        if (exists(p.photos) && !renameOver(p.photos, p.previousPhotos))
            return;  // nothing changed yet: the next start tries again
        if (!renameOver(p.stagedPhotos, p.photos))
            return;
    }
    if (exists(p.previousPhotos) && !exists(p.photos))
        renameOver(p.previousPhotos, p.photos);
    removeAll(p.previousPhotos);
    QFile::remove(p.previousDatabase);
    // A copy cut short leaves SQLite's journal of the copy beside it.
    QFile::remove(p.stagedDatabase + QStringLiteral("-journal"));
    QFile::remove(p.previousDatabase + QStringLiteral("-journal"));
}

void recoverImportPhotos(const QString &programFolder, const QString &databasePath, const QString &photoFolder)
{
    const QString pattern = QFileInfo(photoFolder).fileName() + kStagingPrefix + QLatin1Char('*');
    const QDir dir(programFolder);
    for (const QString &name : dir.entryList({pattern}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString staging = dir.filePath(name);
        if (databaseRecords(databasePath, readToken(staging)) && (!QDir().mkpath(photoFolder) || !moveFiles(staging, photoFolder)))
            continue;  // committed, but the photos could not be moved yet: kept for the next start
        removeAll(staging);
    }
}

} // namespace

void ApplyUmaskMode(const QString &path, bool folder)
{
    const mode_t mode = (folder ? 0777 : 0666) & ~currentUmask();
    ::chmod(QFile::encodeName(path).constData(), mode);
}

void ApplyModeOf(const QString &path, const QString &model, bool folder)
{
    struct stat info;
    if (::stat(QFile::encodeName(model).constData(), &info) == 0)
        ::chmod(QFile::encodeName(path).constData(), info.st_mode & 07777);
    else
        ApplyUmaskMode(path, folder);
}

RestorePaths::RestorePaths(const QString &programFolder)
{
    const QDir dir(programFolder);
    database = dir.filePath(QStringLiteral("Dravik.mdb"));
    stagedDatabase = database + QStringLiteral(".restore-new");
    previousDatabase = database + QStringLiteral(".restore-old");
    photos = dir.filePath(QStringLiteral("ExpertPhotos"));
    stagedPhotos = photos + QStringLiteral(".restore-new");
    previousPhotos = photos + QStringLiteral(".restore-old");
}

PhotoStaging::PhotoStaging(const QString &photoFolder) : m_photoFolder(photoFolder) {}

PhotoStaging::~PhotoStaging()
{
    if (!m_folder.isEmpty())
        removeAll(m_folder);
}

void PhotoStaging::stage(const QString &packageFolder, const Collection &persons)
{
    // A person's photo is found without regard to case, as the database compares identifiers
    // (S-0001.JPG is the photo of s-0001), and is named after the identifier as stored.
    QHash<QString, QString> packagePhotos;
    for (const QString &name : QDir(packageFolder).entryList(QDir::Files | QDir::Hidden))
        packagePhotos.insert(NoCaseKey(name), name);
    QList<std::pair<QString, QString>> photos;  // the package's file, the name in the photo folder
    for (const QString &id : persons) {
        // The identifiers come from the package: one that is no bare name could reach outside the folders.
        if (id.isEmpty() || id.contains(QLatin1Char('/')) || id.contains(QLatin1Char('\\')))
            continue;
        const QString jpg = packagePhotos.value(NoCaseKey(id + QStringLiteral(".jpg")));
        const QString jpeg = packagePhotos.value(NoCaseKey(id + QStringLiteral(".jpeg")));
        if (!jpg.isEmpty() && !jpeg.isEmpty())
            throw DbError(QStringLiteral("数据包中人员 %1 有两张照片 %2 和 %3，不能确定该用哪一张，导入没有进行。").arg(id, jpg, jpeg));
        if (!jpg.isEmpty() || !jpeg.isEmpty())
            photos.append({jpg.isEmpty() ? jpeg : jpg, id + QStringLiteral(".jpg")});
    }
    if (photos.isEmpty() && !IsFolderExist(m_photoFolder))
        return;  // nothing to take over
    // A photo of the package is never dropped: a missing photo folder is made.
    if (!QDir().mkpath(m_photoFolder))
        throw DbError(QStringLiteral("不能建立照片文件夹 %1，导入没有进行。").arg(QDir::toNativeSeparators(m_photoFolder)));
    QTemporaryDir folder(m_photoFolder + kStagingPrefix + QStringLiteral("XXXXXX"));
    if (!folder.isValid())
        throw DbError(FailureMessage(QStringLiteral("不能在 %1 旁建立照片的临时文件夹。").arg(QDir::toNativeSeparators(m_photoFolder)),
                                     folder.errorString()));
    folder.setAutoRemove(false);
    m_folder = folder.path();
    m_token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSaveFile token(QDir(m_folder).filePath(kTokenFile));
    if (!token.open(QIODevice::WriteOnly) || token.write(m_token.toUtf8()) < 0 || !token.commit())
        throw DbError(FailureMessage(QStringLiteral("不能写入照片的临时文件夹 %1。").arg(QDir::toNativeSeparators(m_folder)),
                                     token.errorString()));
    for (const auto &[name, stored] : std::as_const(photos)) {
        const QString source = QDir(packageFolder).filePath(name);
        const QString copy = QDir(m_folder).filePath(stored);
        if (!QFile::copy(source, copy))
            throw DbError(FailureMessage(QStringLiteral("不能复制照片 %1（磁盘可能已满），导入没有进行。").arg(QDir::toNativeSeparators(source)),
                                         QStringLiteral("copy to %1").arg(copy)));
        ApplyModeOf(copy, QDir(m_photoFolder).filePath(stored), false);
    }
}

void PhotoStaging::recordIn(Connection &db) const
{
    if (m_folder.isEmpty())
        return;
    sqlite3 *h = db.handle();
    const QByteArray create = QByteArray("CREATE TABLE IF NOT EXISTS ") + kMarkTable + " (Token VARCHAR(40))";
    db.check(sqlite3_exec(h, create.constData(), nullptr, nullptr, nullptr), QString::fromUtf8(create));
    db.execute(QStringLiteral("delete from %1").arg(QLatin1String(kMarkTable)));
    db.execute(QStringLiteral("insert into %1 (Token) values ('%2')").arg(QLatin1String(kMarkTable), m_token));
}

bool PhotoStaging::moveIn()
{
    if (m_folder.isEmpty())
        return true;
    if (!moveFiles(m_folder, m_photoFolder)) {
        MsgBox(QStringLiteral("人员信息已导入，但照片没能全部移入照片文件夹 %1。程序下次启动时会再次移入，详情见日志文件 %2。")
                   .arg(QDir::toNativeSeparators(m_photoFolder), QDir::toNativeSeparators(LogFilePath())),
               QStringLiteral("人员照片导入"), MsgIcon::Warning);
        m_folder.clear();  // kept for the next start
        return false;
    }
    removeAll(m_folder);
    m_folder.clear();
    return true;
}

void RecoverInterruptedWork(const QString &programFolder)
{
    const RestorePaths paths(programFolder);
    recoverRestore(paths);
    recoverImportPhotos(programFolder, paths.database, paths.photos);
    // The export's assembly folder and the distribution's private working copies of a killed run.
    const QDir dir(programFolder);
    removeAll(dir.filePath(QStringLiteral("outTemp")));
    for (const QString &name : dir.entryList({QStringLiteral(".*下发文件.mdb-*")}, QDir::Files | QDir::Hidden))
        QFile::remove(dir.filePath(name));
}

namespace {

// A transaction killed before it changed the file leaves a journal that SQLite ignores (a hot one
// is rolled back by the first read); a write of an unchanged value lets SQLite itself replace and
// delete it, under its own locks.
void removeColdJournal(Connection &db)
{
    if (!QFileInfo::exists(db.path() + QStringLiteral("-journal")))
        return;
    const Recordset version = db.execute(QStringLiteral("PRAGMA user_version"));
    const qlonglong value = version.eof() ? 0 : version.value(0).toLongLong();
    sqlite3_exec(db.handle(), QByteArray("PRAGMA user_version = " + QByteArray::number(value)).constData(), nullptr,
                 nullptr, nullptr);
}

QString damagedMessage(const QString &path)
{
    return QStringLiteral("数据库文件 %1 已损坏（完整性检查没有通过）。请用最近的备份进行数据恢复。")
        .arg(QDir::toNativeSeparators(path));
}

} // namespace

void CheckFilesAtStart(const QString &programFolder)
{
    RecoverInterruptedWork(programFolder);
    // What an import wizard had unpacked when the program was killed: persons' data no one needs.
    RemoveWorkingFolder(QDir(programFolder).filePath(QStringLiteral("inputTemp")));
    const QString path = RestorePaths(programFolder).database;
    if (!QFileInfo(path).isFile())
        return;  // the opening reports a missing file
    Connection db;
    QString problem;
    try {
        db.openFile(path);
        problem = QuickCheckProblem(db);
        if (problem.isEmpty())
            removeColdJournal(db);
    } catch (const DbError &) {
        return;  // the opening reports an unreadable file
    }
    if (!problem.isEmpty())
        MsgBox(FailureMessage(damagedMessage(path), problem), QStringLiteral("建立数据库连接"), MsgIcon::Warning);
}

bool RequireIntactDatabase(const QString &title)
{
    const QString problem = QuickCheckProblem(gcnnDatabase);
    if (problem.isEmpty())
        return true;
    MsgBox(FailureMessage(damagedMessage(gcnnDatabase.path()), problem), title, MsgIcon::Critical);
    return false;
}
