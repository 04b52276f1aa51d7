#pragma once
// The failure log: technical details of failures (statements, SQLite messages, files, errno) are
// written here with the time and the command that ran, so message boxes can say in Chinese what
// failed and name this file instead of showing the details.
#include <QString>

// The log file: $XDG_STATE_HOME/welvarin/welvarin.log (~/.local/state when unset).
QString LogFilePath();

// Appends one entry: time, the current command, what failed (Chinese, as the user was told) and the
// technical detail. Never throws; a log that cannot be written is left alone.
void LogFailure(const QString &what, const QString &detail);

// The command the user is running, written with every entry until the next call ("" for none).
void SetLogCommand(const QString &command);

// The text for a message box: the Chinese sentence, the detail logged, and a line naming the log file.
QString FailureMessage(const QString &what, const QString &detail);
