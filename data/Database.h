#pragma once
// The access layer: a connection to the SQLite database file and client-side recordsets.
// Statements are written in the Jet dialect and translated (JetSql.h) before SQLite sees them.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <stdexcept>
#include <vector>

struct sqlite3;
class QIODevice;

// A failure of the database or of a persisted recordset; the text is shown to the user.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString &description)
        : std::runtime_error(description.toStdString()), m_description(description) {}
    QString description() const { return m_description; }

private:
    QString m_description;
};

enum class FieldType { Text, Integer, Double, DateTime, Boolean };

struct FieldInfo {
    QString name;
    FieldType type = FieldType::Text;
    int size = 0;          // maximum length of a text, 0 when unknown
    bool nullable = true;
};

class Connection;

// A materialised result: every row is read when the recordset opens, so RecordCount is exact.
// Values are QVariant: null, qlonglong, double, QString, QDate/QDateTime, bool.
class Recordset {
public:
    Recordset();
    Recordset(Recordset &&) noexcept;
    Recordset &operator=(Recordset &&) noexcept;
    ~Recordset();

    bool isOpen() const { return m_open; }
    void close();

    int recordCount() const { return m_rowCount; }
    bool eof() const { return m_rowCount == 0 || m_pos >= m_rowCount; }
    bool bof() const { return m_rowCount == 0 || m_pos < 0; }
    void moveFirst() { m_pos = 0; }
    void moveNext();
    void movePrevious();
    void moveLast() { m_pos = m_rowCount - 1; }
    int absolutePosition() const { return m_pos; }
    void move(int row) { m_pos = row; }

    int fieldCount() const { return int(m_fields.size()); }
    const FieldInfo &field(int i) const { return m_fields.at(i); }
    const QList<FieldInfo> &fields() const { return m_fields; }
    // Field position by name without regard to case; -1 when absent.
    int fieldIndex(const QString &name) const;
    // Value of the current row. Asking for a field that does not exist raises DbError.
    QVariant value(int field) const;
    QVariant value(const QString &name) const;
    QVariant valueAt(int row, int field) const { return m_values[size_t(row) * m_fields.size() + field]; }

    // Changing rows: updatable recordsets on one table, and unconnected ones.
    void addNew();
    void setValue(const QString &name, const QVariant &value);
    void setValue(int field, const QVariant &value);
    // Writes the current new or changed row to its table (a no-op for unconnected recordsets).
    void update();

    // Unconnected recordset: append fields, then open without a source and add rows.
    void appendField(const QString &name, FieldType type, int size = 0);
    void openUnconnected();

    // Persisted form (XmlRecordset.h).
    void save(const QString &path) const;
    static Recordset openFile(const QString &path);

private:
    friend class Connection;
    friend class RecordsetBuilder;
    void requireRow() const;
    void rebuildIndex();
    void writeRows(QIODevice &out, const QStringList &attrNames) const;

    QList<FieldInfo> m_fields;
    QHash<QString, int> m_index;  // lower-case name -> position
    std::vector<QVariant> m_values;
    int m_rowCount = 0;
    int m_pos = -1;
    bool m_open = false;

    // Updatable state
    Connection *m_connection = nullptr;
    QString m_table;
    std::vector<qint64> m_rowIds;  // rowid per row, 0 for rows not yet written
    std::vector<bool> m_dirty;     // per field of the current row
    bool m_updatable = false;
    bool m_editing = false;
};

enum class CursorKind {
    Snapshot,     // read-only static cursor
    ForwardOnly,  // read-only forward cursor
    Updatable     // keyset with optimistic locking: addNew/setValue/update write to the table
};

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Opens from a connection string "...;Data Source={path};". The file must exist and be a database.
    void open(const QString &connectionString);
    void openFile(const QString &path);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    QString path() const { return m_path; }

    // Runs a statement. A SELECT gives its rows; other statements give an empty recordset.
    Recordset execute(const QString &jetSql);
    Recordset openRecordset(const QString &jetSql, CursorKind kind = CursorKind::Snapshot);
    // Number of rows changed by the last INSERT, UPDATE or DELETE.
    int changes() const;
    // Rows changed through this connection since it opened, rolled back ones included: a window
    // compares it with the figure it noted to learn whether another window may have changed its data.
    qint64 totalChanges() const;

    void beginTrans();
    void commitTrans();
    void rollbackTrans();
    bool inTransaction() const;

    sqlite3 *handle() const { return m_db; }
    // Raises DbError with SQLite's message when rc is an error.
    void check(int rc, const QString &context) const;

private:
    friend class Recordset;
    Recordset run(const QString &sqliteSql, bool forUpdate);

    sqlite3 *m_db = nullptr;
    QString m_path;
    int m_savepointDepth = 0;
};

// Keeps a transaction open for the scope; rolls it back unless commit() was called.
class Transaction {
public:
    explicit Transaction(Connection &c) : m_c(c) { m_c.beginTrans(); }
    ~Transaction();
    void commit();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

private:
    Connection &m_c;
    bool m_done = false;
};

// Doubles apostrophes, so that a value can stand between apostrophes in a statement.
QString sqlEscape(const QString &value);
// A table or column name quoted for SQLite, whatever characters it holds.
QString QuotedName(QString name);
// Every row of a statement run directly on SQLite (no Jet translation), each value as text.
QList<QStringList> RawRows(Connection &db, const QString &sql);
// The text a value is stored as: ISO dates ("yyyy-MM-dd", with " HH:mm:ss" when there is a time), 1/0 for booleans.
QString storedText(const QVariant &value);
// Connection string for a database file.
QString connectionStringFor(const QString &path);
// Databases made before dates had text affinity declare date columns DATETIME, under whose numeric
// affinity "2003.10" is stored as the number 2003.1. Rewrites that declared type to DATETEXT in the
// schema; stored values stay as they are. Returns how many tables changed; throws DbError and changes
// nothing when the schema cannot be written.
int UpgradeDateColumns(Connection &db);

// PRAGMA quick_check on the open connection: "" when the file is intact, otherwise SQLite's first finding.
QString QuickCheckProblem(Connection &db);

// The message box text for a database failure while doing `what` (a Chinese sentence such as
// "不能删除人员“张三”。"): the sentence, the cause when SQLite names one the user can act on (a
// read-only file, a full disk, a file another program holds), and the log file. SQLite's own text and
// the statement go to the log only.
QString DbFailureMessage(const QString &what, const DbError &error);
