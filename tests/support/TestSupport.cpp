/*
 * Test helpers built around the program's global state. MessageRecorder and FileDialogQueue
 * install themselves as the program's handlers for message boxes and file dialogs, answer from
 * queues, and restore the previous handler on destruction. ProgramFolderFixture points
 * WELVARIN_HOME at a temporary folder holding a copy of the built database and can set the
 * installation globals. The database helpers all work on gcnnDatabase, and PersonWindowFixture
 * writes to it before opening the main window on the person editor, so the database must already
 * be open.
 */
#include "TestSupport.h"

#include "app/FrmMain.h"
#include "app/Log.h"
#include "app/MainModule.h"
#include "app/SharedRoutines.h"
#include "data/Database.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QFile>
#include <QTest>
#include <QTimer>

#include "persons/frmPersonWh.h"

#include <sqlite3.h>

// Keeps the previous handler so the destructor can put it back. Nested recorders must be destroyed
// in reverse order.
MessageRecorder::MessageRecorder() : m_previous(setMessageHandler(this)) {}

MessageRecorder::~MessageRecorder()
{
    setMessageHandler(m_previous);
}

// Every request is recorded, and queued answers are used in order. With none left, the box counts
// as unexpected and gets No for a Yes/No box, Ok otherwise.
MsgResult MessageRecorder::show(const MessageRequest &request)
{
    shown << request;
    if (m_answers.isEmpty()) {
        ++unexpected;
        qWarning("unexpected message box: %s / %s", qPrintable(request.title), qPrintable(request.text));
        return request.buttons == MsgButtons::YesNo ? MsgResult::No : MsgResult::Ok;
    }
    return m_answers.dequeue();
}

QStringList MessageRecorder::texts() const
{
    QStringList list;
    for (const MessageRequest &r : shown)
        list << r.text;
    return list;
}

// Passes only when no box was unexpected and every queued answer was used. Clears all state either
// way, so the next step starts fresh.
bool MessageRecorder::verifyAndReset()
{
    const bool ok = unexpected == 0 && m_answers.isEmpty();
    if (!ok)
        qWarning("message boxes: %d unexpected, %d answers unused; shown: %s", unexpected, int(m_answers.size()),
                 qPrintable(texts().join(QLatin1String(" | "))));
    unexpected = 0;
    m_answers.clear();
    shown.clear();
    return ok;
}

FileDialogQueue::FileDialogQueue() : m_previous(setFileDialogHandler(this)) {}

FileDialogQueue::~FileDialogQueue()
{
    setFileDialogHandler(m_previous);
}

QString FileDialogQueue::choose(const FileDialogRequest &request)
{
    requests << request;
    // An empty string is returned once the queued paths run out.
    return m_paths.isEmpty() ? QString() : m_paths.dequeue();
}

QString BuiltDatabasePath()
{
    // When WELVARIN_BUILD_DIR is unset, QDir of an empty path is the current directory.
    return QDir(qEnvironmentVariable("WELVARIN_BUILD_DIR")).filePath(QStringLiteral("Dravik.mdb"));
}

ProgramFolderFixture::ProgramFolderFixture(bool withDatabase) : m_oldHome(qgetenv("WELVARIN_HOME"))
{
    qputenv("WELVARIN_HOME", m_dir.path().toUtf8());
    QDir(m_dir.path()).mkdir(QStringLiteral("ExpertPhotos"));
    // QFile::copy does not overwrite, and any failure aborts the whole test program through
    // qFatal.
    if (withDatabase && !QFile::copy(BuiltDatabasePath(), file(QStringLiteral("Dravik.mdb"))))
        qFatal("cannot copy %s", qPrintable(BuiltDatabasePath()));
}

ProgramFolderFixture::~ProgramFolderFixture()
{
    // Closed only if the database lies in this folder, before m_dir and its files are removed with
    // the members. A database opened elsewhere stays open.
    if (gcnnDatabase.path().startsWith(m_dir.path()))
        gcnnDatabase.close();
    qputenv("WELVARIN_HOME", m_oldHome);
}

QString ProgramFolderFixture::file(const QString &name) const
{
    return QDir(m_dir.path()).filePath(name);
}

void ProgramFolderFixture::openDatabase()
{
    gcnnDatabase.openFile(file(QStringLiteral("Dravik.mdb")));
}

void ProgramFolderFixture::openAsInstallation(const QString &unitCode, int edition)
{
    openDatabase();
    gintEdition = edition;
    gstrUnitCode = unitCode;
    // Sets the globals as an installation with this unit code and edition would have them.
    gstrPhotoPath = file(QStringLiteral("ExpertPhotos"));
}

void executeAll(const QStringList &statements)
{
    for (const QString &sql : statements)
        gcnnDatabase.execute(sql);
}

QStringList queryRows(const QString &sql)
{
    QStringList result;
    // Each row becomes its fields' texts joined with '|'. For example, fields 1 and "A" give
    // "1|A".
    for (Recordset rs = gcnnDatabase.openRecordset(sql); !rs.eof(); rs.moveNext()) {
        QStringList values;
        for (int i = 0; i < rs.fieldCount(); ++i)
            values << VariantText(rs.value(i));
        result << values.join(QLatin1Char('|'));
    }
    return result;
}

