// The access layer: cursors, field access, updatable and unconnected recordsets, transactions,
// the cascade from A01, and the persisted XML form.
#include "TestSupport.h"
#include "app/Log.h"
#include "data/Database.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <future>
#include <thread>

class TestRecordset : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    Connection m_db;

    int count(const QString &table)
    {
        return m_db.openRecordset(QStringLiteral("select count(*) from ") + table).value(0).toInt();
    }

    static QString rowsetXml(const QString &data)
    {
        return QStringLiteral(
                   "<xml xmlns:s=\"uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882\" xmlns:dt=\"uuid:C2F41010-65B3-11d1-A29F-00AA00C14882\""
                   " xmlns:rs=\"urn:schemas-microsoft-com:rowset\" xmlns:z=\"#RowsetSchema\"><s:Schema id=\"RowsetSchema\">"
                   "<s:ElementType name=\"row\" content=\"eltOnly\">"
                   "<s:AttributeType name=\"d\" rs:number=\"1\"><s:datatype dt:type=\"dateTime\"/></s:AttributeType>"
                   "<s:AttributeType name=\"f\" rs:number=\"2\"><s:datatype dt:type=\"float\"/></s:AttributeType>"
                   "</s:ElementType></s:Schema><rs:data>%1</rs:data></xml>")
            .arg(data);
    }

