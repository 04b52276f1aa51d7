#include "app/MainModule.h"

#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/Profile.h"
#include "data/Database.h"
#include "data/SchemaCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

int gintEdition = 1;
bool gblnShowUnitTree = true;
QString gstrVersion;
int gintListType = 1;
int gintOrderType = 2;
Connection gcnnDatabase;
FrmMain *gfrmMain = nullptr;
QString gstrPhotoPath;
QString gstrUnitCode;
QString gstrUnitName;

namespace {

const QString kDatabaseName = QStringLiteral("Dravik.mdb");

// The read-only files an installation ships: <prefix>/share/welvarin beside <prefix>/bin.
QString InstalledDataFolder()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/welvarin"));
}

// Fixed name rather than AppDataLocation: the application name changes when the splash loads.
QString UserDataFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(QStringLiteral("welvarin"));
}

// Where the shipped read-only files are when the program runs installed: the installed folder, else
// (a portable copy on a folder the user cannot write) the executable's folder.
QString ShippedFolder()
{
    const QString installed = InstalledDataFolder();
    return QFileInfo(installed).isDir() ? installed : QCoreApplication::applicationDirPath();
}

// The photo folder and a copy of the shipped database, unless the user has one. Returns what failed.
QString MakeUserProgramFolder(const QDir &folder)
{
    const bool first = !folder.exists();
    if (!folder.mkpath(QStringLiteral("ExpertPhotos")))
        return QStringLiteral("mkdir %1 failed").arg(folder.filePath(QStringLiteral("ExpertPhotos")));
    // The experts' personal data are for the user only.
    if (first)
        QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString database = folder.filePath(kDatabaseName);
    QFile shipped(QDir(ShippedFolder()).filePath(kDatabaseName));
    if (QFileInfo::exists(database) || !shipped.exists())  // none shipped: the database opening says so
        return QString();
    if (!shipped.copy(database))
        return QStringLiteral("copy %1 -> %2: %3").arg(shipped.fileName(), database, shipped.errorString());
    // The installed file is read-only for the user; the copy must be writable.
    QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner);
    return QString();
}

// SQLite's words for a file that is no longer a whole database (SQLITE_CORRUPT, SQLITE_NOTADB).
bool TellsOfDamage(const QString &detail)
{
    return detail.contains(QLatin1String("database disk image is malformed")) ||
           detail.contains(QLatin1String("file is not a database"));
}

// The program stops when its database cannot be used, so the menu's restore cannot be reached:
// how to put a backup back by hand. The damaged file is kept, so nothing is lost by trying.
QString ManualRestoreAdvice()
{
    const QString folder = QDir::toNativeSeparators(ProgramFolder());
    return QStringLiteral("请用最近的备份进行数据恢复。\n\n程序停止后，这样放回备份：\n"
                          "1. 把文件夹 %1 中的 %2 改名保留（例如改为 %2.损坏）；\n"
                          "2. 把备份的数据库文件（备份时保存的 .mdb 文件）复制到这个文件夹，改名为 %2；\n"
                          "3. 把备份旁“…照片文件”文件夹中的照片复制到 %3 中；\n"
                          "4. 重新启动程序。")
        .arg(folder, kDatabaseName, QDir::toNativeSeparators(ProgramPath(QStringLiteral("ExpertPhotos"))));
}

} // namespace

bool RunsInstalled()
{
    const QString exeFolder = QCoreApplication::applicationDirPath();
    if (!QFileInfo(exeFolder).isWritable())
        return true;
    return !QFileInfo::exists(QDir(exeFolder).filePath(kDatabaseName)) &&
           QFileInfo::exists(QDir(InstalledDataFolder()).filePath(kDatabaseName));
}

QString ProgramFolder()
{
    const QString home = qEnvironmentVariable("WELVARIN_HOME");
    if (!home.isEmpty())
        return QDir::cleanPath(QDir(home).absolutePath());
    return RunsInstalled() ? UserDataFolder() : QCoreApplication::applicationDirPath();
}

