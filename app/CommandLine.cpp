#include "app/CommandLine.h"

#include "app/Log.h"
#include "app/MainModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include <cstring>

namespace {

bool Asked(int argc, char **argv, const char *shortName, const char *longName)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], shortName) == 0 || std::strcmp(argv[i], longName) == 0)
            return true;
    return false;
}

QString VersionText()
{
    return QStringLiteral("welvarin %1 (%2)\n").arg(QStringLiteral(WELVARIN_VERSION), QLatin1String(kProductName));
}

// Needs the application object: the program folder depends on where the executable lies.
QString HelpText()
{
    return VersionText() +
           QStringLiteral("专家信息采集、维护、打印和上报程序。\n\n"
                          "用法：welvarin [选项]\n\n"
                          "选项：\n"
                          "  -h, --help     显示本帮助后退出\n"
                          "  -v, --version  显示版本后退出\n\n"
                          "环境变量：\n"
                          "  WELVARIN_HOME  程序文件夹（数据库 Dravik.mdb、照片文件夹 ExpertPhotos、PersonList.Ini）\n\n"
                          "程序文件夹：%1\n"
                          "帮助页：    %2\n"
                          "日志文件：  %3\n")
               .arg(QDir::toNativeSeparators(ProgramFolder()), QDir::toNativeSeparators(HelpFolder()),
                    QDir::toNativeSeparators(LogFilePath()));
}

} // namespace

std::optional<int> RunCommandLineOptions(int argc, char **argv)
{
    const bool help = Asked(argc, argv, "-h", "--help");
    if (!help && !Asked(argc, argv, "-v", "--version"))
        return std::nullopt;
    // No window system is needed to answer, so no QApplication is made.
    QCoreApplication core(argc, argv);
    QTextStream(stdout) << (help ? HelpText() : VersionText());
    return 0;
}
