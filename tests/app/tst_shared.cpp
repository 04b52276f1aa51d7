// The shared routines: padding, value texts, printed-line counting, paths, collections,
// combo boxes, and the profile file.
#include "TestSupport.h"
#include "app/Profile.h"
#include "app/SharedRoutines.h"
#include "app/WidgetRoutines.h"
#include "data/Database.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

// Each private slot runs as one test under QTEST_MAIN, and a slot ending in _data supplies the
// rows for the slot of the same name.
class TestShared : public QObject {
    Q_OBJECT
private slots:
    // PadText trims its text before padding: " 7 " becomes "7" and gets two "0" after it when the
    // flag is false, while 1 with the flag true gets "00" in front to reach width 3. SqlIIfNull
    // returns a fragment that starts with a space; with false the default is quoted (an empty
    // default gives ''), and with true it goes in bare (0).
    void padAndFragments()
    {
        QCOMPARE(PadText(1, 3, QStringLiteral("0"), true), QStringLiteral("001"));
        QCOMPARE(PadText(QStringLiteral(" 7 "), 3, QStringLiteral("0"), false), QStringLiteral("700"));
        QCOMPARE(SqlIIfNull(QStringLiteral("Ver"), QString(), false), QStringLiteral(" IIf(Ver is null,'',Ver)"));
        QCOMPARE(SqlIIfNull(QStringLiteral("n"), QStringLiteral("0"), true), QStringLiteral(" IIf(n is null,0,n)"));
    }