QString HelpFolder()
{
    return RunsInstalled() ? ShippedFolder() : ProgramFolder();
}

bool PrepareProgramFolder()
{
    if (!qEnvironmentVariableIsEmpty("WELVARIN_HOME") || !RunsInstalled())
        return true;
    const QDir folder(ProgramFolder());
    const QString failed = MakeUserProgramFolder(folder);
    if (failed.isEmpty())
        return true;
    MsgBox(FailureMessage(QStringLiteral("不能建立程序数据文件夹 %1。").arg(QDir::toNativeSeparators(folder.path())), failed),
           QStringLiteral("建立数据库连接"), MsgIcon::Critical);
    return false;
}

QString ProgramPath(const QString &name)
{
    return QDir(ProgramFolder()).filePath(name);
}

bool OpenDatabase()
{
    const QString path = ProgramPath(kDatabaseName);
    if (!QFileInfo(path).isFile()) {
        MsgBox(QStringLiteral("数据库文件 ") + QStringLiteral("Dravik.mdb") + QStringLiteral(" 不存在或不在应用程序目录下！"),
               QStringLiteral("建立数据库连接"), MsgIcon::Information);
        return false;
    }
    try {
        gcnnDatabase.open(connectionStringFor(path));
    } catch (const DbError &e) {
        const QString file = QDir::toNativeSeparators(path);
        const QString what = TellsOfDamage(e.description())
            ? QStringLiteral("数据库文件 %1 已损坏，程序不能打开它。").arg(file) + ManualRestoreAdvice()
            : QStringLiteral("不能打开数据库文件 %1。").arg(file);
        MsgBox(FailureMessage(what, e.description()), QStringLiteral("建立数据库连接"), MsgIcon::Critical);
        return false;
    }
    try {
        UpgradeDateColumns(gcnnDatabase);
    } catch (const DbError &e) {
        // The program works on as before; only dates that look like numbers keep being stored as numbers.
        LogFailure(QStringLiteral("不能把数据库 %1 的日期列改为文本。").arg(QDir::toNativeSeparators(path)), e.description());
    }
    return true;
}

bool DatabaseIsComplete()
{
    const QString file = QDir::toNativeSeparators(ProgramPath(kDatabaseName));
    QString missing, detail;
    try {
        missing = MissingSchemaPart(gcnnDatabase);
        detail = missing;
    } catch (const DbError &e) {
        missing = QStringLiteral("它的表不能读取");
        detail = e.description();
    }
    if (missing.isEmpty())
        return true;
    MsgBox(FailureMessage(QStringLiteral("程序不能启动：数据库文件 %1 不完整（%2），不是本系统可以使用的数据库。").arg(file, missing) +
                              ManualRestoreAdvice(),
                          detail),
           QStringLiteral("建立数据库连接"), MsgIcon::Critical);
    return false;
}

QString ReadDataVersion()
{
    Recordset rs = gcnnDatabase.openRecordset(QStringLiteral("select VerCod,") + QStringLiteral(" IIf(Ver is null,'',Ver)") +
                                                  QStringLiteral(" as VerVal") + QStringLiteral(" from Version order by VerCod"),
                                              CursorKind::ForwardOnly);
    if (rs.recordCount() <= 0)
        return QString();
    rs.moveFirst();
    return rs.value(QStringLiteral("VerVal")).toString();
}

QString ReadIniValue(const QString &section, const QString &key, const QString &path)
{
    return ReadProfileString(path, section, key).left(255);
}

void ReadListSettings()
{
    gintListType = 1;
    gintOrderType = 2;
    const QString path = ProgramPath(QStringLiteral("PersonList.Ini"));
    if (!QFileInfo(path).isFile())
        return;
    // A value that is missing or other than 1 and 2 keeps the default.
    auto read = [&path](const char *key, int fallback) {
        const int v = ReadIniValue(QStringLiteral("Person"), QLatin1String(key), path).toInt();
        return v == 1 || v == 2 ? v : fallback;
    };
    gintListType = read("ListType", 1);
    gintOrderType = read("OrderType", 2);
}
