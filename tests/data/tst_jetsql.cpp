// The Jet dialect on SQLite: each feature the program's statements use, on a small fixture.
#include "TestSupport.h"
#include "data/Database.h"
#include "data/JetSql.h"

#include <QTemporaryDir>
#include <QTest>

class TestJetSql : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    Connection m_db;

    QVariant scalar(const QString &sql)
    {
        Recordset rs = m_db.openRecordset(sql);
        return rs.eof() ? QVariant(QStringLiteral("<no row>")) : rs.value(0);
    }

private slots:
    void initTestCase()
    {
        const QString path = m_dir.filePath(QStringLiteral("t.mdb"));
        CreateEmptyDatabase(path);
        m_db.openFile(path);
        for (const char *sql : {
                 "create table A01 (A00 varchar(36) collate nocase primary key, A0101 varchar(50) collate nocase,"
                 " A0104 varchar(10) collate nocase, A0107 datetime, A01098 numeric, A01B00 varchar(15) collate nocase,"
                 " A01024 boolean)",
                 "create table GB22611 (DmCod varchar(10) collate nocase primary key, DmCpt varchar(50) collate nocase,"
                 " DmAttr boolean, DmHnd varchar(20) collate nocase)",
                 "create table B01 (DmCod varchar(15) collate nocase, DmLevCod varchar(15) collate nocase, DmCpt varchar(50))",
                 "insert into GB22611 values ('1','男性',1,'NX'), ('2','女性',1,'NX'), ('9','未说明的性别',null,null)",
                 "insert into A01 values ('p1','张三','1','1970-03-05',2,'001000000000000',1),"
                 " ('p2','李四','2','1981-11-20',1,'001001000000000',0), ('p3',null,'7',null,3,null,null)",
                 "insert into B01 values ('001000000000000','001','本级'), ('001001000000000','001001','下级'),"
                 " ('00100A000000000','00100A','甲'), ('002000000000000','002','二')"})
            m_db.execute(QString::fromUtf8(sql));
    }

    void features_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariant>("expected");
        auto row = [](const char *name, const char *sql, const QVariant &v) {
            QTest::newRow(name) << QString::fromUtf8(sql) << v;
        };
        row("mid start and length", "select mid('ABCDEFG',2,3)", "BCD");
        row("mid past the end", "select mid('ABC',5,2)", "");
        row("mid without length", "select mid('ABCDEF',3)", "CDEF");
        row("mid of null", "select mid(null,1,2) is null", 1LL);
        row("len counts characters", "select len('专家abc')", 5LL);
        row("len of null", "select len(null) is null", 1LL);
        row("trim", "select trim('  x y  ')", "x y");
        row("iif true", "select iif(1=1,'a','b')", "a");
        row("iif null condition", "select IIf(null,'a','b')", "b");
        row("iif is null", "select IIf(A0101 is null,'',A0101) from A01 where A00='p3'", "");
        row("format yyyy-mm-dd", "select format(A0107,'yyyy-mm-dd') from A01 where A00='p1'", "1970-03-05");
        row("format yyyy.mm.dd", "select format(A0107,'yyyy.mm.dd') from A01 where A00='p1'", "1970.03.05");
        row("format upper YYYY.MM", "select format(A0107,'YYYY.MM') from A01 where A00='p2'", "1981.11");
        row("format upper YYYY.MM.DD", "select format(A0107,'YYYY.MM.DD') from A01 where A00='p2'", "1981.11.20");
        row("format yyyy.mm", "select format(A0107,'yyyy.mm') from A01 where A00='p1'", "1970.03");
        row("format of null", "select format(A0107,'yyyy.mm') is null from A01 where A00='p3'", 1LL);
        row("plus concatenates texts", "select mid(DmCod,1,3) + mid(DmCod,7,9) + '000' from B01 where DmLevCod='001001'",
            "001000000000000");
        row("plus adds numbers", "select A01098 + 1 from A01 where A00='p1'", 3LL);
        row("plus with null is null", "select (A0101 + 'x') is null from A01 where A00='p3'", 1LL);
        row("plus inside iif", "select iif(len(DmlevCod)>3,mid(DmlevCod,1,3) + mid(DmlevCod,4,len(DmlevCod)-3),'-')"
                               " from B01 where DmLevCod='001001'", "001001");
        row("minus and plus chain", "select 10 - 3 + 2", 9LL);
        row("like with percent", "select count(*) from GB22611 where DmCpt like '%性%'", 3LL);
        row("like ignores case", "select count(1) from GB22611 where DmHnd like '%n%x%'", 2LL);
        row("true compares yes/no", "select count(*) from A01 where A01024 = true", 1LL);
        row("false compares yes/no", "select count(*) from A01 where A01024 = false", 1LL);
        row("iif null to false", "select count(*) from GB22611 where iif(dmattr is null,false,dmattr) = false", 1LL);
        row("top without order", "select top 1 A00 from A01 where A01098 > 1 order by A01098 desc", "p3");
        row("top with order", "select top 2 A00 from A01 order by A01098", "p2");
        row("top counts rows", "select count(*) from (select top 2 A00 from A01)", 2LL);
        row("distinct", "select count(*) from (select distinct mid(DmCod,1,3) from B01)", 2LL);
        row("max over text, letters after digits", "select max(mid(dmcod,4,3)) from B01 where dmCod like '001%'", "00A");
        row("names in any case", "SELECT a0101 FROM a01 WHERE a00 = 'P1'", "张三");
        row("bracketed names", "select [A0101] from [A01] where A00='p2'", "李四");
        row("nested left joins with aliases",
            "Select GB22611_A0104.dmcpt as A0104 From ((A01 LEFT JOIN GB22611 GB22611_A0104 ON A01.A0104 = "
            "GB22611_A0104.dmcod) LEFT JOIN B01 B01_Dept ON A01.A01B00 = B01_Dept.dmcod) where A01.A00 = 'p2'", "女性");
        row("unmatched code shows null",
            "Select GB22611_A0104.dmcpt is null From (A01 LEFT JOIN GB22611 GB22611_A0104 ON A01.A0104 = "
            "GB22611_A0104.dmcod) where A01.A00 = 'p3'", 1LL);
        row("apostrophe inside a literal", "select 'O''Brien' + ' x'", "O'Brien x");
    }

    void features()
    {
        QFETCH(QString, sql);
        QFETCH(QVariant, expected);
        const QVariant got = scalar(sql);
        QCOMPARE(got.toString(), expected.toString());
    }

    void deleteStarAndUpdateConcatenation()
    {
        m_db.execute(QStringLiteral("create table X (a varchar(20))"));
        m_db.execute(QStringLiteral("insert into X values ('1'), ('2')"));
        m_db.execute(QStringLiteral("update X set a = a + '-' + 'z' where a = '1'"));
        QCOMPARE(scalar(QStringLiteral("select a from X where a like '1%'")).toString(), QStringLiteral("1-z"));
        m_db.execute(QStringLiteral("delete * from X where a = '2'"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from X")).toInt(), 1);
        m_db.execute(QStringLiteral("DELETE * FROM X"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from X")).toInt(), 0);
    }

    void translationLeavesLiteralsAlone()
    {
        QCOMPARE(translateJet(QStringLiteral("select 'top 5 + delete * from' from t")),
                 QStringLiteral("select 'top 5 + delete * from' from t"));
        QCOMPARE(translateJet(QStringLiteral("select top 3 a from t order by a")),
                 QStringLiteral("select a from t order by a LIMIT 3"));
    }

    void jetFormatPatterns_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero padded") << "2001-02-03" << "yyyy-mm-dd" << "2001-02-03";
        QTest::newRow("with time") << "2001-02-03 04:05:06" << "YYYY.MM.DD" << "2001.02.03";
        QTest::newRow("not a date") << "abc" << "yyyy.mm" << "abc";
    }

    void jetFormatPatterns()
    {
        QFETCH(QString, value);
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        QCOMPARE(jetFormat(value, pattern), expected);
    }
};

QTEST_GUILESS_MAIN(TestJetSql)
#include "tst_jetsql.moc"
