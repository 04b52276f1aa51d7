/*
 * Runs Jet-style SQL against an SQLite file and hands results back as Recordset objects that hold
 * every row in memory. Connection translates the SQL with translateJet, steps the statement and
 * fills a Recordset whose values sit in one flat row-major vector, with an index of lowercased
 * field names. An updatable recordset gets a hidden rowid column added to its select and keeps
 * each row's rowid, so update() can write the edited fields back. Transactions are SAVEPOINTs
 * numbered by nesting depth, and a Transaction rolls back on destruction unless committed. The
 * free functions convert values to stored text, quote SQL, read raw rows, check integrity, upgrade
 * DATETIME columns and turn failures into messages.
 */
#include "data/Database.h"

#include "app/Log.h"
#include "data/JetSql.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

namespace {

// Name given to the rowid that openRecordset puts first in an updatable select; run skips that
// first column when it builds the fields.
const char kRowIdAlias[] = "__welvarin_rowid";

// The substring tests run in order, so "DATETEXT" is DateTime and "BIGINT" is Integer. The size is
// the number in parentheses, e.g. "VARCHAR(50)" gives Text with size 50; without parentheses it
// stays 0.
FieldType typeFromDecl(const char *decl, int *size)
{
    *size = 0;
    // SQLite gives no declared type for an expression column; run marks such a column undecided.
    if (!decl)
        return FieldType::Text;  // decided later from the first value
    const QByteArray d = QByteArray(decl).toUpper();
    const int open = d.indexOf('(');
    // open > 0 requires a type name before the parenthesis.
    if (open > 0)
        *size = d.mid(open + 1, d.indexOf(')') - open - 1).toInt();
    if (d.contains("BOOL") || d.startsWith("BIT") || d.contains("YESNO"))
        return FieldType::Boolean;
    if (d.contains("DATE") || d.contains("TIME"))
        return FieldType::DateTime;
    if (d.contains("INT"))
        return FieldType::Integer;
    if (d.contains("REAL") || d.contains("FLOA") || d.contains("DOUB") || d.contains("NUMERIC") || d.contains("DECIMAL"))
        return FieldType::Double;
    return FieldType::Text;
}

// Fixes the type of an undecided column from its first non-null value; text and blob storage both
// count as Text.
FieldType typeFromStorage(int storage)
{
    switch (storage) {
    case SQLITE_INTEGER: return FieldType::Integer;
    case SQLITE_FLOAT: return FieldType::Double;
    default: return FieldType::Text;
    }
}

// Passing the byte count keeps the whole value even when it holds NUL characters.
QString textOf(sqlite3_stmt *st, int col)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, col)), sqlite3_column_bytes(st, col));
}

// Dates are stored as ISO text; a value with a time of day becomes a QDateTime, a bare date a QDate.
QVariant parseStoredDate(const QString &text)
{
    const QString t = text.trimmed();
    // Exactly ten characters is a bare "yyyy-MM-dd" date.
    if (t.size() == 10) {
        const QDate d = QDate::fromString(t, Qt::ISODate);
        if (d.isValid())
            return d;
    } else if (t.size() >= 19) {
        // Only the first 19 characters are used, so fractions of a second or a zone are dropped.
        // Index 10 is forced to 'T' so both "2001-05-06 08:30:00" and the T form parse.
        QString iso = t.left(19);
        iso[10] = QLatin1Char('T');
        const QDateTime dt = QDateTime::fromString(iso, Qt::ISODate);
        if (dt.isValid())
            return dt.time() == QTime(0, 0) ? QVariant(dt.date()) : QVariant(dt);
    }
    // Unparseable text comes back untrimmed, as it was stored.
    return text;
}

