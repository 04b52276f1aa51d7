// The code tables: the checks make-database applies, the data files in database/codes, and the
// code picker's queries on the built Dravik.mdb.
#include "data/Database.h"
#include "data/Schema.h"
#include "database/codecheck.h"
#include "units/fmGrpCod.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

QString sourceDir()
{
    const QString dir = qEnvironmentVariable("WELVARIN_SOURCE_DIR");
    return dir.isEmpty() ? QDir::currentPath() : dir;
}

QString databasePath()
{
    const QString explicitPath = qEnvironmentVariable("WELVARIN_DATABASE");
    if (!explicitPath.isEmpty())
        return explicitPath;
    const QString build = qEnvironmentVariable("WELVARIN_BUILD_DIR");
    return QDir(build.isEmpty() ? QDir::currentPath() : build).filePath(QStringLiteral("Dravik.mdb"));
}

// Lines of a tab-separated data file, header first.
QList<QStringList> readTsv(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    QList<QStringList> lines;
    for (const QString &line : QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lines << line.split(QLatin1Char('\t'));
    return lines;
}

struct TableInfo {
    QString name;
    QString title;
    QList<int> bits;
};

QList<TableInfo> listedTables()
{
    QList<TableInfo> tables;
    const auto lines = readTsv(QDir(sourceDir()).filePath(QStringLiteral("database/codes/tables.tsv")));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        TableInfo t;
        t.name = lines[i].value(0);
        t.title = lines[i].value(1);
        for (const QString &b : lines[i].value(2).split(QLatin1Char(',')))
            t.bits << b.toInt();
        tables << t;
    }
    return tables;
}

QList<CodeRow> rowsOf(const QList<QStringList> &lines)
{
    QList<CodeRow> rows;
    for (qsizetype i = 1; i < lines.size(); ++i)
        rows << CodeRow{lines[i].value(0), lines[i].value(1), lines[i].value(2) == QLatin1String("1"),
                        lines[i].value(3)};
    return rows;
}

} // namespace

Q_DECLARE_METATYPE(CodeRow)

class TestCodeTables : public QObject {
    Q_OBJECT

private slots:
    void checkFindsFaults_data();
    void checkFindsFaults();
    void dataFilesAreWellFormed();
    void makeDatabaseRefusesFaultyData_data();
    void makeDatabaseRefusesFaultyData();
    void pickerQueriesOnBuiltDatabase();
    void typedLookupFindsKnownValues_data();
    void typedLookupFindsKnownValues();
};

void TestCodeTables::checkFindsFaults_data()
{
    QTest::addColumn<QList<int>>("bits");
    QTest::addColumn<QList<CodeRow>>("rows");
    QTest::addColumn<QStringList>("expected"); // one fragment per expected message, in order

    const QList<int> two{1, 3};
    QTest::newRow("good hierarchical table")
        << two << QList<CodeRow>{{"1", "机关", false, "JG"}, {"101", "书记", true, "SJ"}, {"2", "企业", true, "QY"}}
        << QStringList{};
    QTest::newRow("empty table") << two << QList<CodeRow>{} << QStringList{"code table T: missing or empty"};
    QTest::newRow("no levels") << QList<int>{} << QList<CodeRow>{{"1", "a", true, ""}}
                               << QStringList{"no levels defined", "row \"1\": length 1 matches no level"};
    QTest::newRow("levels not rising") << QList<int>{2, 2} << QList<CodeRow>{{"11", "a", true, ""}}
                                       << QStringList{"level 2 is not a positive length"};
    QTest::newRow("code repeats")
        << two << QList<CodeRow>{{"1", "a", true, ""}, {"1", "b", true, ""}} << QStringList{"row \"1\": code repeats"};
    QTest::newRow("empty caption") << two << QList<CodeRow>{{"1", " ", true, ""}}
                                   << QStringList{"row \"1\": empty caption"};
    QTest::newRow("length matches no level") << two << QList<CodeRow>{{"1", "a", true, ""}, {"12", "b", true, ""}}
                                             << QStringList{"row \"12\": length 2 matches no level"};
    QTest::newRow("parent missing") << two << QList<CodeRow>{{"1", "a", true, ""}, {"201", "b", true, ""}}
                                    << QStringList{"row \"201\": parent code \"2\" missing"};
    QTest::newRow("empty code") << two << QList<CodeRow>{{"1", "a", true, ""}, {"", "b", true, ""}}
                                << QStringList{"row 2: empty code"};
}

