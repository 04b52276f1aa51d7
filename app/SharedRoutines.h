#pragma once
// Small routines shared by every subsystem: text and value formatting, printed-line counting,
// files and folders, and collections of keys.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class Recordset;

// A collection of keys; each item is its own key.
using Collection = QStringList;

QString PadText(const QVariant &value, int width, const QString &fill, bool padLeft);
QString SqlIIfNull(const QString &field, const QString &defaultText, bool isNumeric);
// Kind 0: trimmed text, " " when blank; 1: untrimmed text, "0" when blank;
// 2: "yyyy-mm-dd", "" when blank; other kinds: untrimmed text, "" when blank.
QString ValueToText(const QVariant &value, int kind);
// The text of a value as the program shows it: dates as yyyy-MM-dd, booleans as True/False.
QString VariantText(const QVariant &value);
// Lines a text takes when printed with room for `width` Chinese characters a line.
int CountTextLines(const QString &text, int width);
struct LineEntry {
    QString text;
    double width = 0;
};
int GetMaxLineCount(const QList<LineEntry> &entries);
// True for a character that takes more than one byte in the Chinese code page (GB18030): CJK,
// full-width and the symbols of GBK such as · ① ℃ ×.
bool IsDoubleByte(QChar c);

void ReleaseRecordset(Recordset &rs);

bool IsFileExist(const QString &path);
bool IsFolderExist(const QString &path);
// Deletes the folder with everything in it, read-only files too.
bool DeleteFolder(const QString &path);
// Renames `from` to `to`, replacing a file at `to` in one step (a reader sees the old file or the new
// one, never neither). Returns "" on success, else the system's reason.
QString RenameReplacing(const QString &from, const QString &to);
bool IsPlainFileName(const QString &text);
// Splits at the last "\" or "/": folder and name; extension = the text after the name's first ".".
bool SplitFilePath(const QString &fullPath, QString &folder, QString &name, QString &extension);
QString GetMyDocumentsPath();

void ClearCollection(Collection &collection);
bool IsInCollection(const QString &value, const Collection &collection);
// "('a','b')": the items between apostrophes (apostrophes inside doubled), in order.
QString CollectionToSqlList(const Collection &collection);
// The text with ASCII letters in lower case: two texts with the same key are equal to the database's
// COLLATE NOCASE (identifiers such as A00, and file names that carry them).
QString NoCaseKey(const QString &text);
