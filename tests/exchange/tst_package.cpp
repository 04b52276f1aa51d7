// Writing an exchange package from a small database and reading it back: members, row orders,
// photos, the version check, level codes in a package and the refusals of the writer.
#include "TestSupport.h"

#include "app/MainModule.h"
#include "data/Database.h"
#include "exchange/ModPersonDataEmpOrImp.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sqlite3.h>

namespace {

// The own unit code given to the installation. The writer puts the unit with this code into
// UnitCod.xml.
const QString kOwnUnit = QStringLiteral("001000000000000");

// Three persons: "id-b" and "id-c" are chosen, "id-a" is not. Units are inserted deepest first.
void fillFixture()
{
    // A01098 orders the persons (id-c 1, id-b 2). id-b's codes 'x' and 'zz' are unknown and read
    // back empty. The A24 rows are inserted out of their A2499 order. id-a has no unit.
    const QStringList statements{
        QStringLiteral("insert into B01 (DmCod,DmLevCod,DmCpt) values ('001001001000000','001001001','三级')"),
        QStringLiteral("insert into B01 (DmCod,DmLevCod,DmCpt) values ('001002000000000','001002','二级乙')"),
        QStringLiteral("insert into B01 (DmCod,DmLevCod,DmCpt) values ('001001000000000','001001','二级甲')"),
        QStringLiteral("insert into B01 (DmCod,DmLevCod,DmCpt) values ('%1','001','本单位')").arg(kOwnUnit),
        QStringLiteral("insert into A01 (A00,A0101,A0104,A0107,A01006,A01098,A01B00) values "
                       "('id-c','王五','1','1970-05-06','101',1,'001001000000000')"),
        QStringLiteral("insert into A01 (A00,A0101,A0104,A01006,A01098,A01B00) values "
                       "('id-b','李四','x','zz',2,'%1')").arg(kOwnUnit),
        QStringLiteral("insert into A01 (A00,A0101,A01098) values ('id-a','张三',3)"),
        QStringLiteral("insert into A24 (A00,A24001,A2499) values ('id-c','c2',2)"),
        QStringLiteral("insert into A24 (A00,A24001,A2499) values ('id-b','b2',2)"),
        QStringLiteral("insert into A24 (A00,A24001,A2499) values ('id-c','c1',1)"),
        QStringLiteral("insert into A24 (A00,A24001,A2499) values ('id-b','b1',1)"),
        QStringLiteral("insert into A24 (A00,A24001,A2499) values ('id-a','a1',1)"),
        QStringLiteral("insert into A37 (A00,A3701) values ('id-c','c')"),
        QStringLiteral("insert into A37 (A00,A3701) values ('id-b','b')"),
    };
    executeAll(statements);
}

void writePhoto(const QString &id)
{
    // The photo goes into gstrPhotoPath as <id>.jpg and contains "jpeg of <id>", so an unpacked
    // copy can be checked byte for byte.
    QFile f(QDir(gstrPhotoPath).filePath(id + QStringLiteral(".jpg")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("jpeg of " + id.toUtf8());
}

// One column of a persisted recordset, row by row; dates and numbers as the program shows them.
QStringList column(const QString &path, const QString &name)
{
    QStringList values;
    // The file is read as a persisted recordset. Each value is formatted through VariantText, so
    // dates and numbers compare as the program shows them.
    for (Recordset rs = Recordset::openFile(path); !rs.eof(); rs.moveNext())
        values << VariantText(rs.value(name));
    return values;
}

QStringList sortedEntries(const QString &folder)
{
    // Hidden entries are included, so a stray hidden file would also break an equality check. The
    // names are sorted because the listing is not asked for any order.
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

QStringList infoTableNames()
{
    // The names are trimmed, as the loader also trims them, so they match the member file names.
    QStringList names;
    for (Recordset rs = gcnnDatabase.openRecordset(QStringLiteral("select TblName from S_InfoTable")); !rs.eof();
         rs.moveNext())
        names << rs.value(0).toString().trimmed();
    return names;
}

} // namespace

class TestPackage : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void writeAndUnpack();
    void infoTableKinds();
    void emptyInfoTableWritesNothing();
    void noOwnUnit_data();
    void noOwnUnit();
    void writeFailuresReported_data();
    void writeFailuresReported();
    void packageInsideTemporaryFolderKept();
    void versionCheck_data();
    void versionCheck();
    void levelCodeInPackage();
    void valuesTravelUnchanged();
    void controlCharacterNamedNotDropped();
    void schemaUsableByPlainSqlite();

private:
    std::unique_ptr<ProgramFolderFixture> m_folder;
    std::unique_ptr<MessageRecorder> m_messages;
    // The package is written into the program folder. `unpacked` is the inputTemp folder inside
    // it.
    QString package() const { return m_folder->file(QStringLiteral("out.arj")); }
    QString unpacked() const { return m_folder->file(QStringLiteral("inputTemp")); }
};

// The installation is opened with the own unit before the fixture rows go in.
void TestPackage::init()
{
    m_folder = std::make_unique<ProgramFolderFixture>();
    m_folder->openAsInstallation(kOwnUnit);
    m_messages = std::make_unique<MessageRecorder>();
    fillFixture();
}

void TestPackage::cleanup()
{
    // Both results are taken first and checked last. A failing QVERIFY returns at once, and
    // checking last means the recorder and folder are still released. outTemp must be gone after
    // every test, whether the write succeeded or not.
    const bool messagesAsExpected = m_messages->verifyAndReset();
    const bool outTempRemoved = !QFileInfo::exists(m_folder->file(QStringLiteral("outTemp")));
    m_messages.reset();
    m_folder.reset();
    QVERIFY(messagesAsExpected);
    QVERIFY(outTempRemoved);
}

void TestPackage::writeAndUnpack()
{
    writePhoto(QStringLiteral("id-b"));
    // id-c is chosen but has no photo, and id-a has a photo but is not chosen, so only id-b.jpg
    // may be packed.
    writePhoto(QStringLiteral("id-a"));  // not chosen: never packed
    QVERIFY(WritePackage(package(), {QStringLiteral("id-b"), QStringLiteral("id-c")}));
    QVERIFY(UnpackToFolder(package(), unpacked()));

    // The package holds the person list, the own unit, all units, the version member, one member
    // per info table, and the photos.
    QStringList expected{QStringLiteral("PersonLst.xml"), QStringLiteral("UnitCod.xml"), QStringLiteral("B01.xml"),
                         QStringLiteral("Version.xml"), QStringLiteral("id-b.jpg")};
    for (const QString &table : infoTableNames())
        expected << table + QStringLiteral(".xml");
    expected.sort();
    QCOMPARE(sortedEntries(unpacked()), expected);
    QFile photo(QDir(unpacked()).filePath(QStringLiteral("id-b.jpg")));
    QVERIFY(photo.open(QIODevice::ReadOnly));
    QCOMPARE(photo.readAll(), QByteArray("jpeg of id-b"));

    // The person list: ordered by A01098, codes and unit shown by caption, unknown codes empty.
    const QString list = QDir(unpacked()).filePath(QStringLiteral("PersonLst.xml"));
    // The person list has 7 fields in all, among them the caption of the person's unit, named
    // "dept".
    QCOMPARE(Recordset::openFile(list).fieldCount(), 7);
    QCOMPARE(column(list, QStringLiteral("A00")), QStringList({"id-c", "id-b"}));
    QCOMPARE(column(list, QStringLiteral("A0107")), QStringList({"1970-05-06", ""}));
    // The code '1' shows as 男 and '101' as 书记. id-b's 'x', 'zz' and its missing date all come out
    // empty.
    QCOMPARE(column(list, QStringLiteral("A0104")), QStringList({"男", ""}));
    QCOMPARE(column(list, QStringLiteral("A01006")), QStringList({"书记", ""}));
    QCOMPARE(column(list, QStringLiteral("dept")), QStringList({"二级甲", "本单位"}));

    const auto member = [this](const char *name) { return QDir(unpacked()).filePath(QLatin1String(name)); };
    QCOMPARE(column(member("A01.xml"), QStringLiteral("A00")), QStringList({"id-c", "id-b"}));
    // A24 rows come per person and within a person by A2499: b1, b2, then c1, c2, whatever the
    // insert order.
    QCOMPARE(column(member("A24.xml"), QStringLiteral("A24001")), QStringList({"b1", "b2", "c1", "c2"}));
    QCOMPARE(column(member("A37.xml"), QStringLiteral("A3701")), QStringList({"b", "c"}));
    // B01 holds all four units with each level before the next deeper one, although the fixture
    // inserted them deepest first.
    QCOMPARE(column(member("B01.xml"), QStringLiteral("DmLevCod")),
             QStringList({"001", "001001", "001002", "001001001"}));
    QCOMPARE(column(member("UnitCod.xml"), QStringLiteral("DmCpt")), QStringList({"本单位"}));
    // A package just written passes its own version check.
    QVERIFY(CheckPackageVersion(unpacked()));
}

void TestPackage::infoTableKinds()
{
    // Names are trimmed, blank or null names are dropped, and entries come sorted by name.
    // Property false gives orderKind 1, while true or null gives 0. B01 is always added with the
    // description 单位推选表.
    gcnnDatabase.execute(QStringLiteral("delete from S_InfoTable"));
    gcnnDatabase.execute(QStringLiteral("insert into S_InfoTable (TblName,TblDesc,Property) values ('A24','专家',false)"));
    gcnnDatabase.execute(QStringLiteral("insert into S_InfoTable (TblName,TblDesc,Property) values (' A01 ','基本',true)"));
    gcnnDatabase.execute(QStringLiteral("insert into S_InfoTable (TblName,TblDesc) values ('A37','通讯')"));
    gcnnDatabase.execute(QStringLiteral("insert into S_InfoTable (TblName,TblDesc) values ('  ','空')"));
    gcnnDatabase.execute(QStringLiteral("insert into S_InfoTable (TblDesc) values ('无名')"));
    InfoTableList list;
    QVERIFY(LoadInfoTables(list));
    QStringList seen;
    for (const InfoTableEntry &e : list)
        seen << QStringLiteral("%1/%2/%3").arg(e.tableName, e.description).arg(e.orderKind);
    QCOMPARE(seen, QStringList({"A01/基本/0", "A24/专家/1", "A37/通讯/0", "B01/单位推选表/0"}));
}

void TestPackage::emptyInfoTableWritesNothing()
{
    gcnnDatabase.execute(QStringLiteral("delete from S_InfoTable"));
    InfoTableList list;
    m_messages->expect(MsgResult::Ok);
    // An empty S_InfoTable makes the loader warn and fail. WritePackage shows the same warning
    // again, so two identical boxes appear and no package file is created.
    QVERIFY(!LoadInfoTables(list));
    QVERIFY(list.isEmpty());
    m_messages->expect(MsgResult::Ok);
    QVERIFY(!WritePackage(package(), {QStringLiteral("id-b")}));
    QCOMPARE(m_messages->texts(), QStringList(2, QStringLiteral("系统没有设置人员信息集！")));
    QCOMPARE(m_messages->shown[0].title, QStringLiteral("人员信息导入导出"));
    QCOMPARE(m_messages->shown[0].icon, MsgIcon::Warning);
    QVERIFY(!QFileInfo::exists(package()));
}

void TestPackage::noOwnUnit_data()
{
    QTest::addColumn<int>("edition");
    QTest::newRow("unit edition refuses") << 1;
    QTest::newRow("individual edition writes empty unit members") << 2;
}

void TestPackage::noOwnUnit()
{
    QFETCH(int, edition);
    // gintEdition decides what happens when no own unit exists: 1 refuses, 2 writes the package
    // anyway.
    gintEdition = edition;
    gcnnDatabase.execute(QStringLiteral("delete from B01"));
    if (edition == 1) {
        m_messages->expect(MsgResult::Ok);
        QVERIFY(!WritePackage(package(), {QStringLiteral("id-b")}));
        QCOMPARE(m_messages->lastText(), QStringLiteral("系统没有设置推选单位，不能上报！"));
        QCOMPARE(m_messages->shown.last().title, QStringLiteral("数据上报"));
        QVERIFY(!QFileInfo::exists(package()));
        return;
    }
    QVERIFY(WritePackage(package(), {QStringLiteral("id-b")}));
    QVERIFY(UnpackToFolder(package(), unpacked()));
    // The unit members are empty but still declare DmLevCod, so a reader finds the column.
    for (const char *name : {"UnitCod.xml", "B01.xml"}) {
        const Recordset rs = Recordset::openFile(QDir(unpacked()).filePath(QLatin1String(name)));
        QVERIFY(rs.eof());
        QVERIFY(rs.fieldIndex(QStringLiteral("DmLevCod")) >= 0);
    }
}

void TestPackage::writeFailuresReported_data()
{
    QTest::addColumn<QString>("infoTable");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("messageStart");
    // SQLite's text and the statement go to the log; the box says in Chinese what failed.
    QTest::newRow("missing table") << "A99" << "out.arj" << "数据包 ";
    // A name containing a path is refused before any file is named after it.
    QTest::newRow("table name with a path") << "../evil" << "out.arj" << "人员信息集名称“../evil”不是有效的表名";
    QTest::newRow("unwritable target") << "" << "no/such/folder/out.arj" << "不能写入数据包";
}

void TestPackage::writeFailuresReported()
{
    QFETCH(QString, infoTable);
    QFETCH(QString, target);
    QFETCH(QString, messageStart);
    // An empty `infoTable` adds no row, so only the unwritable target fails.
    if (!infoTable.isEmpty())
        gcnnDatabase.execute(
            QStringLiteral("insert into S_InfoTable (TblName,Property) values ('%1',true)").arg(sqlEscape(infoTable)));
    m_messages->expect(MsgResult::Ok);
    QVERIFY(!WritePackage(m_folder->file(target), {QStringLiteral("id-b")}));
    QCOMPARE(m_messages->shown.size(), 1);
    QCOMPARE(m_messages->shown[0].icon, MsgIcon::Critical);
    QCOMPARE(m_messages->shown[0].title, QStringLiteral("数据上报"));
    QVERIFY2(m_messages->lastText().startsWith(messageStart), qPrintable(m_messages->lastText()));
    QVERIFY(!m_messages->lastText().isEmpty());
    // The statement goes to the log only, so the box must not contain "select".
    QVERIFY2(!m_messages->lastText().contains(QStringLiteral("select")), qPrintable(m_messages->lastText()));
    QVERIFY(!QFileInfo::exists(m_folder->file(target)));
    // outTemp lies in the program folder, so a member named "../evil" would surface there as
    // evil.xml.
    QVERIFY(!QFileInfo::exists(m_folder->file(QStringLiteral("evil.xml"))));
}

void TestPackage::packageInsideTemporaryFolderKept()
{
    // A target inside outTemp is refused, and the message names both the package and the temporary
    // folder.
    const QString inOutTemp = m_folder->file(QStringLiteral("outTemp/out.arj"));
    m_messages->expect(MsgResult::Ok);
    QVERIFY(!WritePackage(inOutTemp, {QStringLiteral("id-b")}));
    QCOMPARE(m_messages->lastText(),
             QStringLiteral("数据包 %1 不能放在临时文件夹 %2 中！").arg(inOutTemp, m_folder->file(QStringLiteral("outTemp"))));

    QVERIFY(WritePackage(package(), {QStringLiteral("id-b")}));
    QVERIFY(UnpackToFolder(package(), unpacked()));
    const QString inInputTemp = QDir(unpacked()).filePath(QStringLiteral("again.arj"));
    QVERIFY(QFile::copy(package(), inInputTemp));
    m_messages->expect(MsgResult::Ok);
    // A package lying in inputTemp cannot be unpacked into that folder. It is refused under the
    // title 数据接收 and the file is kept.
    QVERIFY(!UnpackToFolder(inInputTemp, unpacked()));
    QCOMPARE(m_messages->shown.last().title, QStringLiteral("数据接收"));
    QVERIFY(QFileInfo::exists(inInputTemp));
}

void TestPackage::versionCheck_data()
{
    // The check fits only when the first VerValue row is exactly "EF". Other rows, a lowercase
    // value or no row at all fail without a box.
    QTest::addColumn<QString>("versionXml");  // "" when Version.xml is missing; "rows:a,b" for VerValue rows
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<QString>("message");
    QTest::newRow("EF") << "rows:EF,xx" << "" << true << "";
    QTest::newRow("first row only") << "rows:xx,EF" << "" << false << "";
    QTest::newRow("case counts") << "rows:ef" << "" << false << "";
    QTest::newRow("no row") << "rows:" << "" << false << "";
    // A missing Version.xml gives an information box naming its path. "*" stands for a critical
    // box with any text.
    QTest::newRow("missing member") << "" << "" << false << "数据包中文件 %1 不存在！";
    QTest::newRow("not a recordset") << "garbage" << "" << false << "*";
    QTest::newRow("caller's title") << "garbage" << "数据导入向导 - 选择文件" << false << "*";
}

void TestPackage::versionCheck()
{
    QFETCH(QString, versionXml);
    QFETCH(QString, title);
    QFETCH(bool, fits);
    QFETCH(QString, message);
    QDir().mkpath(unpacked());
    const QString path = QDir(unpacked()).filePath(QStringLiteral("Version.xml"));
    if (versionXml.startsWith(QLatin1String("rows:"))) {
        Recordset rs;
        // Version.xml is built as a persisted recordset with one text field of width 10.
        // SkipEmptyParts makes "rows:" save no row.
        rs.appendField(QStringLiteral("VerValue"), FieldType::Text, 10);
        rs.openUnconnected();
        for (const QString &v : versionXml.mid(5).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            rs.addNew();
            rs.setValue(0, v);
            rs.update();
        }
        rs.save(path);
    } else if (!versionXml.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(versionXml.toUtf8());
    }
    // The receiving database's own version rows play no part.
    gcnnDatabase.execute(QStringLiteral("update Version set VerValue = 'XX'"));
    // A box is answered only in the rows that expect one. The recorder's check in cleanup catches
    // any other box.
    if (!message.isEmpty())
        m_messages->expect(MsgResult::Ok);
    // Without a title the check uses its default title. With one, a critical box carries the
    // caller's title.
    QCOMPARE(title.isEmpty() ? CheckPackageVersion(unpacked()) : CheckPackageVersion(unpacked(), title), fits);
    if (message.isEmpty())
        return;
    const MessageRequest shown = m_messages->shown.value(0);
    if (message == QLatin1String("*")) {
        QCOMPARE(shown.icon, MsgIcon::Critical);
        QCOMPARE(shown.title, title.isEmpty() ? QStringLiteral("数据接收") : title);
        QVERIFY(!shown.text.isEmpty());
    } else {
        QCOMPARE(shown.text, message.arg(path));
        QCOMPARE(shown.title, QStringLiteral("数据导入"));
        QCOMPARE(shown.icon, MsgIcon::Information);
    }
}

void TestPackage::levelCodeInPackage()
{
    gcnnDatabase.execute(QStringLiteral("update B01 set DmLevCod = DmLevCod + '  ' where DmLevCod = '001002'"));
    QVERIFY(WritePackage(package(), {QStringLiteral("id-b")}));
    QVERIFY(UnpackToFolder(package(), unpacked()));
    const QString b01 = QDir(unpacked()).filePath(QStringLiteral("B01.xml"));
    // The unit code is looked up in the package's B01 member and its level code is returned.
    QCOMPARE(PackageLevCod(QStringLiteral("001002000000000"), b01), QStringLiteral("001002"));
    QCOMPARE(PackageLevCod(QStringLiteral("001001001000000"), b01), QStringLiteral("001001001"));
    // A code that is not in the member, and an empty code, both give an empty result with no box.
    QCOMPARE(PackageLevCod(QStringLiteral("009000000000000"), b01), QString());
    QCOMPARE(PackageLevCod(QString(), b01), QString());

    const QString missing = QDir(unpacked()).filePath(QStringLiteral("nothing.xml"));
    m_messages->expect(MsgResult::Ok);
    // A missing member gives an empty result and an information box titled 数据导入 that names the
    // path.
    QCOMPARE(PackageLevCod(kOwnUnit, missing), QString());
    QCOMPARE(m_messages->lastText(), QStringLiteral("数据包中文件 %1 不存在！").arg(missing));
    QCOMPARE(m_messages->shown.last().title, QStringLiteral("数据导入"));
}

// What the writer puts in a member reads back as it was: a text in a number column stays that
// text (not "0"), a real column named like a generated attribute keeps its values, and only the
// columns that may be null are declared nullable.
void TestPackage::valuesTravelUnchanged()
{
    Recordset rs;
    rs.appendField(QStringLiteral("c0"), FieldType::Text);
    // A name starting with a digit is not a valid XML name, so the writer has to make one up and
    // still read back "1st".
    rs.appendField(QStringLiteral("1st"), FieldType::Text);  // no XML name: gets a generated one
    rs.appendField(QStringLiteral("n"), FieldType::Double);
    rs.openUnconnected();
    rs.addNew();
    rs.setValue(0, QStringLiteral("real c0"));
    rs.setValue(1, QStringLiteral("generated"));
    // Text in a Double field must come back as this text, not as 0.
    rs.setValue(2, QStringLiteral("kein Zahl"));
    rs.update();
    const QString path = m_folder->file(QStringLiteral("values.xml"));
    rs.save(path);
    const Recordset back = Recordset::openFile(path);
    QCOMPARE(back.field(0).name, QStringLiteral("c0"));
    QCOMPARE(back.value(0).toString(), QStringLiteral("real c0"));
    QCOMPARE(back.field(1).name, QStringLiteral("1st"));
    QCOMPARE(back.value(1).toString(), QStringLiteral("generated"));
    QCOMPARE(back.value(2).toString(), QStringLiteral("kein Zahl"));

    // A query on live columns: A00 cannot be null, A0101 can. Fields are numbered from 1 in select
    // order.
    gcnnDatabase.openRecordset(QStringLiteral("select A00,A0101 from A01")).save(path);
    const QString text = QString::fromUtf8(readFile(path));
    QVERIFY(text.contains(QStringLiteral("name=\"A00\" rs:number=\"1\" rs:nullable=\"false\"")));
    QVERIFY(text.contains(QStringLiteral("name=\"A0101\" rs:number=\"2\" rs:nullable=\"true\"")));
}

// A manual line break (U+000B) pasted into a field cannot be written to XML: the export stops and
// names the person and the field instead of dropping the character.
void TestPackage::controlCharacterNamedNotDropped()
{
    // char(11) is the manual line break. It goes into id-b's A37 row, one of the rows the package
    // carries.
    gcnnDatabase.execute(QStringLiteral("update A37 set A3701 = 'line' || char(11) || 'break' where A00 = 'id-b'"));
    m_messages->expect(MsgResult::Ok);
    QVERIFY(!WritePackage(package(), {QStringLiteral("id-b"), QStringLiteral("id-c")}));
    QVERIFY2(m_messages->lastText().contains(QStringLiteral("A00 id-b")) && m_messages->lastText().contains(QStringLiteral("A3701")),
             qPrintable(m_messages->lastText()));
    // The failed export leaves no partial package.
    QVERIFY(!QFileInfo::exists(package()));
}

// Any SQLite client, also one that trusts no function of this program, can add rows.
void TestPackage::schemaUsableByPlainSqlite()
{
    // The database is opened with the SQLite library alone, not through the program's Connection.
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(m_folder->file(QStringLiteral("Dravik.mdb"))).constData(), &db,
                             SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // With trusted schema off, the schema's triggers and defaults may only use SQLite's own
    // harmless functions.
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    QCOMPARE(sqlite3_exec(db, "insert into S_GUID (val) values ('x')", nullptr, nullptr, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_exec(db, "insert into A01 (A00,A0107) values ('plain','2003.10')", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // The partial date '2003.10' is kept as text, not turned into a number.
    QCOMPARE(gcnnDatabase.openRecordset(QStringLiteral("select typeof(A0107) from A01 where A00 = 'plain'")).value(0).toString(),
             QStringLiteral("text"));
    // The schema itself gives the new S_GUID row an id beginning with '{', with no help from the
    // program.
    QVERIFY(gcnnDatabase.openRecordset(QStringLiteral("select id from S_GUID where val = 'x'")).value(0).toString().startsWith('{'));
}

// These tests show no widgets, so QTEST_GUILESS_MAIN needs no QApplication.
QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