void TestCodeTables::checkFindsFaults()
{
    QFETCH(QList<int>, bits);
    QFETCH(QList<CodeRow>, rows);
    QFETCH(QStringList, expected);

    const QStringList errors = checkCodeTable(QStringLiteral("T"), bits, rows);
    QCOMPARE(errors.size(), expected.size());
    for (qsizetype i = 0; i < errors.size(); ++i) {
        QVERIFY2(errors[i].contains(expected[i]), qPrintable(errors[i]));
        QVERIFY2(errors[i].startsWith(QLatin1String("code table T")), qPrintable(errors[i]));
    }
}

void TestCodeTables::dataFilesAreWellFormed()
{
    const QList<TableInfo> tables = listedTables();
    QStringList names;
    for (const TableInfo &t : tables)
        names << t.name;
    names.sort();
    QStringList wanted = codeTableNames();
    wanted.removeAll(QStringLiteral("B01"));
    QCOMPARE(names, wanted);

    const QRegularExpression hnd(QStringLiteral("^[A-Z0-9]+$"));
    for (const TableInfo &t : tables) {
        QVERIFY2(!t.title.isEmpty() && !t.title.endsWith(QStringLiteral("代码表")), qPrintable(t.name));
        const auto lines = readTsv(QDir(sourceDir()).filePath(QStringLiteral("database/codes/%1.tsv").arg(t.name)));
        QVERIFY2(!lines.isEmpty(), qPrintable(t.name));
        QCOMPARE(lines[0], (QStringList{"DmCod", "DmCpt", "DmAttr", "DmHnd"}));
        QString previous;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QStringList &f = lines[i];
            const QString where = QStringLiteral("%1 line %2").arg(t.name).arg(i + 1);
            QVERIFY2(f.size() == 4, qPrintable(where));
            QVERIFY2(f[2] == QLatin1String("0") || f[2] == QLatin1String("1"), qPrintable(where));
            QVERIFY2(hnd.match(f[3]).hasMatch(), qPrintable(where + QStringLiteral(": DmHnd ") + f[3]));
            QVERIFY2(previous < f[0], qPrintable(where + QStringLiteral(": not sorted")));
            previous = f[0];
        }
        const QStringList errors = checkCodeTable(t.name, t.bits, rowsOf(lines));
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    }
}

void TestCodeTables::makeDatabaseRefusesFaultyData_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("appended"); // a line added to the table's data file; empty: remove the file
    QTest::addColumn<QString>("message");

    QTest::newRow("missing parent") << "ZB03" << "71\t无上级\t1\tWSJ" << "code table ZB03, row \"71\": parent code \"7\" missing";
    QTest::newRow("length of no level") << "ZB03" << "123\t过长\t1\tGC" << "code table ZB03, row \"123\": length 3 matches no level";
    QTest::newRow("repeated code") << "GB22611" << "1\t男\t1\tN" << "code table GB22611, row \"1\": code repeats";
    QTest::newRow("empty caption") << "GB6865" << "5\t\t1\t" << "code table GB6865, row \"5\": empty caption";
    QTest::newRow("missing table") << "BJB18" << "" << "BJB18";
}

