#include "app/MessageBox.h"

#include <QCoreApplication>

#include <cstdio>

namespace {
MessageHandler *g_messages = nullptr;
FileDialogHandler *g_files = nullptr;
} // namespace

QString AppTitle()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("WelvarinV1.0") : name;
}

MsgResult MsgBox(const QString &text, const QString &title, MsgIcon icon, MsgButtons buttons, MsgDefault defaultButton)
{
    const MessageRequest request{text, title.isEmpty() ? AppTitle() : title, icon, buttons, defaultButton};
    if (g_messages)
        return g_messages->show(request);
    // Without a window system there is nobody to ask: tell the terminal and take the safe answer.
    std::fprintf(stderr, "%s: %s\n", qPrintable(request.title), qPrintable(request.text));
    switch (buttons) {
    case MsgButtons::Ok: return MsgResult::Ok;
    case MsgButtons::OkCancel: return MsgResult::Cancel;
    case MsgButtons::YesNo: return MsgResult::No;
    case MsgButtons::YesNoCancel: return MsgResult::Cancel;
    }
    return MsgResult::Ok;
}

MessageHandler *setMessageHandler(MessageHandler *handler)
{
    MessageHandler *old = g_messages;
    g_messages = handler;
    return old;
}

QString ChooseFile(const FileDialogRequest &request)
{
    return g_files ? g_files->choose(request) : QString();
}

FileDialogHandler *setFileDialogHandler(FileDialogHandler *handler)
{
    FileDialogHandler *old = g_files;
    g_files = handler;
    return old;
}