// The storage class decides first and the declared type only refines it: a number in a Boolean
// column becomes a bool, and text in a Boolean or DateTime column is parsed. Text in a Boolean
// column other than true/-1/1/false/0 (any case) stays text.
QVariant readValue(sqlite3_stmt *st, int col, FieldType type)
{
    const int storage = sqlite3_column_type(st, col);
    switch (storage) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER: {
        const qlonglong v = sqlite3_column_int64(st, col);
        if (type == FieldType::Boolean)
            return v != 0;
        return v;
    }
    case SQLITE_FLOAT: {
        const double v = sqlite3_column_double(st, col);
        if (type == FieldType::Boolean)
            return v != 0;
        return v;
    }
    default: {
        const QString s = textOf(st, col);
        if (type == FieldType::DateTime)
            return parseStoredDate(s);
        if (type == FieldType::Boolean) {
            const QString l = s.trimmed().toLower();
            if (l == QLatin1String("true") || l == QLatin1String("-1") || l == QLatin1String("1"))
                return true;
            if (l == QLatin1String("false") || l == QLatin1String("0"))
                return false;
        }
        return s;
    }
    }
}

void bindValue(sqlite3_stmt *st, int pos, const QVariant &v)
{
    // Both an invalid QVariant and a null one of any type are bound as SQL NULL.
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(st, pos);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        sqlite3_bind_int(st, pos, v.toBool() ? 1 : 0);
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        sqlite3_bind_int64(st, pos, v.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(st, pos, v.toDouble());
        return;
    default:
        break;
    }
    // Every other type, dates included, is bound as the text storedText gives, so a QDate is
    // stored as "yyyy-MM-dd".
    const QByteArray utf8 = storedText(v).toUtf8();
    sqlite3_bind_text(st, pos, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// Owns one prepared statement and finalizes it when it goes out of scope; a failing prepare throws
// DbError through check, with the SQL as context.
class Statement {
public:
    Statement(Connection &c, const QString &sql) : m_c(c)
    {
        const QByteArray utf8 = sql.toUtf8();
        c.check(sqlite3_prepare_v2(c.handle(), utf8.constData(), int(utf8.size()), &m_st, nullptr), sql);
    }
    ~Statement() { sqlite3_finalize(m_st); }
    sqlite3_stmt *get() const { return m_st; }
    // True while a row is ready and false once the statement is done; any other result code
    // throws.
    bool step(const QString &context)
    {
        const int rc = sqlite3_step(m_st);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            m_c.check(rc, context);
        return false;
    }

private:
    // Held by reference, so a Statement must not outlive its Connection.
    Connection &m_c;
    sqlite3_stmt *m_st = nullptr;
};

// False only for a column taken straight from a table column declared NOT NULL.
bool columnNullable(sqlite3 *db, sqlite3_stmt *st, int col)
{
    const char *table = sqlite3_column_table_name(st, col);
    const char *origin = sqlite3_column_origin_name(st, col);
    int notNull = 0;
    // An expression column has no origin table, and a failed metadata lookup counts as nullable
    // too.
    if (!table || !origin ||
        sqlite3_table_column_metadata(db, sqlite3_column_database_name(st, col), table, origin, nullptr, nullptr,
                                      &notNull, nullptr, nullptr) != SQLITE_OK)
        return true;
    return notNull == 0;
}

// Takes the first identifier after the first "from", with optional brackets; "select rowid as
// __welvarin_rowid, * from [A01] where ..." gives "A01", and no match gives an empty string.
QString tableOfSelect(const QString &sql)
{
    static const QRegularExpression re(QStringLiteral("\\bfrom\\s+\\[?([A-Za-z_][A-Za-z0-9_]*)\\]?"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(sql);
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

// ---------------------------------------------------------------- Recordset

Recordset::Recordset() = default;
Recordset::Recordset(Recordset &&) noexcept = default;
Recordset &Recordset::operator=(Recordset &&) noexcept = default;
Recordset::~Recordset() = default;

// Swapping in a default Recordset drops the rows, fields, connection and open state together.
void Recordset::close()
{
    *this = Recordset();
}

// Position m_rowCount is one past the last row and -1 is before the first; moveNext and
// movePrevious stop there and never go further.
void Recordset::moveNext()
{
    if (m_pos < m_rowCount)
        ++m_pos;
}

void Recordset::movePrevious()
{
    if (m_pos >= 0)
        --m_pos;
}

// Lookup is case-insensitive because the index keys are lowercased; an unknown name gives -1.
int Recordset::fieldIndex(const QString &name) const
{
    return m_index.value(name.toLower(), -1);
}

void Recordset::requireRow() const
{
    if (m_pos < 0 || m_pos >= m_rowCount)
        throw DbError(QStringLiteral("没有当前记录（BOF 或 EOF 为真）。"));
}

// Row-major offset: with 5 fields, field 3 of row 2 is at 2 * 5 + 3 = 13.
QVariant Recordset::value(int field) const
{
    requireRow();
    if (field < 0 || field >= m_fields.size())
        throw DbError(QStringLiteral("字段序号 %1 超出范围。").arg(field));
    return m_values[size_t(m_pos) * m_fields.size() + field];
}

QVariant Recordset::value(const QString &name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw DbError(QStringLiteral("记录集中没有字段 %1。").arg(name));
    return value(i);
}

void Recordset::rebuildIndex()
{
    m_index.clear();
    for (int i = 0; i < m_fields.size(); ++i)
        m_index.insert(m_fields[i].name.toLower(), i);
}

// Builds the layout of an in-memory recordset and only works before openUnconnected; each appended
// field is nullable.
void Recordset::appendField(const QString &name, FieldType type, int size)
{
    if (m_open)
        throw DbError(QStringLiteral("记录集已打开，不能再追加字段。"));
    m_fields.append({name, type, size, true});
    rebuildIndex();
}

// Without a connection, update() only ends the edit and nothing is written. The position is before
// the first row until addNew.
void Recordset::openUnconnected()
{
    m_open = true;
    m_updatable = true;
    m_connection = nullptr;
    m_pos = -1;
}

// Adds one row of invalid (null) values. Its rowid of 0 marks it as not yet in the table, so
// update() inserts it. The new row becomes current with no field dirty.
void Recordset::addNew()
{
    if (!m_updatable)
        throw DbError(QStringLiteral("记录集是只读的，不能添加记录。"));
    m_values.resize(m_values.size() + m_fields.size());
    m_rowIds.resize(size_t(m_rowCount) + 1, 0);
    m_pos = m_rowCount++;
    m_dirty.assign(m_fields.size(), false);
    m_editing = true;
}

void Recordset::setValue(const QString &name, const QVariant &v)
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw DbError(QStringLiteral("记录集中没有字段 %1。").arg(name));
    setValue(i, v);
}

void Recordset::setValue(int field, const QVariant &v)
{
    if (!m_updatable)
        throw DbError(QStringLiteral("记录集是只读的，不能修改。"));
    requireRow();
    // The first change to a row starts a fresh set of dirty flags; later changes add to it until
    // update().
    if (!m_editing) {
        m_dirty.assign(m_fields.size(), false);
        m_editing = true;
    }
    m_values[size_t(m_pos) * m_fields.size() + field] = v;
    m_dirty[field] = true;
}

// Writes only the dirty fields of the current row. The edit flag is cleared before the statement
// runs, so after a throw the next setValue starts new dirty flags.
void Recordset::update()
{
    if (!m_editing)
        return;
    m_editing = false;
    if (!m_connection)
        return;
    const size_t base = size_t(m_pos) * m_fields.size();
    QStringList names;
    QList<QVariant> values;
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_dirty[i]) {
            names << m_fields[i].name;
            values << m_values[base + i];
        }
    }
    qint64 &rowId = m_rowIds[m_pos];
    QString sql;
    // A row without a rowid is inserted; with no field set, the table's defaults fill it.
    if (rowId == 0) {
        QStringList marks;
        for (int i = 0; i < names.size(); ++i)
            marks << QStringLiteral("?");
        sql = names.isEmpty() ? QStringLiteral("insert into %1 default values").arg(m_table)
                              : QStringLiteral("insert into %1 (%2) values (%3)").arg(m_table, names.join(','), marks.join(','));
    } else {
        // A stored row with nothing changed needs no statement.
        if (names.isEmpty())
            return;
        QStringList sets;
        for (const QString &n : names)
            sets << n + QStringLiteral(" = ?");
        // For dirty A0101 and A0107 on rowid 42 this is "update A01 set A0101 = ?,A0107 = ? where
        // rowid = ?", bound as value, value, 42.
        sql = QStringLiteral("update %1 set %2 where rowid = ?").arg(m_table, sets.join(','));
        values << rowId;
    }
    Statement st(*m_connection, sql);
    for (int i = 0; i < values.size(); ++i)
        bindValue(st.get(), i + 1, values[i]);
    st.step(sql);
    // Keeping the new rowid makes later edits of the same row updates instead of a second insert.
    if (rowId == 0)
        rowId = sqlite3_last_insert_rowid(m_connection->handle());
}

// ---------------------------------------------------------------- Connection

Connection::Connection() = default;

Connection::~Connection()
{
    close();
}

// Builds a string whose Data Source part Connection::open parses back.
QString connectionStringFor(const QString &path)
{
    return QStringLiteral("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=%1;").arg(path);
}

void Connection::open(const QString &connectionString)
{
    // The data source is the last part of the string: everything up to its closing ";" is the path,
    // which may itself hold ";" (a folder named "a;b").
    static const QRegularExpression re(QStringLiteral("Data Source=(.*?);?\\s*$"), QRegularExpression::CaseInsensitiveOption);
    // For "...;Data Source=C:/a;b/Dravik.mdb;" the lazy match with an optional final ";" yields
    // "C:/a;b/Dravik.mdb".
    const auto m = re.match(connectionString);
    if (!m.hasMatch())
        throw DbError(QStringLiteral("连接字符串中没有数据源：%1").arg(connectionString));
    openFile(m.captured(1).trimmed());
}

void Connection::openFile(const QString &path)
{
    // The old connection is closed first, so any failure below leaves this Connection closed.
    close();
    if (!QFileInfo(path).isFile())
        throw DbError(QStringLiteral("数据库文件 %1 不存在。").arg(path));
    sqlite3 *db = nullptr;
    // Opened read-write without create, so only an existing file is opened; SQLite may hand back a
    // handle even on failure, hence the close below.
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        throw DbError(QStringLiteral("不能打开数据库文件 %1：%2").arg(path, msg));
    }
    m_db = db;
    m_path = path;
    // Before the first query: another program holding the file for a moment must not make it unreadable.
    sqlite3_busy_timeout(m_db, 5000);
    try {
        // Reading the schema proves the file is a database and not some other file under that name.
        execute(QStringLiteral("select count(*) from sqlite_master"));
        sqlite3_exec(m_db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
        registerJetFunctions(m_db);
    } catch (const DbError &e) {
        // A file that fails here is closed again, so m_db is never left open on an unusable file.
        close();
        throw DbError(QStringLiteral("文件 %1 不是可读的数据库：%2").arg(path, e.description()));
    }
}

void Connection::close()
{
    if (m_db) {
        sqlite3_close_v2(m_db);  // an open transaction is rolled back with the connection
        m_db = nullptr;
    }
    m_path.clear();
    // Open savepoints end with the connection, so the depth starts again from 0.
    m_savepointDepth = 0;
}

void Connection::check(int rc, const QString &context) const
{
    // ROW and DONE count as success, so step results can be passed straight in.
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE)
        return;
    // With no open connection there is no connection error message, so the generic text for the
    // code is used.
    const QString msg = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
    throw DbError(QStringLiteral("%1\n语句：%2").arg(msg, context));
}

int Connection::changes() const
{
    return m_db ? sqlite3_changes(m_db) : 0;
}

qint64 Connection::totalChanges() const
{
    return m_db ? sqlite3_total_changes64(m_db) : 0;
}

// Returns a read-only recordset, which holds the rows when the statement produces any.
Recordset Connection::execute(const QString &jetSql)
{
    if (!m_db)
        throw DbError(QStringLiteral("数据库连接没有打开。"));
    return run(translateJet(jetSql), false);
}

Recordset Connection::openRecordset(const QString &jetSql, CursorKind kind)
{
    if (!m_db)
        throw DbError(QStringLiteral("数据库连接没有打开。"));
    QString sql = translateJet(jetSql);
    // Only a leading select is rewritten: "select * from A01" becomes "select rowid as
    // __welvarin_rowid, * from A01".
    const bool forUpdate = kind == CursorKind::Updatable;
    if (forUpdate) {
        static const QRegularExpression select(QStringLiteral("^\\s*select\\s+"), QRegularExpression::CaseInsensitiveOption);
        sql.replace(select, QStringLiteral("select rowid as %1, ").arg(QLatin1String(kRowIdAlias)));
    }
    Recordset rs = run(sql, forUpdate);
    if (forUpdate) {
        rs.m_updatable = true;
        rs.m_connection = this;
        // The table is taken from the rewritten SQL and is where update() writes.
        rs.m_table = tableOfSelect(sql);
    }
    return rs;
}

Recordset Connection::run(const QString &sql, bool forUpdate)
{
    Statement st(*this, sql);
    sqlite3_stmt *s = st.get();
    const int cols = sqlite3_column_count(s);
    // For an updatable recordset, column c of the statement is field c - 1.
    const int first = forUpdate ? 1 : 0;  // the hidden rowid column of an updatable recordset

    Recordset rs;
    std::vector<bool> undecided(cols, false);
    for (int c = first; c < cols; ++c) {
        FieldInfo f;
        f.name = QString::fromUtf8(sqlite3_column_name(s, c));
        const char *decl = sqlite3_column_decltype(s, c);
        f.type = typeFromDecl(decl, &f.size);
        f.nullable = columnNullable(m_db, s, c);
        // A column without a declared type keeps Text until a non-null value shows its storage
        // class.
        undecided[c] = decl == nullptr;
        rs.m_fields.append(f);
    }
    rs.rebuildIndex();

    while (st.step(sql)) {
        for (int c = first; c < cols; ++c) {
            FieldInfo &f = rs.m_fields[c - first];
            // Null values read before the type is decided stay invalid QVariants; later values are
            // read with the new type.
            if (undecided[c] && sqlite3_column_type(s, c) != SQLITE_NULL) {
                f.type = typeFromStorage(sqlite3_column_type(s, c));
                undecided[c] = false;
            }
            rs.m_values.push_back(readValue(s, c, f.type));
        }
        // Column 0 holds the rowid that openRecordset added.
        if (forUpdate)
            rs.m_rowIds.push_back(sqlite3_column_int64(s, 0));
        ++rs.m_rowCount;
    }
    rs.m_open = true;
    // A result with rows starts on the first one; an empty result starts before the first row.
    rs.m_pos = rs.m_rowCount > 0 ? 0 : -1;
    return rs;
}

void Connection::beginTrans()
{
    // Depth numbers the savepoints, so nested calls give welvarin_1, welvarin_2 and so on. Outside
    // a transaction SQLite starts one with the outermost savepoint, and its RELEASE commits.
    execute(QStringLiteral("SAVEPOINT welvarin_%1").arg(++m_savepointDepth));
}

void Connection::commitTrans()
{
    if (m_savepointDepth <= 0)
        throw DbError(QStringLiteral("没有打开的事务。"));
    // The depth drops only once the savepoint is gone, so that a failed release can still be rolled back.
    execute(QStringLiteral("RELEASE welvarin_%1").arg(m_savepointDepth));
    --m_savepointDepth;
}

void Connection::rollbackTrans()
{
    if (m_savepointDepth <= 0)
        throw DbError(QStringLiteral("没有打开的事务。"));
    const int n = m_savepointDepth;
    // ROLLBACK TO undoes the work but leaves the savepoint open, so RELEASE is needed to drop it.
    execute(QStringLiteral("ROLLBACK TO welvarin_%1").arg(n));
    execute(QStringLiteral("RELEASE welvarin_%1").arg(n));
    --m_savepointDepth;
}

bool Connection::inTransaction() const
{
    // Asks SQLite whether autocommit is off rather than trusting the savepoint depth.
    return m_db && !sqlite3_get_autocommit(m_db);
}

Transaction::~Transaction()
{
    // A Transaction destroyed without commit, as when an exception unwinds, rolls its savepoint
    // back. A commit that throws leaves m_done false, so that case is rolled back too.
    if (!m_done) {
        try {
            m_c.rollbackTrans();
        } catch (const DbError &) {
            // The connection is already gone; nothing was committed.
        }
    }
}

void Transaction::commit()
{
    m_c.commitTrans();
    m_done = true;
}

// The counterpart of parseStoredDate: a date is "yyyy-MM-dd", a date-time at midnight is stored as
// a bare date, and a bool is "1" or "0". Null gives an empty string.
QString storedText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("yyyy-MM-dd"))
                                        : dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return v.toString();
    }
}