// make-database checks every table before it writes the database, names the table and the
// row, and leaves no database behind.
void TestCodeTables::makeDatabaseRefusesFaultyData()
{
    QFETCH(QString, table);
    QFETCH(QString, appended);
    QFETCH(QString, message);

    const QString tool = QDir(qEnvironmentVariable("WELVARIN_BUILD_DIR")).filePath(QStringLiteral("make-database"));
    if (!QFileInfo::exists(tool))
        QSKIP("make-database has not been built");
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QDir codes(QDir(sourceDir()).filePath(QStringLiteral("database/codes")));
    const QString copy = tmp.filePath(QStringLiteral("codes"));
    QVERIFY(QDir().mkpath(copy));
    for (const QString &name : codes.entryList({QStringLiteral("*.tsv")}, QDir::Files))
        QVERIFY(QFile::copy(codes.filePath(name), QDir(copy).filePath(name)));
    QFile data(QDir(copy).filePath(table + QStringLiteral(".tsv")));
    if (appended.isEmpty()) {
        QVERIFY(data.remove());
    } else {
        QVERIFY(data.open(QIODevice::Append));
        data.write(appended.toUtf8() + '\n');
        data.close();
    }

    const QString output = tmp.filePath(QStringLiteral("Dravik.mdb"));
    QProcess p;
    p.start(tool, {copy, output});
    QVERIFY(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(p.exitCode() != 0, qPrintable(err));
    QVERIFY2(err.contains(message), qPrintable(err));
    QVERIFY(!QFileInfo::exists(output));
}

// For every code table, the statements the code picker runs when it opens (title, level
// widths, the tree level by level) and the typed lookup, as the picker writes them.
void TestCodeTables::pickerQueriesOnBuiltDatabase()
{
    const QString path = databasePath();
    if (!QFileInfo::exists(path))
        QSKIP("Dravik.mdb has not been built");
    QVERIFY2(QFileInfo(path).size() < 20 * 1024 * 1024, "Dravik.mdb is 20 MB or more");

    Connection db;
    db.openFile(path);
    const QList<TableInfo> tables = listedTables();
    QVERIFY(!tables.isEmpty());
    for (const TableInfo &t : tables) {
        const QByteArray name = t.name.toUtf8();

        Recordset title = db.openRecordset(
            QStringLiteral("select codtbldsc from s_CodeTableDefine where dmgrp ='%1' ").arg(t.name));
        QVERIFY2(!title.eof(), name);
        QCOMPARE(title.value(QStringLiteral("codtbldsc")).toString(), t.title);

        Recordset levels = db.openRecordset(
            QStringLiteral("select bit from s_CodeLevDefine where dmgrp ='%1' order by levelnum").arg(t.name));
        QList<int> widths;
        for (; !levels.eof(); levels.moveNext())
            widths << levels.value(0).toInt();
        QCOMPARE(widths, t.bits);

        // The tree: every row of level i > 0 hangs under a node of level i - 1, and the
        // levels together show every row of the table.
        QSet<QString> above;
        int shown = 0;
        int selectable = 0;
        for (qsizetype i = 0; i < widths.size(); ++i) {
            Recordset rs = db.openRecordset(
                QStringLiteral("select dmcod,dmcpt,iif(dmattr is null,false,dmattr) as dmattr  from %1 where "
                               "dmcod<>''  and dmcpt<>''    and len(dmcod) =%2  order by dmcod")
                    .arg(t.name)
                    .arg(widths[i]));
            if (i == 0)
                QVERIFY2(rs.recordCount() > 0, name);
            QSet<QString> here;
            for (; !rs.eof(); rs.moveNext()) {
                const QString cod = rs.value(QStringLiteral("dmcod")).toString();
                QVERIFY2(i == 0 || above.contains(cod.left(widths[i - 1])), qPrintable(t.name + QLatin1Char(' ') + cod));
                QVERIFY2(!rs.value(QStringLiteral("dmcpt")).toString().isEmpty(), qPrintable(cod));
                if (rs.value(QStringLiteral("dmattr")).toBool())
                    ++selectable;
                here.insert(cod);
            }
            shown += int(here.size());
            above = here;
        }
        Recordset all = db.openRecordset(QStringLiteral("select count(*) from %1").arg(t.name));
        QCOMPARE(shown, all.value(0).toInt());
        QVERIFY2(selectable > 0, name);

        // Typed lookup by the pinyin initials of the first selectable row that has two or more.
        Recordset sample = db.openRecordset(
            QStringLiteral("select dmcod, dmhnd from %1 where dmattr = true and len(dmhnd) >= 2 order by dmcod")
                .arg(t.name));
        QVERIFY2(!sample.eof(), name);
        const QString cod = sample.value(0).toString();
        const QString typed = sample.value(1).toString().left(2).toLower();
        Recordset found = db.openRecordset(
            QStringLiteral("select dmcod,dmcpt,iif(dmhnd is null, '',dmhnd) as dmhnd  from %1 where dmattr =true and   "
                           "dmcod<>''  and dmcpt<>''   and  ( DmCpt like '%2' or   DmHnd like '%2')     order by dmcod")
                .arg(t.name, fmGrpCod::lookupPattern(typed)));
        QStringList codes;
        for (; !found.eof(); found.moveNext())
            codes << found.value(0).toString();
        QVERIFY2(codes.contains(cod), qPrintable(QStringLiteral("%1: %2 not found by %3").arg(t.name, cod, typed)));
        QStringList sorted = codes;
        sorted.sort();
        QCOMPARE(codes, sorted);
    }
}

void TestCodeTables::typedLookupFindsKnownValues_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("caption"); // empty: the code must not be found (a group heading)

    QTest::newRow("ethnic group by initials") << "GB3304" << "hz" << "01" << "汉族";
    QTest::newRow("ethnic group, polyphone") << "GB3304" << "zz" << "04" << "藏族";
    QTest::newRow("sex by caption") << "GB22611" << "女" << "2" << "女";
    QTest::newRow("political status") << "GB4762" << "zgdy" << "01" << "中共党员";
    QTest::newRow("country, numeric code") << "GB2659" << "zg" << "156" << "中国";
    QTest::newRow("language") << "GBT4880" << "yy" << "en" << "英语";
    QTest::newRow("province") << "ZB01" << "bjs" << "11" << "北京市";
    QTest::newRow("county") << "BJB44" << "hdq" << "110108" << "海淀区";
    QTest::newRow("city, polyphone") << "ZB01" << "cqs" << "50" << "重庆市";
    QTest::newRow("title") << "GB8561" << "gjgcs" << "082" << "高级工程师";
    QTest::newRow("industry division") << "GBT4754" << "rjhxxjsfwy" << "I65" << "软件和信息技术服务业";
    QTest::newRow("degree") << "GBT6864" << "gxbsxw" << "208" << "工学博士学位";
    QTest::newRow("title series is a heading") << "GB8561" << "gdxxjs" << "010" << "";
    QTest::newRow("unit nature heading") << "ZB04" << "jg" << "1" << "";
}

void TestCodeTables::typedLookupFindsKnownValues()
{
    QFETCH(QString, table);
    QFETCH(QString, typed);
    QFETCH(QString, code);
    QFETCH(QString, caption);

    const QString path = databasePath();
    if (!QFileInfo::exists(path))
        QSKIP("Dravik.mdb has not been built");
    Connection db;
    db.openFile(path);
    Recordset rs = db.openRecordset(
        QStringLiteral("select dmcod,dmcpt,iif(dmhnd is null, '',dmhnd) as dmhnd  from %1 where dmattr =true and   "
                       "dmcod<>''  and dmcpt<>''   and  ( DmCpt like '%2' or   DmHnd like '%2')     order by dmcod")
            .arg(table, fmGrpCod::lookupPattern(typed)));
    QString seen;
    for (; !rs.eof(); rs.moveNext()) {
        if (rs.value(0).toString() == code)
            seen = rs.value(1).toString();
    }
    QCOMPARE(seen, caption);
}

QTEST_GUILESS_MAIN(TestCodeTables)
#include "tst_codetables.moc"
