#include "app/Application.h"

#include "app/Log.h"
#include "app/MessageBox.h"

#include <exception>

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
