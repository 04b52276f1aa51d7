// make-database CODES_DIR OUTPUT: builds the shipped database from the schema catalog and the
// code-table data files. Refuses to build, naming the table and row, when the data is faulty.
#include "data/Database.h"
#include "data/Schema.h"
#include "database/codecheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sqlite3.h>

#include <cstdio>

namespace {

struct CodeTableFile {
    QString name;
    QString caption;
    QList<int> bits;
};

// Faulty input: the build stops, and main() removes the half-built file.
[[noreturn]] void die(const QString &message)
{
    throw DbError(message);
}

QList<QStringList> readTsv(const QString &path, int columns)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        die(QStringLiteral("cannot read %1").arg(path));
    QList<QStringList> rows;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (int i = 1; i < lines.size(); ++i) {  // line 0 is the header
        const QString line = QString::fromUtf8(lines[i]).remove(QLatin1Char('\r'));
        if (line.isEmpty())
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() != columns)
            die(QStringLiteral("%1 line %2: %3 fields, expected %4").arg(path).arg(i + 1).arg(fields.size()).arg(columns));
        rows << fields;
    }
    return rows;
}

QString columnDdl(const ColumnDef &c)
{
    return c.name + QLatin1Char(' ') + sqlTypeOf(c);
}

QStringList personTableDdl(const TableDef &t)
{
    QStringList cols;
    for (const ColumnDef &c : t.columns) {
        if (c.name == QLatin1String("A00") && t.role == TableRole::Person)
            cols << QStringLiteral("A00 VARCHAR(36) COLLATE NOCASE NOT NULL PRIMARY KEY");
        else if (c.name == QLatin1String("A00"))
            cols << QStringLiteral("A00 VARCHAR(36) COLLATE NOCASE NOT NULL REFERENCES A01(A00) ON DELETE CASCADE");
        else
            cols << columnDdl(c);
    }
    QStringList ddl{QStringLiteral("CREATE TABLE %1 (%2)").arg(t.name, cols.join(QLatin1String(", ")))};
    if (t.role == TableRole::PersonSet)
        ddl << QStringLiteral("CREATE %1INDEX %2_A00 ON %2 (A00)")
                   .arg(t.name == QLatin1String("A37") ? QStringLiteral("UNIQUE ") : QString(), t.name);
    else
        ddl << QStringLiteral("CREATE INDEX A01_A01B00 ON A01 (A01B00)");
    return ddl;
}

QStringList unitTableDdl()
{
    QStringList cols;
    for (const ColumnDef &c : unitTable().columns)
        cols << columnDdl(c);
    return {QStringLiteral("CREATE TABLE B01 (%1)").arg(cols.join(QLatin1String(", "))),
            QStringLiteral("CREATE INDEX B01_DmCod ON B01 (DmCod)"),
            QStringLiteral("CREATE INDEX B01_DmLevCod ON B01 (DmLevCod)")};
}

// A braced identifier in the registry form, made by the database for every new S_GUID row.
const char kGuidDefault[] =
    "('{' || hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-4' || substr(hex(randomblob(2)), 2) || '-' || "
    "substr('89AB', 1 + (abs(random()) % 4), 1) || substr(hex(randomblob(2)), 2) || '-' || hex(randomblob(6)) || '}')";

QStringList systemTableDdl()
{
    return {
        QStringLiteral("CREATE TABLE S_InfoTable (TblName VARCHAR(20) COLLATE NOCASE, TblDesc VARCHAR(50) COLLATE NOCASE, "
                       "Property BOOLEAN, OtherProp VARCHAR(50) COLLATE NOCASE)"),
        QStringLiteral("CREATE TABLE s_CodeTableDefine (dmgrp VARCHAR(20) COLLATE NOCASE PRIMARY KEY, "
                       "codtbldsc VARCHAR(50) COLLATE NOCASE)"),
        QStringLiteral("CREATE TABLE s_CodeLevDefine (dmgrp VARCHAR(20) COLLATE NOCASE, LevelNum INTEGER, Bit INTEGER, "
                       "PRIMARY KEY (dmgrp, LevelNum))"),
        QStringLiteral("CREATE TABLE S_GUID (id VARCHAR(38) COLLATE NOCASE DEFAULT %1, val VARCHAR(10) COLLATE NOCASE)")
            .arg(QLatin1String(kGuidDefault)),
        QStringLiteral("CREATE TABLE Version (VerCod VARCHAR(10) COLLATE NOCASE, Ver VARCHAR(50) COLLATE NOCASE, "
                       "VerValue VARCHAR(10) COLLATE NOCASE)"),
    };
}

// Runs DDL as written, past the Jet translator: the stored schema must be plain SQLite, usable by any
// SQLite client (a translated "+" would call a function only this program registers).
void executePlain(Connection &db, const QString &ddl)
{
    db.check(sqlite3_exec(db.handle(), ddl.toUtf8().constData(), nullptr, nullptr, nullptr), ddl);
}

