#include "app/MainModule.h"

#include "app/MessageBox.h"
#include "app/Profile.h"
#include "data/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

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

QString ProgramFolder()
{
    const QString home = qEnvironmentVariable("WELVARIN_HOME");
    if (!home.isEmpty())
        return QDir::cleanPath(QDir(home).absolutePath());
    return QCoreApplication::applicationDirPath();
}

QString ProgramPath(const QString &name)
{
    return QDir(ProgramFolder()).filePath(name);
}

bool OpenDatabase()
{
    const QString path = ProgramPath(QStringLiteral("Dravik.mdb"));
    if (!QFileInfo(path).isFile()) {
        MsgBox(QStringLiteral("数据库文件 ") + QStringLiteral("Dravik.mdb") + QStringLiteral(" 不存在或不在应用程序目录下！"),
               QStringLiteral("建立数据库连接"), MsgIcon::Information);
        return false;
    }
    try {
        gcnnDatabase.open(connectionStringFor(path));
    } catch (const DbError &e) {
        MsgBox(e.description(), QStringLiteral("建立数据库连接"), MsgIcon::Critical);
        return false;
    }
    return true;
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
