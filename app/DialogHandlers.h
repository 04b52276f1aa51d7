#pragma once
// The real dialogs behind MsgBox and ChooseFile.
#include "app/MessageBox.h"

class DialogMessageHandler : public MessageHandler {
public:
    MsgResult show(const MessageRequest &request) override;
};

class DialogFileHandler : public FileDialogHandler {
public:
    QString choose(const FileDialogRequest &request) override;
};

// Installs the two handlers above for the rest of the run.
void InstallDialogHandlers();
