#pragma once
// Every message box and file dialog of the program goes through these routines.
// The windows library installs handlers that show real dialogs; tests install their own
// that record what was shown and answer from a queue.
#include <QString>
#include <QStringList>

enum class MsgIcon { None, Information, Warning, Question, Critical };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgResult { Ok, Cancel, Yes, No };
// The button Enter presses: the first (确定, 是) or the second (取消, 否), for questions whose first
// answer destroys something.
enum class MsgDefault { First, Second };

struct MessageRequest {
    QString text;
    QString title;
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::Ok;
    MsgDefault defaultButton = MsgDefault::First;
};

class MessageHandler {
public:
    virtual ~MessageHandler() = default;
    virtual MsgResult show(const MessageRequest &request) = 0;
};

// Shows a modal message box; an empty title stands for the application's title.
MsgResult MsgBox(const QString &text, const QString &title = QString(), MsgIcon icon = MsgIcon::None,
                 MsgButtons buttons = MsgButtons::Ok, MsgDefault defaultButton = MsgDefault::First);
// Installs the handler (not owned); returns the previous one.
MessageHandler *setMessageHandler(MessageHandler *handler);

struct FileDialogRequest {
    enum Kind { Open, Save, Folder } kind = Open;
    QString caption;
    QString directory;
    QString filter;
};

class FileDialogHandler {
public:
    virtual ~FileDialogHandler() = default;
    // The chosen path, or an empty text when the user cancelled.
    virtual QString choose(const FileDialogRequest &request) = 0;
};

QString ChooseFile(const FileDialogRequest &request);
FileDialogHandler *setFileDialogHandler(FileDialogHandler *handler);

// The application title used where a message names no title of its own.
QString AppTitle();
