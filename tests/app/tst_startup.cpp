// Start-up: the missing or unusable database, the second copy, the list settings and a normal start.
#include "TestSupport.h"
#include "app/FrmMain.h"
#include "app/Log.h"
#include "app/MainModule.h"
#include "data/Database.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <functional>

class TestStartup : public QObject {
    Q_OBJECT

    // An own unit, so that start-up goes straight to the person window.
    static void addOwnUnit(ProgramFolderFixture &folder)
    {
        Connection db;
        db.openFile(folder.file(QStringLiteral("Dravik.mdb")));
        db.execute(QString::fromUtf8("insert into B01 (DmCod, DmLevCod, DmCpt) values ('001000000000000', '001', '本单位')"));
    }

    static void writeIni(ProgramFolderFixture &folder, const QByteArray &content)
    {
        QFile f(folder.file(QStringLiteral("PersonList.Ini")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    // Runs `check` once the main window is up (the splash lets events run before that), then closes it.
    void whenMainWindowShown(std::function<void()> check)
    {
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [timer, check] {
            if (!gfrmMain || !gfrmMain->isVisible())
                return;
            timer->stop();
            timer->deleteLater();
            check();
            gfrmMain->close();
        });
        timer->start(10);
    }

private slots:
    void missingDatabase()
    {
        ProgramFolderFixture folder(false);
        MessageRecorder messages;
        messages.expect(MsgResult::Ok);
        QCOMPARE(Main(), 0);
        QCOMPARE(messages.shown.value(0).text, QString::fromUtf8("数据库文件 Dravik.mdb 不存在或不在应用程序目录下！"));
        QCOMPARE(messages.shown.value(0).title, QString::fromUtf8("建立数据库连接"));
        QVERIFY(gfrmMain == nullptr);
        QVERIFY(messages.verifyAndReset());
    }

    void unusableDatabase_data()
    {
        QTest::addColumn<bool>("dropVersion");
        QTest::newRow("not a database") << false;
        QTest::newRow("no table Version") << true;
    }

    void unusableDatabase()
    {
        QFETCH(bool, dropVersion);
        ProgramFolderFixture folder;
        if (dropVersion) {
            Connection db;
            db.openFile(folder.file(QStringLiteral("Dravik.mdb")));
            db.execute(QStringLiteral("drop table Version"));
        } else {
            QFile f(folder.file(QStringLiteral("Dravik.mdb")));
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray(8192, 'z'));
        }
        MessageRecorder messages;
        messages.expect(MsgResult::Ok);
        QVERIFY(Main() != 0 || !dropVersion);
        QCOMPARE(messages.shown.size(), 1);
        QVERIFY(messages.shown[0].text.contains(QStringLiteral("Dravik.mdb")));  // the detail goes to the log
        QVERIFY(gfrmMain == nullptr);
        gcnnDatabase.close();
        QVERIFY(messages.verifyAndReset());
    }

    void listSettings_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("listType");
        QTest::addColumn<int>("orderType");
        QTest::newRow("no file") << QByteArray() << 1 << 2;
        QTest::newRow("both set") << QByteArray("[Person]\r\nListType=2\r\nOrderType=1\r\n") << 2 << 1;
        QTest::newRow("out of range and text") << QByteArray("[Person]\nListType=7\nOrderType=abc\n") << 1 << 2;
        QTest::newRow("other section") << QByteArray("[Other]\nListType=2\n") << 1 << 2;
    }

    void listSettings()
    {
        QFETCH(QByteArray, ini);
        QFETCH(int, listType);
        QFETCH(int, orderType);
        ProgramFolderFixture folder;
        if (!ini.isEmpty())
            writeIni(folder, ini);
        gintListType = 9;
        gintOrderType = 9;
        ReadListSettings();
        QCOMPARE(gintListType, listType);
        QCOMPARE(gintOrderType, orderType);
    }

