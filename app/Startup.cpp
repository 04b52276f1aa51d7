// The entry routine: one copy per installation, the database, the globals, the splash, the main window.
#include "app/FrmMain.h"
#include "app/FrmSplash.h"
#include "app/Log.h"
#include "app/MainModule.h"
#include "app/MessageBox.h"
#include "data/Database.h"
#include "exchange/InterruptedWork.h"
#include "printing/ReportRender.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFont>
#include <QLockFile>
#include <QScopeGuard>
#include <QStandardPaths>

namespace {

void InstallFontSubstitutions()
{
    InstallReportFontSubstitutions();
}

// One lock per installation: its name comes from the program folder.
QString InstanceLockPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    const QByteArray hash = QCryptographicHash::hash(QDir(ProgramFolder()).canonicalPath().toUtf8(),
                                                     QCryptographicHash::Sha1).toHex().left(16);
    return QDir(dir).filePath(QStringLiteral("welvarin-%1.lock").arg(QString::fromLatin1(hash)));
}

// Tells the clerk why the program cannot start; the technical detail goes to the log.
void StartupFailed(const QString &cause, const QString &detail)
{
    MsgBox(FailureMessage(QStringLiteral("程序不能启动：%1。").arg(cause), detail), QStringLiteral("启动"),
           MsgIcon::Critical);
}

int RunProgram();

} // namespace

int Main()
{
    // The last resort: nothing that goes wrong while starting may end the program without a word.
    try {
        return RunProgram();
    } catch (const DbError &e) {
        StartupFailed(DatabaseFailureCause(e.description()), e.description());
    } catch (const std::exception &e) {
        StartupFailed(QStringLiteral("发生了意外错误"), QString::fromUtf8(e.what()));
    } catch (...) {
        StartupFailed(QStringLiteral("发生了意外错误"), QStringLiteral("unknown exception"));
    }
    gfrmMain = nullptr;
    return 1;
}

namespace {

int RunProgram()
{
    InstallFontSubstitutions();
    QApplication::setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 10));

    SetLogCommand(QStringLiteral("启动"));
    if (!PrepareProgramFolder())
        return 1;
    QLockFile lock(InstanceLockPath());
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0)) {
        MsgBox(QStringLiteral("程序已经在本机运行！"), QStringLiteral("重要提示"), MsgIcon::Information);
        return 0;
    }
    CheckFilesAtStart(ProgramFolder());
    if (!OpenDatabase())
        return 0;
    if (!DatabaseIsComplete())
        return 1;
    try {
        ReadDataVersion();
    } catch (const DbError &e) {
        MsgBox(FailureMessage(QStringLiteral("数据库 %1 不能使用。").arg(QDir::toNativeSeparators(ProgramPath(QStringLiteral("Dravik.mdb")))),
                              e.description()),
               QStringLiteral("建立数据库连接"), MsgIcon::Critical);
        return 1;
    }
    gintEdition = 1;
    gblnShowUnitTree = true;
    gstrVersion = QStringLiteral("单位版");
    ReadListSettings();

    auto splash = std::make_unique<FrmSplash>();
    splash->show();
    splash->repaint();
    QApplication::processEvents();

    FrmMain main;
    gfrmMain = &main;
    const auto forget = qScopeGuard([] { gfrmMain = nullptr; });
    main.loadWindow();  // a failure unwinds to Main(), which tells the clerk after the windows are gone
    main.showMaximized();
    splash.reset();
    SetLogCommand(QString());
    return QApplication::exec();
}

} // namespace
