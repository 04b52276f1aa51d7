#pragma once
// Shared by the test programs: a fresh program folder with a copy of the shipped database,
// and recorders for message boxes and file dialogs.
#include "app/MessageBox.h"

#include <QList>
#include <QQueue>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// Records every message box and answers from a queue. A box that nobody queued an answer for
// counts as unexpected; check() fails the running test when there was one or an answer is left over.
class MessageRecorder : public MessageHandler {
public:
    MessageRecorder();
    ~MessageRecorder() override;
    MsgResult show(const MessageRequest &request) override;

    void expect(MsgResult answer) { m_answers.enqueue(answer); }
    QList<MessageRequest> shown;
    QStringList texts() const;
    QString lastText() const { return shown.isEmpty() ? QString() : shown.last().text; }
    int unexpected = 0;
    // Fails the current test (QVERIFY-style) when boxes came unasked or answers were left; then resets.
    bool verifyAndReset();

private:
    QQueue<MsgResult> m_answers;
    MessageHandler *m_previous = nullptr;
};

class FileDialogQueue : public FileDialogHandler {
public:
    FileDialogQueue();
    ~FileDialogQueue() override;
    QString choose(const FileDialogRequest &request) override;
    void enqueue(const QString &path) { m_paths.enqueue(path); }
    QList<FileDialogRequest> requests;

private:
    QQueue<QString> m_paths;
    FileDialogHandler *m_previous = nullptr;
};

// A temporary program folder (WELVARIN_HOME) holding a fresh copy of the built Dravik.mdb
// and an empty ExpertPhotos folder. The database is not opened.
class ProgramFolderFixture {
public:
    explicit ProgramFolderFixture(bool withDatabase = true);
    ~ProgramFolderFixture();
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const;
    // Opens gcnnDatabase on the copy.
    void openDatabase();
    // Opens gcnnDatabase on the copy and runs the program as this installation: its edition, its own
    // unit and its photo folder.
    void openAsInstallation(const QString &unitCode, int edition = 1);

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
};

// The Dravik.mdb built beside the program.
QString BuiltDatabasePath();

// Creates an empty SQLite database file at `path` (for tests that build their own tables).
void CreateEmptyDatabase(const QString &path);

// Declares the date columns of the database at `path` DATETIME again, as earlier versions built them
// (numeric affinity: "2003.10" is stored as 2003.1).
void DeclareDatesAsEarlierVersions(const QString &path);

// Runs each statement on gcnnDatabase, in order.
void executeAll(const QStringList &statements);
// The rows a query on gcnnDatabase returns, each row's values joined with "|".
QStringList queryRows(const QString &sql);

// Writes `content` to a file, failing the running test when the file cannot be opened.
void writeFile(const QString &path, const QByteArray &content);
// The file's bytes, or empty when it cannot be read.
QByteArray readFile(const QString &path);

class QWidget;
// Types text into a widget as key presses with that text; unlike QTest's key clicks it takes any
// character (Chinese, emoji).
void typeTextAsKeys(QWidget *widget, const QString &text);

// Makes gcnnDatabase refuse every write with SQLite's read-only error, as a database file the user
// may not write does.
void RefuseDatabaseWrites();
// "" when a failure's message box text starts with `sentence`, names the log file and shows none of
// `detail`, and the log holds `detail`; otherwise what is wrong, for QVERIFY2.
QString FailureBoxProblem(const QString &text, const QString &sentence, const QString &detail);

// Runs `drive` on the modal window the next command opens, once the window manager has made it the
// active window; a window the drive leaves open is rejected, so that a failed step cannot leave the
// test waiting. Without such a window within QTest's wait, nothing runs and a warning says so.
void whenModalWindowIsActive(const std::function<void(QWidget *)> &drive);

class FrmMain;
class frmPersonWh;
// The program's frame with the person window open, as a unit-edition installation on the open
// database: its own unit `unitName` (a B01 row made here, code kOwnUnitCode) takes new persons, photos
// go to the fixture's ExpertPhotos. The frame is gfrmMain while this lives.
class PersonWindowFixture {
public:
    static constexpr char kOwnUnitCode[] = "001000000000000";
    PersonWindowFixture(const ProgramFolderFixture &folder, const QString &unitName);
    ~PersonWindowFixture();
    FrmMain &main() const { return *m_main; }
    // nullptr when the person window did not open.
    frmPersonWh *window() const;

private:
    std::unique_ptr<FrmMain> m_main;
};
