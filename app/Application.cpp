#include "app/Application.h"

#include "app/FrmHelp.h"
#include "app/Log.h"
#include "app/MessageBox.h"

#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <exception>

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    if (!InstallChineseTranslations(*this))
        LogFailure(QStringLiteral("加载 Qt 中文翻译"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    InstallHelpKey(*this);
    // Emoji in names and texts are drawn in colour, not by a black-and-white fallback font.
    for (const char *family : {"WenQuanYi Micro Hei", "AR PL UMing CN", "AR PL UKai CN"})
        QFont::insertSubstitution(QLatin1String(family), QStringLiteral("Noto Color Emoji"));
}

bool InstallChineseTranslations(QCoreApplication &app)
{
    auto *translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return app.installTranslator(translator);
}

namespace {
// The failure's own sentence, except a failed statement's (SQLite's text and the statement), which only the log gets.
QString UserSentence(const QString &text)
{
    return text.contains(QStringLiteral("\n语句：")) ? QStringLiteral("操作没有完成，已取消。") : text.section(QLatin1Char('\n'), 0, 0);
}
} // namespace

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        MsgBox(FailureMessage(UserSentence(QString::fromUtf8(e.what())), QString::fromUtf8(e.what())), QString(), MsgIcon::Critical);
    } catch (...) {
        MsgBox(QStringLiteral("发生了未知错误，操作已取消。"), QString(), MsgIcon::Critical);
    }
    return false;
}