private slots:
    void initTestCase()
    {
        const QString path = m_dir.filePath(QStringLiteral("t.mdb"));
        CreateEmptyDatabase(path);
        m_db.openFile(path);
        m_db.execute(QStringLiteral("create table P (id varchar(36) collate nocase primary key, name varchar(50),"
                                    " born datetime, ok boolean, amount numeric, n integer)"));
        m_db.execute(QString::fromUtf8("insert into P values ('a','张三','1970-03-05',1,12.5,1),"
                                       " ('b','O''Brien',null,0,null,2), ('c',null,'2001-02-03 04:05:06',null,3,3)"));
    }

    void emptySnapshot()
    {
        Recordset rs = m_db.openRecordset(QStringLiteral("select * from P where 1 = 0"));
        QVERIFY(rs.eof());
        QVERIFY(rs.bof());
        QCOMPARE(rs.recordCount(), 0);
        QCOMPARE(rs.fieldCount(), 6);
        QVERIFY_THROWS_EXCEPTION(DbError, rs.value(0));
    }

    void navigationAndValues()
    {
        Recordset rs = m_db.openRecordset(QStringLiteral("select id, Name as Who, born, ok, amount from P order by n"));
        QCOMPARE(rs.recordCount(), 3);
        QVERIFY(!rs.eof() && !rs.bof());
        QCOMPARE(rs.value(QStringLiteral("WHO")).toString(), QString::fromUtf8("张三"));
        QCOMPARE(rs.value(QStringLiteral("born")).toDate(), QDate(1970, 3, 5));
        QCOMPARE(rs.value(QStringLiteral("ok")).typeId(), QMetaType::Bool);
        QCOMPARE(rs.value(QStringLiteral("amount")).toDouble(), 12.5);
        rs.moveNext();
        QVERIFY(rs.value(QStringLiteral("born")).isNull());
        QCOMPARE(rs.value(QStringLiteral("ok")).toBool(), false);
        rs.moveLast();
        QCOMPARE(rs.value(0).toString(), QStringLiteral("c"));
        QCOMPARE(rs.value(2).toDateTime(), QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)));
        rs.moveNext();
        QVERIFY(rs.eof());
        rs.moveFirst();
        rs.movePrevious();
        QVERIFY(rs.bof());
        QVERIFY_THROWS_EXCEPTION(DbError, rs.value(QStringLiteral("nosuchfield")));
    }

    void forwardOnlyAndExecute()
    {
        Recordset rs = m_db.openRecordset(QStringLiteral("select count(*) from P"), CursorKind::ForwardOnly);
        QCOMPARE(rs.value(0).toInt(), 3);
        Recordset none = m_db.execute(QStringLiteral("update P set n = n where 1 = 0"));
        QCOMPARE(none.fieldCount(), 0);
        QVERIFY_THROWS_EXCEPTION(DbError, m_db.execute(QStringLiteral("select * from NoSuchTable")));
    }

    void updatableInsertsAndChanges()
    {
        Recordset rs = m_db.openRecordset(QStringLiteral("select * from P where 1 = 0"), CursorKind::Updatable);
        rs.addNew();
        rs.setValue(QStringLiteral("ID"), QStringLiteral("d"));
        rs.setValue(QStringLiteral("name"), QStringLiteral("it's"));
        rs.setValue(QStringLiteral("born"), QDate(1999, 12, 31));
        rs.setValue(QStringLiteral("ok"), true);
        rs.update();
        Recordset back = m_db.openRecordset(QStringLiteral("select name, born, ok from P where id = 'd'"));
        QCOMPARE(back.value(0).toString(), QStringLiteral("it's"));
        QCOMPARE(back.value(1).toDate(), QDate(1999, 12, 31));
        QCOMPARE(back.value(2).toBool(), true);

        Recordset edit = m_db.openRecordset(QStringLiteral("select name from P where id = 'd'"), CursorKind::Updatable);
        edit.setValue(0, QStringLiteral("changed"));
        edit.update();
        QCOMPARE(m_db.openRecordset(QStringLiteral("select name from P where id = 'd'")).value(0).toString(),
                 QStringLiteral("changed"));
        m_db.execute(QStringLiteral("delete from P where id = 'd'"));

        Recordset readOnly = m_db.openRecordset(QStringLiteral("select * from P"));
        QVERIFY_THROWS_EXCEPTION(DbError, readOnly.addNew());
    }

    void unconnectedRecordset()
    {
        Recordset rs;
        rs.appendField(QStringLiteral("A00"), FieldType::Text, 36);
        rs.appendField(QStringLiteral("Page"), FieldType::Integer);
        rs.openUnconnected();
        QVERIFY(rs.eof() && rs.bof());
        for (int i = 0; i < 3; ++i) {
            rs.addNew();
            rs.setValue(QStringLiteral("a00"), QStringLiteral("id%1").arg(i));
            rs.setValue(1, i);
            rs.update();
        }
        QCOMPARE(rs.recordCount(), 3);
        rs.moveFirst();
        QCOMPARE(rs.value(QStringLiteral("A00")).toString(), QStringLiteral("id0"));
    }

    void transactionRollsBackUnlessCommitted()
    {
        {
            Transaction tx(m_db);
            m_db.execute(QStringLiteral("insert into P (id) values ('t1')"));
        }
        QCOMPARE(count(QStringLiteral("P where id = 't1'")), 0);
        {
            Transaction tx(m_db);
            m_db.execute(QStringLiteral("insert into P (id) values ('t2')"));
            tx.commit();
        }
        QCOMPARE(count(QStringLiteral("P where id = 't2'")), 1);
        m_db.execute(QStringLiteral("delete from P where id = 't2'"));
        QVERIFY(!m_db.inTransaction());
    }

    void xmlRoundTrip()
    {
        Recordset rs = m_db.openRecordset(QStringLiteral(
            "select id, name as \"Full Name\", born, ok, amount, n, 'x' as \"1st\" from P order by n desc"));
        const QString path = m_dir.filePath(QStringLiteral("p.xml"));
        rs.save(path);

        Recordset back = Recordset::openFile(path);
        QCOMPARE(back.recordCount(), 3);
        QCOMPARE(back.fieldCount(), 7);
        for (int i = 0; i < rs.fieldCount(); ++i) {
            QCOMPARE(back.field(i).name, rs.field(i).name);
            QCOMPARE(int(back.field(i).type), int(rs.field(i).type));
        }
        for (int r = 0; r < rs.recordCount(); ++r)
            for (int c = 0; c < rs.fieldCount(); ++c) {
                const QVariant a = rs.valueAt(r, c), b = back.valueAt(r, c);
                QCOMPARE(b.isNull(), a.isNull());
                if (!a.isNull())
                    QCOMPARE(b, a);
            }
        back.moveLast();
        QCOMPARE(back.value(QStringLiteral("FULL NAME")).toString(), QString::fromUtf8("张三"));
        QCOMPARE(back.value(QStringLiteral("1ST")).toString(), QStringLiteral("x"));

        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray xml = f.readAll();
        QVERIFY(xml.contains("xmlns:rs=\"urn:schemas-microsoft-com:rowset\""));
        QVERIFY(xml.contains("rs:name=\"Full Name\""));
        QVERIFY(xml.contains("1970-03-05T00:00:00"));
    }

    void xmlEmptyRecordsetKeepsColumns()
    {
        Recordset rs = m_db.openRecordset(QStringLiteral("select * from P where 1 = 0"));
        const QString path = m_dir.filePath(QStringLiteral("empty.xml"));
        rs.save(path);
        Recordset back = Recordset::openFile(path);
        QCOMPARE(back.recordCount(), 0);
        QVERIFY(back.eof() && back.bof());
        QCOMPARE(back.fieldIndex(QStringLiteral("AMOUNT")), 4);
    }

    void xmlRejectsOtherFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not xml") << QByteArray("PK\x03\x04 binary");
        QTest::newRow("other root") << QByteArray("<html><body/></html>");
        QTest::newRow("truncated") << QByteArray("<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'><s:Schema id='RowsetSchema'>");
        QTest::newRow("no schema") << QByteArray("<xml/>");
        QTest::newRow("empty file") << QByteArray();
    }

    void xmlRejectsOtherFiles()
    {
        QFETCH(QByteArray, content);
        const QString path = m_dir.filePath(QStringLiteral("bad.xml"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        QVERIFY_THROWS_EXCEPTION(DbError, Recordset::openFile(path));
        QVERIFY_THROWS_EXCEPTION(DbError, Recordset::openFile(m_dir.filePath(QStringLiteral("missing.xml"))));
    }

    // Dates and numbers are taken as such only when the whole text is one; anything else keeps its
    // text, so the checks of whoever reads it see what the file holds.
    void xmlValuesTakenWhole_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QVariant>("dateValue");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QVariant>("numberValue");
        QTest::newRow("as written here") << "1999-09-01T10:20:30" << QVariant(QDateTime(QDate(1999, 9, 1), QTime(10, 20, 30)))
                                         << "2.5" << QVariant(2.5);
        QTest::newRow("midnight is a date") << "1999-09-01T00:00:00" << QVariant(QDate(1999, 9, 1)) << "-0.125" << QVariant(-0.125);
        QTest::newRow("blank for T") << "1999-09-01 10:20:30" << QVariant(QDateTime(QDate(1999, 9, 1), QTime(10, 20, 30)))
                                     << "1e3" << QVariant(1000.0);
        QTest::newRow("bare date") << "1999-09-01" << QVariant(QDate(1999, 9, 1)) << "nan" << QVariant(QStringLiteral("nan"));
        QTest::newRow("trailing junk") << "1999-09-01junk" << QVariant(QStringLiteral("1999-09-01junk"))
                                       << "inf" << QVariant(QStringLiteral("inf"));
        QTest::newRow("impossible day") << "1999-02-30T00:00:00" << QVariant(QStringLiteral("1999-02-30T00:00:00"))
                                        << "-inf" << QVariant(QStringLiteral("-inf"));
        QTest::newRow("impossible month") << "2003-13-45" << QVariant(QStringLiteral("2003-13-45"))
                                          << "1e999" << QVariant(QStringLiteral("1e999"));
        QTest::newRow("time cut short") << "1999-09-01T10:20" << QVariant(QStringLiteral("1999-09-01T10:20"))
                                        << "12" << QVariant(12.0);
        QTest::newRow("other separators") << "1999-09-01X10:20:30" << QVariant(QStringLiteral("1999-09-01X10:20:30"))
                                          << "0" << QVariant(0.0);
        QTest::newRow("year and month") << "2003.10" << QVariant(QStringLiteral("2003.10")) << "" << QVariant(QString());
    }

    void xmlValuesTakenWhole()
    {
        QFETCH(QString, date);
        QFETCH(QVariant, dateValue);
        QFETCH(QString, number);
        QFETCH(QVariant, numberValue);
        const QString path = m_dir.filePath(QStringLiteral("values.xml"));
        writeFile(path, rowsetXml(QStringLiteral("<z:row d=\"%1\" f=\"%2\"/>").arg(date, number)).toUtf8());
        const Recordset rs = Recordset::openFile(path);
        QCOMPARE(rs.recordCount(), 1);
        QCOMPARE(rs.value(0), dateValue);
        QCOMPARE(rs.value(1), numberValue);
    }

    // White space between the rows counts as such in a CDATA section too; other text refuses the file.
    void xmlBlankCdataIgnored()
    {
        const QString path = m_dir.filePath(QStringLiteral("cdata.xml"));
        writeFile(path, rowsetXml(QStringLiteral("<![CDATA[ \r\n\t]]><z:row d=\"2001-02-03\"/><![CDATA[]]>\n")).toUtf8());
        QCOMPARE(Recordset::openFile(path).recordCount(), 1);
        writeFile(path, rowsetXml(QStringLiteral("<![CDATA[ x ]]><z:row d=\"2001-02-03\"/>")).toUtf8());
        QVERIFY_THROWS_EXCEPTION(DbError, Recordset::openFile(path));
    }

    // The XML reader's English explanation goes to the log; the failure says in Chinese which file
    // is damaged and names the log.
    void xmlDamageToldInChinese_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("logged");  // the reader's explanation, as logged
        QTest::newRow("cut off") << rowsetXml(QStringLiteral("<z:row d=\"2001-02-03\"/>")).toUtf8().left(300)
                                 << "Premature end of document";
        QTest::newRow("empty") << QByteArray() << "Premature end of document";
        QTest::newRow("bad UTF-8") << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xml a=\"\xc3\x28\"/>")
                                   << "Encountered incorrectly encoded content";
        QTest::newRow("binary") << QByteArray("PK\x03\x04 binary") << "Start tag expected";
        QTest::newRow("mismatched end tag") << rowsetXml(QStringLiteral("<z:row d=\"2001-02-03\"></z:rowx>")).toUtf8()
                                    << "Opening and ending tag mismatch";
    }

    void xmlDamageToldInChinese()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, logged);
        const QString path = m_dir.filePath(QStringLiteral("damaged.xml"));
        writeFile(path, content);
        try {
            Recordset::openFile(path);
            QFAIL("a damaged file was read");
        } catch (const DbError &e) {
            const QString text = e.description();
            QVERIFY2(text.startsWith(QStringLiteral("文件 %1 已损坏或无法读取").arg(QDir::toNativeSeparators(path))), qPrintable(text));
            QVERIFY2(text.contains(QDir::toNativeSeparators(LogFilePath())), qPrintable(text));
            QVERIFY2(!text.contains(QRegularExpression(QStringLiteral("[A-Za-z]+ [A-Za-z]+"))), qPrintable(text));
        }
        const QString log = QString::fromUtf8(readFile(LogFilePath()));
        QVERIFY2(log.contains(QStringLiteral("%1: %2").arg(path, logged)), qPrintable(log.right(300)));
    }

    void openRefusesNonDatabase()
    {
        const QString path = m_dir.filePath(QStringLiteral("notadb.mdb"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
        f.close();
        Connection c;
        QVERIFY_THROWS_EXCEPTION(DbError, c.openFile(path));
        QVERIFY(!c.isOpen());
        QVERIFY_THROWS_EXCEPTION(DbError, c.open(connectionStringFor(m_dir.filePath(QStringLiteral("none.mdb")))));
    }

    // Another program holding the file for a moment (an exclusive lock) does not make it unreadable:
    // opening waits for the lock instead of failing at once.
    void openWaitsForABriefLock()
    {
        ProgramFolderFixture folder;
        const QString path = folder.file(QStringLiteral("Dravik.mdb"));
        std::promise<void> locked;
        std::thread holder([&] {
            Connection other;
            other.openFile(path);
            other.execute(QStringLiteral("BEGIN EXCLUSIVE"));
            locked.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            other.execute(QStringLiteral("COMMIT"));
        });
        locked.get_future().wait();
        Connection db;
        bool opened = false;
        try {
            db.openFile(path);
            opened = true;
        } catch (const DbError &e) {
            qWarning("%s", qPrintable(e.description()));
        }
        holder.join();
        QVERIFY(opened);
        QVERIFY(db.isOpen());
    }

    void failedCommitIsRolledBack()
    {
        ProgramFolderFixture folder;
        Connection db;
        db.openFile(folder.file(QStringLiteral("Dravik.mdb")));
        db.execute(QStringLiteral("PRAGMA defer_foreign_keys = ON"));  // the violation shows only at the commit
        {
            Transaction tx(db);
            db.execute(QStringLiteral("insert into A01 (A00) values ('kept')"));
            db.execute(QStringLiteral("insert into A24 (A00) values ('nobody')"));
            QVERIFY_THROWS_EXCEPTION(DbError, tx.commit());
        }
        QVERIFY(!db.inTransaction());
        QCOMPARE(db.openRecordset(QStringLiteral("select count(*) from A01")).value(0).toInt(), 0);
        {
            Transaction tx(db);  // the connection is usable again
            db.execute(QStringLiteral("insert into A01 (A00) values ('next')"));
            tx.commit();
        }
        QCOMPARE(db.openRecordset(QStringLiteral("select count(*) from A01")).value(0).toInt(), 1);
    }

    void shippedDatabaseCascadesPersonDeletes()
    {
        ProgramFolderFixture folder;
        Connection db;
        db.open(connectionStringFor(folder.file(QStringLiteral("Dravik.mdb"))));
        db.execute(QStringLiteral("insert into A01 (A00, A0101) values ('x1', 'a')"));
        db.execute(QStringLiteral("insert into A37 (A00) values ('x1')"));
        db.execute(QStringLiteral("insert into A24 (A00, A2404) values ('x1', '1')"));
        db.execute(QStringLiteral("delete from A01 where A00 = 'x1'"));
        QCOMPARE(db.openRecordset(QStringLiteral("select count(*) from A37")).value(0).toInt(), 0);
        QCOMPARE(db.openRecordset(QStringLiteral("select count(*) from A24")).value(0).toInt(), 0);
        QCOMPARE(db.openRecordset(QStringLiteral("select VerValue from Version")).value(0).toString(), QStringLiteral("EF"));
    }
};

QTEST_GUILESS_MAIN(TestRecordset)
#include "tst_recordset.moc"
