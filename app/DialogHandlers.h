#pragma once
// The real dialogs behind MsgBox and ChooseFile.
#include "app/MessageBox.h"

class QFont;

class DialogMessageHandler : public MessageHandler {
public:
    MsgResult show(const MessageRequest &request) override;
};

class DialogFileHandler : public FileDialogHandler {
public:
    QString choose(const FileDialogRequest &request) override;
};

// The width a window needs for the window manager to show `title` whole: the title in bold
// `font` beside the window's icon and its three buttons.
int TitleBarWidth(const QString &title, const QFont &font);

// Installs the two handlers above for the rest of the run.
void InstallDialogHandlers();
