#include "app/Application.h"

#include "app/Log.h"
#include "app/MessageBox.h"

#include <exception>

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        MsgBox(FailureMessage(QStringLiteral("操作没有完成，已取消。"), QString::fromUtf8(e.what())), QString(), MsgIcon::Critical);
    } catch (...) {
        MsgBox(QStringLiteral("发生了未知错误，操作已取消。"), QString(), MsgIcon::Critical);
    }
    return false;
}
