// Unit codes and identifiers: the increment, the next child code, and S_GUID allocation.
#include "TestSupport.h"
#include "data/Database.h"
#include "data/UnitCode.h"

#include <QRegularExpression>
#include <QTest>

class TestUnitCode : public QObject {
    Q_OBJECT

    static void addUnits(Connection &db, const QStringList &levelCodes)
    {
        for (const QString &lev : levelCodes)
            db.execute(QStringLiteral("insert into B01 (DmCod, DmLevCod, DmCpt) values ('%1', '%2', 'u')")
                           .arg(PadUnitCode(lev), lev));
    }

private slots:
    void incCodeStr_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        const char *cases[][2] = {{"001", "002"}, {"009", "00A"}, {"00Z", "010"}, {"0ZZ", "100"}, {"ZZ9", "ZZA"},
                                  {"ZZZ", ""},    {"00a", "00B"}, {"Z", ""},       {"   ", ""},    {"1z", "20"},
                                  {"", ""},       {"0-Z", "1-0"}};
        for (const auto &c : cases)
            QTest::newRow(c[0]) << QString::fromLatin1(c[0]) << QString::fromLatin1(c[1]);
    }

    void incCodeStr()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(IncCodeStr(in), out);
    }

    void nextLevelCode_data()
    {
        QTest::addColumn<QStringList>("units");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty table, top level") << QStringList{} << "" << "001";
        QTest::newRow("own unit only, top level") << QStringList{"001"} << "" << "002";
        QTest::newRow("first child of own unit") << QStringList{"001"} << "001000000000000" << "001001";
        QTest::newRow("after 009 comes 00A")
            << QStringList{"001", "001001", "001002", "001003", "001004", "001005", "001006", "001007", "001008", "001009"}
            << "001000000000000" << "00100A";
        QTest::newRow("after 00Z comes 010") << QStringList{"001", "00100Z"} << "001000000000000" << "001010";
        QTest::newRow("gaps are not reused") << QStringList{"001", "001001", "001005"} << "001000000000000" << "001006";
        QTest::newRow("grandchildren count as their ancestor")
            << QStringList{"001", "001003", "001003007"} << "001000000000000" << "001004";
        QTest::newRow("unknown parent") << QStringList{"001"} << "009000000000000" << "";
        QTest::newRow("full segment") << QStringList{"001", "001ZZZ"} << "001000000000000" << "";
        QTest::newRow("no top-level code after ZZZ") << QStringList{"ZZZ"} << "" << "";
    }

    void nextLevelCode()
    {
        QFETCH(QStringList, units);
        QFETCH(QString, parent);
        QFETCH(QString, expected);
        ProgramFolderFixture folder;
        Connection db;
        db.openFile(folder.file(QStringLiteral("Dravik.mdb")));
        addUnits(db, units);
        MessageRecorder messages;
        QCOMPARE(GetNextLevCod(db, parent), expected);
        QVERIFY(messages.verifyAndReset());
    }

    void levelFiveHasNoChildren()
    {
        ProgramFolderFixture folder;
        Connection db;
        db.openFile(folder.file(QStringLiteral("Dravik.mdb")));
        addUnits(db, {"001", "001001", "001001001", "001001001001", "001001001001001"});
        MessageRecorder messages;
        messages.expect(MsgResult::Ok);
        QCOMPARE(GetNextLevCod(db, QStringLiteral("001001001001001")), QString());
        QCOMPARE(messages.shown.value(0).text, QStringLiteral("超出了单位代码的级数范围!"));
        QCOMPARE(messages.shown.value(0).title, QStringLiteral("提示"));
        QCOMPARE(int(messages.shown.value(0).icon), int(MsgIcon::Information));
        QVERIFY(messages.verifyAndReset());
        QCOMPARE(GetLevCodByCod(db, QStringLiteral("001001000000000")), QStringLiteral("001001"));
        QCOMPARE(GetLevCodByCod(db, QStringLiteral("it's")), QString());
    }

    void guidsAreNewAndScratchTableKeepsOneRow()
    {
        ProgramFolderFixture folder;
        Connection db;
        db.openFile(folder.file(QStringLiteral("Dravik.mdb")));
        const QString a = GetGuid(db);
        const QString b = GetGuid(db);
        static const QRegularExpression form(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"));
        QVERIFY2(form.match(a).hasMatch(), qPrintable(a));
        QVERIFY(form.match(b).hasMatch());
        QVERIFY(a != b);
        QCOMPARE(db.openRecordset(QStringLiteral("select count(*) from S_GUID")).value(0).toInt(), 1);
    }
};

QTEST_GUILESS_MAIN(TestUnitCode)
#include "tst_unitcode.moc"