void insertRows(Connection &db, const QString &table, const QStringList &columns, const QList<QVariantList> &rows)
{
    Recordset rs = db.openRecordset(QStringLiteral("select %1 from %2 where 1 = 0").arg(columns.join(','), table),
                                    CursorKind::Updatable);
    for (const QVariantList &row : rows) {
        rs.addNew();
        for (int i = 0; i < columns.size(); ++i)
            rs.setValue(i, row.value(i));
        rs.update();
    }
}

void loadCodeTable(Connection &db, const QString &dir, const CodeTableFile &t)
{
    executePlain(db, QStringLiteral("CREATE TABLE %1 (DmCod VARCHAR(30) COLLATE NOCASE PRIMARY KEY, DmCpt VARCHAR(200) COLLATE NOCASE, "
                              "DmAttr BOOLEAN, DmHnd VARCHAR(100) COLLATE NOCASE)").arg(t.name));
    const QString path = QDir(dir).filePath(t.name + QStringLiteral(".tsv"));
    if (!QFileInfo::exists(path))
        die(QStringLiteral("code table %1: data file %2 is missing").arg(t.name, path));
    QList<QVariantList> rows;
    QList<CodeRow> codes;
    for (const QStringList &f : readTsv(path, 4)) {
        rows << QVariantList{f[0], f[1], f[2] == QLatin1String("1"), f[3]};
        codes << CodeRow{f[0], f[1], f[2] == QLatin1String("1"), f[3]};
    }
    const QStringList faults = checkCodeTable(t.name, t.bits, codes);
    if (!faults.isEmpty())
        die(faults.join(QLatin1Char('\n')));
    try {
        insertRows(db, t.name, {"DmCod", "DmCpt", "DmAttr", "DmHnd"}, rows);
    } catch (const DbError &e) {
        die(QStringLiteral("code table %1: %2").arg(t.name, e.description()));
    }
}

QList<CodeTableFile> readCodeTableList(const QString &dir)
{
    QList<CodeTableFile> list;
    for (const QStringList &f : readTsv(QDir(dir).filePath(QStringLiteral("tables.tsv")), 3)) {
        CodeTableFile t{f[0], f[1], {}};
        for (const QString &b : f[2].split(QLatin1Char(',')))
            t.bits << b.trimmed().toInt();
        list << t;
    }
    for (const QString &needed : codeTableNames()) {
        const bool listed = std::any_of(list.begin(), list.end(), [&](const CodeTableFile &t) { return t.name == needed; });
        if (!listed)
            die(QStringLiteral("code table %1 is not listed in tables.tsv").arg(needed));
    }
    return list;
}

void build(const QString &codesDir, const QString &path)
{
    QFile::remove(path);
    sqlite3 *raw = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &raw) != SQLITE_OK)
        die(QStringLiteral("cannot create %1").arg(path));
    sqlite3_close(raw);

    Connection db;
    db.openFile(path);
    db.execute(QStringLiteral("PRAGMA page_size = 4096"));
    Transaction tx(db);
    for (const TableDef &t : personTables())
        for (const QString &ddl : personTableDdl(t))
            executePlain(db, ddl);
    for (const QString &ddl : unitTableDdl() + systemTableDdl())
        executePlain(db, ddl);

    const QList<CodeTableFile> codeTables = readCodeTableList(codesDir);
    QList<QVariantList> defines, levels;
    for (const CodeTableFile &t : codeTables) {
        loadCodeTable(db, codesDir, t);
        defines << QVariantList{t.name, t.caption};
        for (int i = 0; i < t.bits.size(); ++i)
            levels << QVariantList{t.name, i + 1, t.bits[i]};
    }
    for (int level = 1; level <= 5; ++level)
        levels << QVariantList{QStringLiteral("B01"), level, level * 3};
    insertRows(db, QStringLiteral("s_CodeTableDefine"), {"dmgrp", "codtbldsc"}, defines);
    insertRows(db, QStringLiteral("s_CodeLevDefine"), {"dmgrp", "LevelNum", "Bit"}, levels);

    QList<QVariantList> infoTables;
    for (const TableDef &t : personTables())
        infoTables << QVariantList{t.name, t.caption, t.property, QVariant()};
    insertRows(db, QStringLiteral("S_InfoTable"), {"TblName", "TblDesc", "Property", "OtherProp"}, infoTables);
    insertRows(db, QStringLiteral("Version"), {"VerCod", "Ver", "VerValue"},
               {{QStringLiteral("1"), QStringLiteral("1.0"), QStringLiteral("EF")}});
    tx.commit();
    db.execute(QStringLiteral("VACUUM"));
    db.close();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: make-database CODES_DIR OUTPUT\n");
        return 2;
    }
    const QString output = args[2];
    const QString temp = output + QStringLiteral(".building");
    try {
        build(args[1], temp);
    } catch (const DbError &e) {
        QFile::remove(temp);
        std::fprintf(stderr, "make-database: %s\n", qPrintable(e.description()));
        return 1;
    }
    QFile::remove(output);
    if (!QFile::rename(temp, output)) {
        std::fprintf(stderr, "make-database: cannot write %s\n", qPrintable(output));
        return 1;
    }
    return 0;
}