    void normalStartAndSecondCopy()
    {
        ProgramFolderFixture folder;
        addOwnUnit(folder);
        MessageRecorder messages;
        messages.expect(MsgResult::Ok);  // the second copy's message
        QString caption, splashVersion;
        int secondCopy = -1;
        whenMainWindowShown([&] {
            if (auto *version = qApp->findChild<QLabel *>(QStringLiteral("lblVersion")))
                splashVersion = version->text();
            caption = gfrmMain ? gfrmMain->windowTitle() : QString();
            secondCopy = Main();  // the same installation started again
        });
        QCOMPARE(Main(), 0);
        QCOMPARE(secondCopy, 0);
        QCOMPARE(messages.shown.value(0).text, QString::fromUtf8("程序已经在本机运行！"));
        QCOMPARE(messages.shown.value(0).title, QString::fromUtf8("重要提示"));
        QCOMPARE(caption, QString::fromUtf8("WelvarinV1.0（单位版）"));
        QCOMPARE(gstrVersion, QString::fromUtf8("单位版"));
        QCOMPARE(gintEdition, 1);
        QVERIFY(gblnShowUnitTree);
        QCOMPARE(QApplication::applicationName(), QStringLiteral("WelvarinV1.0"));
        QVERIFY(messages.verifyAndReset());
        gcnnDatabase.close();
    }