// Doubles single quotes for use inside a '...' literal: O'Neil becomes O''Neil.
QString sqlEscape(const QString &value)
{
    QString s = value;
    return s.replace(QLatin1Char('\''), QLatin1String("''"));
}

// Quotes an identifier by doubling inner double quotes: a"b becomes "a""b".
QString QuotedName(QString name)
{
    return QLatin1Char('"') + name.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

// Runs SQL as given, without translateJet, and returns every column of every row as text. The
// final result code is checked only after the statement is finalized.
QList<QStringList> RawRows(Connection &db, const QString &sql)
{
    sqlite3_stmt *st = nullptr;
    db.check(sqlite3_prepare_v2(db.handle(), sql.toUtf8().constData(), -1, &st, nullptr), sql);
    QList<QStringList> rows;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        QStringList row;
        for (int i = 0; i < sqlite3_column_count(st); ++i)
            row << textOf(st, i);
        rows << row;
    }
    sqlite3_finalize(st);
    db.check(rc, sql);
    return rows;
}

QString QuickCheckProblem(Connection &db)
{
    sqlite3_stmt *st = nullptr;
    // quick_check(1) reports at most one problem.
    int rc = sqlite3_prepare_v2(db.handle(), "PRAGMA quick_check(1)", -1, &st, nullptr);
    QString problem;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW)
            problem = textOf(st, 0);
    }
    if (rc != SQLITE_ROW)
        problem = QString::fromUtf8(sqlite3_errmsg(db.handle()));
    sqlite3_finalize(st);
    // "ok" means no problem and gives an empty string.
    return problem == QLatin1String("ok") ? QString() : problem;
}