    // Kind 0 trims, and a null or blank value gives a single space. Kind 1 keeps the text
    // untrimmed, and an empty string gives "0". Kind 2 gives empty text for null, and a QDate and
    // the same date already written as text both give "2003-04-05". Kind 7 gives empty text for
    // null, and the number 12 under kind 0 gives "12".
    void valueToText_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("null kind 0") << QVariant() << 0 << " ";
        QTest::newRow("empty kind 1") << QVariant(QString()) << 1 << "0";
        QTest::newRow("null kind 2") << QVariant() << 2 << "";
        QTest::newRow("blank kind 0") << QVariant(QStringLiteral("   ")) << 0 << " ";
        QTest::newRow("trimmed kind 0") << QVariant(QStringLiteral(" x ")) << 0 << "x";
        QTest::newRow("untrimmed kind 1") << QVariant(QStringLiteral(" x ")) << 1 << " x ";
        QTest::newRow("date kind 2") << QVariant(QDate(2003, 4, 5)) << 2 << "2003-04-05";
        QTest::newRow("date text kind 2") << QVariant(QStringLiteral("2003-04-05")) << 2 << "2003-04-05";
        QTest::newRow("null other kind") << QVariant() << 7 << "";
        QTest::newRow("number kind 0") << QVariant(12LL) << 0 << "12";
    }

    // QFETCH reads the current row's columns by name and type, so these must match the addColumn
    // calls in valueToText_data.
    void valueToText()
    {
        QFETCH(QVariant, value);
        QFETCH(int, kind);
        QFETCH(QString, expected);
        QCOMPARE(ValueToText(value, kind), expected);
    }

    // At width 10 a line holds 10 Chinese characters but 18 single-byte ones; the 11th Chinese and
    // the 19th single-byte character each start a second line.
    void countTextLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("lines");
        // A single Chinese character, used as the sample of a double-byte character in the rows
        // below.
        const QString han = QString::fromUtf8("专");
        // Empty and all-blank text both count as no lines at all, not as one empty line.
        QTest::newRow("empty") << QString() << 10 << 0;
        QTest::newRow("blank") << QStringLiteral("   ") << 10 << 0;
        QTest::newRow("10 Chinese") << han.repeated(10) << 10 << 1;
        QTest::newRow("11 Chinese") << han.repeated(11) << 10 << 2;
        QTest::newRow("18 single-byte") << QStringLiteral("a").repeated(18) << 10 << 1;
        QTest::newRow("19 single-byte") << QStringLiteral("a").repeated(19) << 10 << 2;
        // The comma is the 10th character, which leaves only one Chinese character after it, yet
        // the count stays at 1. The enumeration comma in the next row gives 2.
        QTest::newRow("comma pulls the next character in") << han.repeated(9) + QStringLiteral(",") + han << 10 << 1;
        QTest::newRow("enumeration comma does not") << han.repeated(9) + QString::fromUtf8("、") + han << 10 << 2;
        // CR LF gives one line while a lone CR gives two, so a CR followed by LF does not start a
        // new line.
        QTest::newRow("CR LF starts no line") << QStringLiteral("ab\r\ncd") << 10 << 1;
        QTest::newRow("lone CR starts one") << QStringLiteral("ab\rcd") << 10 << 2;
        // Full-width punctuation counts as double, so 10 of them fill the width exactly.
        QTest::newRow("full-width punctuation is double") << QString::fromUtf8("（").repeated(10) << 10 << 1;
        // Symbols of the Chinese code page take two bytes like Chinese characters: 10 fill one line.
        for (const char *symbol : {"·", "①", "℃", "×", "Ⅰ", "→", "★", "○", "■", "№", "°", "α"})
            QTest::newRow(symbol) << QString::fromUtf8(symbol).repeated(10) + QStringLiteral("a") << 10 << 2;
        // The character is two UTF-16 units but counts as one double-byte character, so 10 of them
        // fill one line rather than overflowing.
        QTest::newRow("Extension B character is one double-byte character")
            << QString::fromUcs4(U"\U00020BB7").repeated(10) << 10 << 1;
        // Only blanks are trimmed: an ideographic space or a lone CR at the start stays.
        QTest::newRow("leading ideographic space counts") << QString::fromUtf8("　") + han.repeated(10) << 10 << 2;
        // The CR is kept at the start and opens a line of its own, so "\r" plus one Chinese
        // character gives 2.
        QTest::newRow("leading lone CR counts") << QStringLiteral("\r") + han << 10 << 2;
    }

    void countTextLines()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(int, lines);
        QCOMPARE(CountTextLines(text, width), lines);
    }

    // An empty list gives 0. With two entries the result is the larger count: "a" at width 10
    // gives 1, and 40 single-byte characters at width 10.7 give 3.
    void maxLineCount()
    {
        QCOMPARE(GetMaxLineCount({}), 0);
        QCOMPARE(GetMaxLineCount({{QStringLiteral("a"), 10}, {QStringLiteral("a").repeated(40), 10.7}}), 3);
    }

    // SplitFilePath accepts both backslash and slash separators. The name keeps its extension, and
    // the extension is everything after the name's first dot ("a.b.arj" gives "b.arj").
    void paths()
    {
        // ext is seeded so the test can tell whether a failed split writes to it.
        QString folder, name, ext = QStringLiteral("untouched");
        QVERIFY(SplitFilePath(QStringLiteral("C:\\data\\pkg.arj"), folder, name, ext));
        QCOMPARE(folder, QStringLiteral("C:\\data"));
        QCOMPARE(name, QStringLiteral("pkg.arj"));
        QCOMPARE(ext, QStringLiteral("arj"));
        QVERIFY(SplitFilePath(QStringLiteral("/home/u/a.b.arj"), folder, name, ext));
        QCOMPARE(ext, QStringLiteral("b.arj"));
        // A bare name with no folder makes the split fail.
        QVERIFY(!SplitFilePath(QStringLiteral("pkg.arj"), folder, name, ext));
        // ext is reset because the failed call above may have written to it.
        ext = QStringLiteral("untouched");
        // A name with no dot fails, yet name is still filled in and ext is left as it was.
        QVERIFY(!SplitFilePath(QStringLiteral("/tmp/noext"), folder, name, ext));
        QCOMPARE(name, QStringLiteral("noext"));
        QCOMPARE(ext, QStringLiteral("untouched"));
        // Wildcards and empty text are both rejected.
        QVERIFY(IsPlainFileName(QStringLiteral("a.arj")));
        QVERIFY(!IsPlainFileName(QStringLiteral("*.arj")));
        QVERIFY(!IsPlainFileName(QString()));
        // The documents folder must exist on the machine running the test.
        QVERIFY(IsFolderExist(GetMyDocumentsPath()));
    }

    // The folder holds an empty subfolder and a file the owner can only read, and DeleteFolder
    // must still remove all of it and report true.
    void deleteFolderRemovesReadOnlyContent()
    {
        QTemporaryDir dir;
        const QString sub = dir.filePath(QStringLiteral("outTemp"));
        QVERIFY(QDir().mkpath(sub + QStringLiteral("/inner")));
        QFile f(sub + QStringLiteral("/ro.xml"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // Permissions are changed only after close, so the file is created writable and then made
        // read-only.
        QFile::setPermissions(f.fileName(), QFile::ReadOwner);
        QVERIFY(IsFileExist(f.fileName()));
        QVERIFY(DeleteFolder(sub));
        QVERIFY(!IsFolderExist(sub));
    }

    // CollectionToSqlList wraps each item in single quotes, doubles any quote inside it ("O'Brien"
    // gives 'O''Brien'), and joins the items with commas inside parentheses. IsInCollection is
    // case-sensitive, so "A" is not found.
    void collections()
    {
        Collection c{QStringLiteral("a"), QStringLiteral("O'Brien")};
        QCOMPARE(CollectionToSqlList(c), QStringLiteral("('a','O''Brien')"));
        QCOMPARE(CollectionToSqlList({QStringLiteral("x")}), QStringLiteral("('x')"));
        QVERIFY(IsInCollection(QStringLiteral("a"), c));
        QVERIFY(!IsInCollection(QStringLiteral("A"), c));
        ClearCollection(c);
        QVERIFY(c.isEmpty());

        QTreeWidget list;
        for (const char *key : {"k1", "k2", "k3"}) {
            // Passing the list to the constructor makes the list the item's owner, and the key is
            // read back from kListKeyRole, not from the column text.
            auto *item = new QTreeWidgetItem(&list, {QString::fromLatin1(key)});
            item->setData(0, kListKeyRole, QString::fromLatin1(key));
            item->setCheckState(0, qstrcmp(key, "k2") == 0 ? Qt::Unchecked : Qt::Checked);
        }
        Collection checked;
        // Only checked items are returned, in list order, so the unchecked k2 is skipped.
        QVERIFY(GetCheckedKeys(&list, checked));
        QCOMPARE(checked, (Collection{QStringLiteral("k1"), QStringLiteral("k3")}));
    }

    // The three rows cover a normal name, a null name and a name padded with blanks.
    void combos()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("c.mdb"));
        CreateEmptyDatabase(path);
        Connection db;
        db.openFile(path);
        db.execute(QStringLiteral("create table U (code varchar(5), name varchar(20))"));
        db.execute(QString::fromUtf8("insert into U values ('01', '甲单位'), ('02', null), ('03', ' 丙 ')"));
        QComboBox combo;
        int activated = -1;
        // Records the index passed with activated, to check what the fill emits.
        connect(&combo, &QComboBox::activated, this, [&activated](int i) { activated = i; });
        // The field "NAME" still picks up the column name, and each item is the fields joined with
        // "|". The null name shows as " " and " 丙 " is trimmed, as ValueToText does with kind 0.
        FillComboFromSql(db, QStringLiteral("select code, name from U order by code"), &combo,
                         {QStringLiteral("code"), QStringLiteral("NAME")});
        QCOMPARE(combo.count(), 3);
        QCOMPARE(combo.itemText(0), QString::fromUtf8("01|甲单位"));
        QCOMPARE(combo.itemText(1), QStringLiteral("02| "));
        QCOMPARE(combo.itemText(2), QString::fromUtf8("03|丙"));
        // The fill is expected to emit activated for the first item.
        QCOMPARE(activated, 0);

        // An empty or null key finds nothing.
        QCOMPARE(FindComboIndex(&combo, QString(), true), -1);
        QCOMPARE(FindComboIndex(&combo, QVariant(), false), -1);
        // With true the trimmed key must equal the whole item text; with false "丙" alone is enough
        // to find item 2, and with true it is not.
        QCOMPARE(FindComboIndex(&combo, QString::fromUtf8(" 03|丙 "), true), 2);
        QCOMPARE(FindComboIndex(&combo, QString::fromUtf8("丙"), false), 2);
        QCOMPARE(FindComboIndex(&combo, QString::fromUtf8("丙"), true), -1);
    }

    // The window must be active before setFocus, or the focus change and the check on focusWidget
    // would not take effect.
    void enterMovesToTheNextField()
    {
        QWidget form;
        auto *a = new QLineEdit(&form);
        auto *b = new QLineEdit(&form);
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        a->setFocus();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // Return is consumed and moves focus to the next field in tab order; any other key returns
        // false.
        QVERIFY(EnterToTab(&enter, a));
        QCOMPARE(QApplication::focusWidget(), b);
        QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
        QVERIFY(!EnterToTab(&other, b));

        // SetControlsEnabled takes widget-and-flag pairs and applies each flag to its own widget.
        SetControlsEnabled({{a, false}, {b, true}});
        QVERIFY(!a->isEnabled() && b->isEnabled());
    }

    // Reading a file that does not exist returns the given default.
    void profileFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("PersonList.Ini"));
        QCOMPARE(ReadProfileString(path, QStringLiteral("Person"), QStringLiteral("ListType"), QStringLiteral("d")),
                 QStringLiteral("d"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The content has CRLF line ends, a comment line, the section written in lower case, and
        // blanks around the key and value.
        f.write("; note\r\n[Other]\r\nListType=9\r\n[person]\r\n ListType = 2 \r\nX=1\r\n");
        f.close();
        // Section and key names are matched without case, and the blanks around the value are
        // dropped.
        QCOMPARE(ReadProfileString(path, QStringLiteral("Person"), QStringLiteral("listtype")), QStringLiteral("2"));
        // The writes add a new key to an existing section, replace an existing value and add a new
        // section; the reads below show that X and the [Other] section survive.
        QVERIFY(WriteProfileString(path, QStringLiteral("Person"), QStringLiteral("OrderType"), QStringLiteral("1")));
        QVERIFY(WriteProfileString(path, QStringLiteral("Person"), QStringLiteral("ListType"), QStringLiteral("1")));
        QVERIFY(WriteProfileString(path, QStringLiteral("New"), QStringLiteral("K"), QStringLiteral("v")));
        QCOMPARE(ReadProfileString(path, QStringLiteral("Person"), QStringLiteral("ListType")), QStringLiteral("1"));
        QCOMPARE(ReadProfileString(path, QStringLiteral("Person"), QStringLiteral("OrderType")), QStringLiteral("1"));
        QCOMPARE(ReadProfileString(path, QStringLiteral("Person"), QStringLiteral("X")), QStringLiteral("1"));
        QCOMPARE(ReadProfileString(path, QStringLiteral("Other"), QStringLiteral("ListType")), QStringLiteral("9"));
        QCOMPARE(ReadProfileString(path, QStringLiteral("New"), QStringLiteral("K")), QStringLiteral("v"));
    }
};

// The moc include is needed because a Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestShared)
#include "tst_shared.moc"