    // A database that lacks what the program uses: a message naming the missing piece and how to put
    // a backup back, an orderly stop (no abort, no crash) and no window left.
    void damagedDatabaseStopsInOrder_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("named");
        QTest::newRow("no unit table") << QStringLiteral("drop table B01") << QStringLiteral("缺少表 B01");
        QTest::newRow("unit table without a telephone column")
            << QStringLiteral("alter table B01 drop column B01007C") << QStringLiteral("缺少列 B01007C");
        QTest::newRow("no person table")
            << QStringLiteral("alter table A01 rename to A01_gone") << QStringLiteral("缺少表 A01");
        // Tables only later commands read: the program would start and fail in the middle of them.
        QTest::newRow("no S_InfoTable (read by imports)")
            << QStringLiteral("drop table S_InfoTable") << QStringLiteral("缺少表 S_InfoTable");
        QTest::newRow("no code table ZB44 (read by the editor)")
            << QStringLiteral("drop table ZB44") << QStringLiteral("缺少表 ZB44");
        QTest::newRow("information set without a column")
            << QStringLiteral("alter table A93 drop column A9327") << QStringLiteral("表 A93 缺少列 A9327");
    }

    void damagedDatabaseStopsInOrder()
    {
        QFETCH(QString, damage);
        QFETCH(QString, named);
        ProgramFolderFixture folder;
        addOwnUnit(folder);
        {
            Connection db;
            db.openFile(folder.file(QStringLiteral("Dravik.mdb")));
            db.execute(damage);
        }
        MessageRecorder messages;
        messages.expect(MsgResult::Ok);
        QCOMPARE(Main(), 1);
        QCOMPARE(messages.shown.size(), 1);
        QVERIFY2(messages.shown[0].text.contains(named), qPrintable(messages.shown[0].text));
        QVERIFY2(messages.shown[0].text.contains(QStringLiteral("请用最近的备份进行数据恢复")), qPrintable(messages.shown[0].text));
        QCOMPARE(messages.shown[0].icon, MsgIcon::Critical);
        QVERIFY(gfrmMain == nullptr);
        QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty() ||
                    std::none_of(QApplication::topLevelWidgets().cbegin(), QApplication::topLevelWidgets().cend(),
                                 [](QWidget *w) { return w->isVisible(); }));
        gcnnDatabase.close();
        QVERIFY(messages.verifyAndReset());
    }

    // A database file cut short or with a damaged header cannot even be opened. The user learns that
    // it is damaged and, since the program stops and its restore command cannot be reached, how to put
    // a backup back by hand in the program folder. The file itself is left as it was.
    void damagedFileExplainsRestoreByHand_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("cut to half its size") << QStringLiteral("truncate");
        QTest::newRow("first 100 bytes zeroed") << QStringLiteral("header");
    }

    void damagedFileExplainsRestoreByHand()
    {
        QFETCH(QString, damage);
        ProgramFolderFixture folder;
        addOwnUnit(folder);
        const QString path = folder.file(QStringLiteral("Dravik.mdb"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        if (damage == QLatin1String("truncate"))
            QVERIFY(file.resize(file.size() / 2));
        else
            QCOMPARE(file.write(QByteArray(100, '\0')), qint64(100));
        file.close();
        const QByteArray damaged = readFile(path);

        MessageRecorder messages;
        messages.expect(MsgResult::Ok);
        Main();
        QCOMPARE(messages.shown.size(), 1);
        const QString text = messages.shown[0].text;
        QVERIFY2(text.startsWith(QStringLiteral("数据库文件 %1 已损坏").arg(path)), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("请用最近的备份进行数据恢复")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("复制到这个文件夹，改名为 Dravik.mdb")), qPrintable(text));
        QVERIFY2(text.contains(folder.path()), qPrintable(text));
        QVERIFY(text.contains(LogFilePath()));
        QCOMPARE(messages.shown[0].icon, MsgIcon::Critical);
        QVERIFY(gfrmMain == nullptr);
        QCOMPARE(readFile(path), damaged);
        gcnnDatabase.close();
        QVERIFY(messages.verifyAndReset());
    }

    // Later, the same failure abandons only the command: the person window closes again and the
    // program goes on.
    void personWindowFailingLaterIsAbandoned()
    {
        ProgramFolderFixture folder;
        addOwnUnit(folder);
        MessageRecorder messages;
        int childrenAfter = -1;
        bool stillRunning = false;
        whenMainWindowShown([&] {
            gfrmMain->CloseChildWindows();
            gcnnDatabase.execute(QStringLiteral("alter table A01 rename to A01_gone"));
            messages.expect(MsgResult::Ok);
            gfrmMain->queueCommand(QStringLiteral("MnuDataEdit"));
            QTRY_VERIFY(!messages.shown.isEmpty());
            QTRY_VERIFY(gfrmMain->childWindows().isEmpty());
            childrenAfter = int(gfrmMain->childWindows().size());
            stillRunning = gfrmMain->isVisible();
        });
        QCOMPARE(Main(), 0);
        QCOMPARE(childrenAfter, 0);
        QVERIFY(stillRunning);
        QVERIFY(messages.shown.value(0).text.contains(QStringLiteral("缺少表 A01")));
        QVERIFY(messages.verifyAndReset());
        gcnnDatabase.close();
    }

    // A program folder whose path holds ";" starts normally.
    void semicolonInProgramFolder()
    {
        ProgramFolderFixture folder;
        addOwnUnit(folder);
        const QString odd = folder.file(QStringLiteral("a;b"));
        QVERIFY(QDir().mkpath(odd));
        QVERIFY(QFile::rename(folder.file(QStringLiteral("Dravik.mdb")), odd + QStringLiteral("/Dravik.mdb")));
        qputenv("WELVARIN_HOME", odd.toUtf8());
        MessageRecorder messages;
        whenMainWindowShown([] {});
        QCOMPARE(Main(), 0);
        qputenv("WELVARIN_HOME", folder.path().toUtf8());
        QVERIFY(messages.verifyAndReset());
        gcnnDatabase.close();
    }

    // A database of an earlier version stored "2003.10" as the number 2003.1. From the first start on
    // dates are kept as written; a stored number becomes the text it was shown as, the file stays
    // intact for quick_check (which backups and imports run), and a later start finds nothing to do.
    void earlierDatabaseKeepsDatesAsWritten()
    {
        ProgramFolderFixture folder;
        addOwnUnit(folder);
        DeclareDatesAsEarlierVersions(folder.file(QStringLiteral("Dravik.mdb")));
        folder.openDatabase();
        gcnnDatabase.execute(QStringLiteral("insert into A01 (A00,A0107) values ('old','2003.10')"));
        QCOMPARE(queryRows(QStringLiteral("select A0107,typeof(A0107) from A01")), QStringList{QStringLiteral("2003.1|real")});
        gcnnDatabase.close();

        MessageRecorder messages;
        QStringList rows;
        whenMainWindowShown([&] {
            gcnnDatabase.execute(QStringLiteral("insert into A01 (A00,A0107) values ('new','2003.10')"));
            rows = queryRows(QStringLiteral("select A00,A0107,typeof(A0107) from A01 order by A00"));
        });
        QCOMPARE(Main(), 0);
        QCOMPARE(rows, QStringList({QStringLiteral("new|2003.10|text"), QStringLiteral("old|2003.1|text")}));
        QVERIFY(messages.verifyAndReset());
        QCOMPARE(QuickCheckProblem(gcnnDatabase), QString());
        QCOMPARE(UpgradeDateColumns(gcnnDatabase), 0);
        QCOMPARE(queryRows(QStringLiteral("select count(*) from sqlite_master where sql like '%DATETIME%'")),
                 QStringList{QStringLiteral("0")});
        gcnnDatabase.close();
    }

    void emptyVersionTableStartsNormally()
    {
        ProgramFolderFixture folder;
        addOwnUnit(folder);
        folder.openDatabase();
        gcnnDatabase.execute(QStringLiteral("delete from Version"));
        QCOMPARE(ReadDataVersion(), QString());
        gcnnDatabase.close();
        MessageRecorder messages;
        whenMainWindowShown([] {});
        QCOMPARE(Main(), 0);
        QVERIFY(messages.verifyAndReset());
        gcnnDatabase.close();
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