void CreateEmptyDatabase(const QString &path)
{
    // WriteOnly creates the file, or truncates an existing one to zero length.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot create %s", qPrintable(path));
    // A zero-length file is a valid empty SQLite database.
}

void DeclareDatesAsEarlierVersions(const QString &path)
{
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_stmt *st = nullptr;
    // Reads the current schema version, for example 7, so the rewrite below can store 8 and make
    // connections reload the changed schema.
    sqlite3_prepare_v2(db, "PRAGMA schema_version", -1, &st, nullptr);
    sqlite3_step(st);
    const QByteArray nextVersion = QByteArray::number(sqlite3_column_int64(st, 0) + 1);
    sqlite3_finalize(st);
    // Rewrites the stored CREATE TABLE text through writable_schema. The leading space limits the
    // match to a column's declared type.
    const QByteArray sql = "BEGIN; PRAGMA writable_schema = ON;"
                           "UPDATE sqlite_master SET sql = replace(sql, ' DATETEXT', ' DATETIME') WHERE type = 'table';"
                           "PRAGMA schema_version = " + nextVersion + "; PRAGMA writable_schema = OFF; COMMIT;";
    const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    // Closed before checking the result, because a failing QCOMPARE returns at once.
    sqlite3_close(db);
    QCOMPARE(rc, SQLITE_OK);
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void typeTextAsKeys(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        // Key_unknown with the character as text delivers each character as typed text,
        // independent of key codes and keyboard layout.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

void RefuseDatabaseWrites()
{
    // query_only makes every later write on this connection fail, so tests can reach the program's
    // write-failure paths.
    QCOMPARE(sqlite3_exec(gcnnDatabase.handle(), "PRAGMA query_only = ON", nullptr, nullptr, nullptr), SQLITE_OK);
}

QString FailureBoxProblem(const QString &text, const QString &sentence, const QString &detail)
{
    // Returns an empty string when the box is acceptable, otherwise the first problem found. The
    // checks run in order: the opening sentence, the log path, no technical detail, then the
    // detail present in the log.
    if (!text.startsWith(sentence))
        return QStringLiteral("the box does not start with “%1”: %2").arg(sentence, text);
    if (!text.contains(LogFilePath()))
        return QStringLiteral("the box does not name the log: %1").arg(text);
    if (text.contains(detail) || text.contains(QStringLiteral("语句")))
        return QStringLiteral("the box shows technical text: %1").arg(text);
    if (!QString::fromUtf8(readFile(LogFilePath())).contains(detail))
        return QStringLiteral("the log does not hold “%1”").arg(detail);
    return QString();
}

void whenModalWindowIsActive(const std::function<void(QWidget *)> &drive)
{
    // A zero-delay timer runs once control is back in the event loop, after the caller has opened
    // its modal window. qWaitFor polls, with its default timeout, until that window is also the
    // active one.
    QTimer::singleShot(0, qApp, [drive] {
        QWidget *window = nullptr;
        if (!QTest::qWaitFor([&] {
                window = QApplication::activeModalWidget();
                return window && QApplication::activeWindow() == window;
            })) {
            qWarning("no modal window became active");
            return;
        }
        drive(window);
        // A window that drive left open is rejected or hidden, so the caller's modal loop returns.
        if (!window->isVisible())
            return;
        if (auto *dialog = qobject_cast<QDialog *>(window))
            dialog->done(QDialog::Rejected);
        else
            window->hide();
    });
}

PersonWindowFixture::PersonWindowFixture(const ProgramFolderFixture &folder, const QString &unitName)
{
    // Adds the program's own unit to B01 before the main window reads the unit tree.
    gcnnDatabase.execute(QStringLiteral("insert into B01 (DmCod, DmLevCod, DmCpt) values ('%1', '001', '%2')")
                             .arg(QLatin1String(kOwnUnitCode), sqlEscape(unitName)));
    gintEdition = 1;
    gblnShowUnitTree = true;
    gintListType = 1;
    gintOrderType = 2;
    gstrUnitCode = QLatin1String(kOwnUnitCode);
    gstrUnitName = unitName;
    gstrPhotoPath = folder.file(QStringLiteral("ExpertPhotos"));
    m_main = std::make_unique<FrmMain>();
    // The global points at the window for code that reaches the main window through gfrmMain.
    gfrmMain = m_main.get();
    m_main->resize(1200, 800);
    m_main->show();
    m_main->PersonDataEdit();
}

PersonWindowFixture::~PersonWindowFixture()
{
    // The window is destroyed first, then the global is cleared, so nothing keeps pointing at the
    // deleted window.
    m_main.reset();
    gfrmMain = nullptr;
}

frmPersonWh *PersonWindowFixture::window() const
{
    // Null when there is no child window or the first one is not a frmPersonWh.
    return qobject_cast<frmPersonWh *>(m_main->childWindows().value(0));
}