namespace {

void runStatement(Connection &db, const QString &sql)
{
    // Runs the SQL as given, without translateJet, through sqlite3_exec.
    db.check(sqlite3_exec(db.handle(), sql.toUtf8().constData(), nullptr, nullptr, nullptr), sql);
}

struct TableWithDateTimeColumns {
    QString name;
    QString create;  // rewritten with DATETEXT
    QStringList dateColumns;
};

QList<TableWithDateTimeColumns> tablesWithDateTimeColumns(Connection &db)
{
    // The lookarounds match DATETIME only as a whole type word, as in "A0107 DATETIME,", and not
    // inside a longer name.
    static const QRegularExpression oldType(QStringLiteral("(?<=\\s)DATETIME(?=[\\s,)])"),
                                            QRegularExpression::CaseInsensitiveOption);
    QList<TableWithDateTimeColumns> tables;
    for (const QStringList &row :
         RawRows(db, QStringLiteral("select name, sql from sqlite_master where type = 'table' and sql is not null"))) {
        if (!row[1].contains(oldType))
            continue;
        TableWithDateTimeColumns table{row[0], QString(row[1]).replace(oldType, QStringLiteral("DATETEXT")), {}};
        // A column counts as a date column only when its declared type, uppercased, is exactly
        // DATETIME.
        for (const QStringList &column :
             RawRows(db, QStringLiteral("select name from pragma_table_info('%1') where upper(type) = 'DATETIME'").arg(sqlEscape(table.name))))
            table.dateColumns << column[0];
        tables << table;
    }
    return tables;
}

} // namespace

// Returns the number of tables whose definitions were rewritten; 0 means nothing changed.
int UpgradeDateColumns(Connection &db)
{
    const auto tables = tablesWithDateTimeColumns(db);
    if (tables.isEmpty())
        return 0;
    // SQLite's own way to change a table's definition in place: rewrite the CREATE text and bump the
    // schema version, in one transaction. A text column must hold no numbers (quick_check says so),
    // so the numbers the old affinity made are written back as the text they are shown as.
    runStatement(db, QStringLiteral("BEGIN IMMEDIATE"));
    try {
        // The version is read first so that setting it one higher makes every connection reload
        // the rewritten definitions.
        const qint64 schemaVersion = RawRows(db, QStringLiteral("PRAGMA schema_version")).value(0).value(0).toLongLong();
        runStatement(db, QStringLiteral("PRAGMA writable_schema = ON"));
        for (const auto &table : tables)
            runStatement(db, QStringLiteral("update sqlite_master set sql = '%1' where type = 'table' and name = '%2'")
                                 .arg(sqlEscape(table.create), sqlEscape(table.name)));
        runStatement(db, QStringLiteral("PRAGMA schema_version = %1").arg(schemaVersion + 1));
        runStatement(db, QStringLiteral("PRAGMA writable_schema = OFF"));
        for (const auto &table : tables)
            for (const QString &column : table.dateColumns)
                runStatement(db, QStringLiteral("update %1 set %2 = cast(%2 as text) where typeof(%2) in ('integer','real')")
                                     .arg(QuotedName(table.name), QuotedName(column)));
        runStatement(db, QStringLiteral("COMMIT"));
    } catch (const DbError &) {
        sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_exec(db.handle(), "PRAGMA writable_schema = OFF", nullptr, nullptr, nullptr);
        throw;
    }
    return int(tables.size());
}

namespace {

// A Chinese sentence for the SQLite failures a user can do something about; "" for the others.
QString FailureCause(const QString &detail)
{
    static const QList<QPair<QLatin1String, const char *>> causes{
        {QLatin1String("readonly database"), "数据库文件是只读的（或它所在的文件夹不能写入），不能保存修改。"},
        {QLatin1String("database is locked"), "数据库文件正被其他程序使用。"},
        {QLatin1String("disk is full"), "磁盘已满。"},
        {QLatin1String("disk I/O error"), "读写数据库文件时磁盘出错。"},
    };
    // Case-insensitive substring test; the first matching entry gives the cause.
    for (const auto &[text, cause] : causes)
        if (detail.contains(text, Qt::CaseInsensitive))
            return QString::fromUtf8(cause);
    return QString();
}

} // namespace

QString DbFailureMessage(const QString &what, const DbError &error)
{
    // The cause, or nothing, is added to the caller's text, and the SQLite description goes along
    // as the detail.
    return FailureMessage(what + FailureCause(error.description()), error.description());
}
