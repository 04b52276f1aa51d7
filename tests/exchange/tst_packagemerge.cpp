// The merge of a received package, on crafted members: a package must never cost the receiver a
// person it cannot fully replace, values are checked against the catalog on the way in and stored
// unchanged, and database and photos change together or not at all.
#include "TestSupport.h"

#include "app/Log.h"
#include "app/MainModule.h"
#include "data/Database.h"
#include "exchange/ModPersonDataEmpOrImp.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Top unit of both installations: fifteen characters, five levels of three, with only the first
// level, 001, set.
const QString kOwnUnit = QStringLiteral("001000000000000");

// Everything a merge may change: units, persons, two sets, the photo folder's files.
QStringList receiverState()
{
    // Photos appear by name only, so a photo whose content changed would not show here;
    // photosFollowTheCommit checks contents.
    return queryRows(QStringLiteral("select DmCod,DmLevCod,DmCpt from B01 order by DmCod"))
           + queryRows(QStringLiteral("select A00,A0101,A0107,A01098,A01B00 from A01 order by A00"))
           + queryRows(QStringLiteral("select A00,A3701 from A37 order by A00"))
           + queryRows(QStringLiteral("select A00,A24001 from A24 order by A00"))
           + QDir(gstrPhotoPath).entryList(QDir::Files | QDir::Hidden);
}

// s-1 sits under the top unit with a birth date and a photo. s-2 sits under 001001 with no photo.
// Only s-2 has an A37 row, so merging both replaces the receiver's 旧简历 and leaves its old s-2
// photo.
void seedSender()
{
    executeAll({QStringLiteral("insert into B01 (DmCod,DmLevCod,DmCpt) values ('%1','001','县科协')").arg(kOwnUnit),
                QStringLiteral("insert into B01 (DmCod,DmLevCod,DmCpt) values ('001001000000000','001001','乡站')"),
                QStringLiteral("insert into A01 (A00,A0101,A0104,A0107,A01024,A01098,A01B00) values "
                               "('s-1','孙一','1','1960-01-02',1,7,'001000000000000')"),
                QStringLiteral("insert into A01 (A00,A0101,A0104,A01098,A01B00) values ('s-2','孙二','2',3,'001001000000000')"),
                QStringLiteral("insert into A24 (A00,A24001,A2499) values ('s-1','新类别',1)"),
                QStringLiteral("insert into A24 (A00,A24001,A2499) values ('s-2','新类别',1)"),
                QStringLiteral("insert into A37 (A00,A3701) values ('s-2','新简历')")});
    writeFile(QDir(gstrPhotoPath).filePath(QStringLiteral("s-1.jpg")), "photo of s-1");
}

// The receiver holds an earlier s-2 (with a photo) and a person of its own.
void seedReceiver()
{
    executeAll({QStringLiteral("insert into B01 (DmCod,DmLevCod,DmCpt) values ('%1','001','市科协')").arg(kOwnUnit),
                QStringLiteral("insert into A01 (A00,A0101,A01098,A01B00) values ('s-2','旧孙二',4,'%1')").arg(kOwnUnit),
                QStringLiteral("insert into A37 (A00,A3701) values ('s-2','旧简历')"),
                QStringLiteral("insert into A01 (A00,A0101,A01098,A01B00) values ('r-1','本地',5,'%1')").arg(kOwnUnit)});
    writeFile(QDir(gstrPhotoPath).filePath(QStringLiteral("s-2.jpg")), "old photo of s-2");
}

QString memberText(const QString &path)
{
    // Read as UTF-8 so regular expressions see the Chinese text; edit writes it back as UTF-8.
    return QString::fromUtf8(readFile(path));
}

} // namespace

// initTestCase builds one valid package for s-1 and s-2. Before each test, init gives a fresh
// receiver a copy of the members in inputTemp and the seedReceiver rows. Each test edits members
// with regular expressions and merges; cleanup checks that exactly the expected boxes were shown.
class TestPackageMerge : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void namespacesAsXmlDeclaresThem_data();
    void namespacesAsXmlDeclaresThem();
    void refusedPackagesChangeNothing_data();
    void refusedPackagesChangeNothing();
    void refusalsNameThePerson_data();
    void refusalsNameThePerson();
    void identifiersComparedWithoutCase();
    void unknownCodesAskedBeforeTheMerge_data();
    void unknownCodesAskedBeforeTheMerge();
    void datesStoredAsWritten();
    void acceptedValuesStoredAsOurImportStoresThem_data();
    void acceptedValuesStoredAsOurImportStoresThem();
    void unitsMustFitUnderTheTarget();
    void damagedMemberToldInChinese_data();
    void damagedMemberToldInChinese();
    void photosFollowTheCommit();

private:
    // Path of a member inside this test's inputTemp folder.
    QString member(const QString &name) const { return QDir(m_input).filePath(name); }
    // Replaces every match of `pattern` in the member; fails the test when there is none.
    void edit(const QString &name, const QString &pattern, const QString &replacement);
    // The target is a level code, 001 by default; unitsMustFitUnderTheTarget uses deeper ones.
    bool merge(const Collection &persons = {QStringLiteral("s-1"), QStringLiteral("s-2")},
               const QString &target = QStringLiteral("001"));

    // Package and unpacked members kept for the whole run; init copies from here.
    QTemporaryDir m_pristine;
    // Recreated in init and released in cleanup, so each test has its own folder and recorder.
    std::unique_ptr<ProgramFolderFixture> m_folder;
    std::unique_ptr<MessageRecorder> m_messages;
    QString m_input;
};

void TestPackageMerge::initTestCase()
{
    ProgramFolderFixture sender;
    sender.openAsInstallation(kOwnUnit);
    seedSender();
    const QString package = QDir(m_pristine.path()).filePath(QStringLiteral("good.arj"));
    MessageRecorder noMessages;
    // Writing and unpacking a valid package must show no box.
    QVERIFY(WritePackage(package, {QStringLiteral("s-1"), QStringLiteral("s-2")}));
    QVERIFY(UnpackToFolder(package, QDir(m_pristine.path()).filePath(QStringLiteral("members"))));
    QVERIFY(noMessages.verifyAndReset());
}

void TestPackageMerge::init()
{
    m_folder = std::make_unique<ProgramFolderFixture>();
    m_folder->openAsInstallation(kOwnUnit);
    m_messages = std::make_unique<MessageRecorder>();
    m_input = m_folder->file(QStringLiteral("inputTemp"));
    QVERIFY(QDir().mkpath(m_input));
    const QDir members(QDir(m_pristine.path()).filePath(QStringLiteral("members")));
    // A failed copy stops init at once through QVERIFY.
    for (const QString &name : members.entryList(QDir::Files))
        QVERIFY(QFile::copy(members.filePath(name), member(name)));
    // The receiver is seeded after the members are copied, so its rows and old s-2 photo start
    // each test.
    seedReceiver();
}

void TestPackageMerge::cleanup()
{
    // Checked first, and the recorder and folder are released before QVERIFY, because a failing
    // QVERIFY returns at once and would skip the teardown.
    const bool messagesAsExpected = m_messages->verifyAndReset();
    m_messages.reset();
    m_folder.reset();
    QVERIFY(messagesAsExpected);
}

void TestPackageMerge::edit(const QString &name, const QString &pattern, const QString &replacement)
{
    QString text = memberText(member(name));
    // DotMatchesEverything lets .* span line breaks, which the rs:data case needs between the root
    // and rs:data.
    const QRegularExpression re(pattern, QRegularExpression::DotMatchesEverythingOption);
    // A pattern that no longer matches fails the test instead of passing with nothing changed.
    QVERIFY2(re.match(text).hasMatch(), qPrintable(pattern));
    text.replace(re, replacement);
    writeFile(member(name), text.toUtf8());
}

bool TestPackageMerge::merge(const Collection &persons, const QString &target)
{
    // A DbError becomes a recorded Critical box, so refusals by exception are checked the same way
    // as refusals shown as boxes; the merge then counts as refused.
    try {
        return MergePackage(m_input, persons, target);
    } catch (const DbError &e) {
        m_messages->shown << MessageRequest{e.description(), QStringLiteral("DbError"), MsgIcon::Critical, MsgButtons::Ok};
        return false;
    }
}

void TestPackageMerge::namespacesAsXmlDeclaresThem_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("replacement");
    // The row prefix declared on rs:data instead of the root: the same document for XML.
    QTest::newRow("declared on rs:data") << QStringLiteral(" xmlns:z=\"#RowsetSchema\"(.*)<rs:data>")
                                         << QStringLiteral("\\1<rs:data xmlns:z=\"#RowsetSchema\">");
    // Another prefix bound to the same namespace, on the row element itself.
    QTest::newRow("other prefix on the rows") << QStringLiteral("<z:row ") << QStringLiteral("<q:row xmlns:q=\"#RowsetSchema\" ");
    // The rowset namespace as default namespace of rs:data.
    QTest::newRow("default namespace") << QStringLiteral("<z:row ") << QStringLiteral("<row xmlns=\"#RowsetSchema\" ");
    // White space in a CDATA section between the rows is white space all the same.
    QTest::newRow("blank CDATA between rows") << QStringLiteral("(<z:row [^>]*/>)") << QStringLiteral("<![CDATA[ \n\t]]>\\1<![CDATA[]]>");
}

// The same edit is applied to A01.xml and A37.xml; the merge must read both as if unchanged.
void TestPackageMerge::namespacesAsXmlDeclaresThem()
{
    QFETCH(QString, pattern);
    QFETCH(QString, replacement);
    for (const QString &name : {QStringLiteral("A01.xml"), QStringLiteral("A37.xml")})
        edit(name, pattern, replacement);

    QVERIFY(merge());
    // r-1 stays at 5 and the received persons come at 6 and 7, with s-2 carrying the package's
    // name 孙二 over 旧孙二.
    QCOMPARE(queryRows(QStringLiteral("select A00,A0101,A01098 from A01 order by A01098")),
             QStringList({"r-1|本地|5", "s-2|孙二|6", "s-1|孙一|7"}));
    // The receiver's 旧简历 is replaced by the package's row; s-1 has none, since the sender gave it
    // no A37 row.
    QCOMPARE(queryRows(QStringLiteral("select A00,A3701 from A37")), QStringList({"s-2|新简历"}));
}

void TestPackageMerge::refusedPackagesChangeNothing_data()
{
    QTest::addColumn<QString>("memberName");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("message");  // a part of the refusal's text

    // Deleting s-2's row leaves a chosen person with no A01 record.
    QTest::newRow("chosen person missing from A01")
        << "A01.xml" << "<z:row[^>]*A00=\"s-2\"[^>]*/>" << "" << "所选人员 孙二（s-2） 在数据包文件 A01.xml 中没有基本情况记录";
    QTest::newRow("person twice in A01")
        << "A01.xml" << "(<z:row[^>]*A00=\"s-2\"[^>]*/>)" << "\\1\\1" << "人员 孙二（s-2） 有多条基本情况记录";
    QTest::newRow("rows in another namespace")
        << "A37.xml" << "<z:row " << "<y:row xmlns:y=\"urn:other\" " << "无法识别的元素 y:row";
    // Without its declaration the z prefix is unbound; only the member name is required in the
    // message.
    QTest::newRow("rows without a declared prefix")
        << "A24.xml" << " xmlns:z=\"#RowsetSchema\"" << "" << "A24.xml";
    QTest::newRow("not a date") << "A01.xml" << "A0107=\"1960-01-02T00:00:00\"" << "A0107=\"not a date\""
                                << "A01.xml 中 人员 孙一（s-1） 的字段 A0107（出生日期） 不是日期";
    QTest::newRow("not yes or no") << "A01.xml" << "A01024=\"True\"" << "A01024=\"maybe\""
                                   << "人员 孙一（s-1） 的字段 A01024（人事关系是否在工作单位） 不是“是/否”值";
    // 51 characters against a 50-character limit.
    QTest::newRow("name too long") << "A01.xml" << "A0101=\"孙一\"" << QStringLiteral("A0101=\"%1\"").arg(QString(51, u'长'))
                                   << "人员 孙一（s-1） 的字段 A0101（姓名） 长度 51 超过允许的 50 个字";
    QTest::newRow("text in a number column") << "A24.xml" << "A2499=\"1\"" << "A2499=\"first\""
                                             << "A24.xml 中 人员 孙一（s-1） 的字段 A2499（顺序号） 不是数字";
    QTest::newRow("column the receiver lacks") << "A37.xml" << "A3701" << "A3799X"
                                               << "字段 A3799X 不是本库 A37 表的字段";
    // The expected text shows the 300-character name shortened and ended with an ellipsis.
    QTest::newRow("unit value too long") << "B01.xml" << "DmCpt=\"乡站\"" << QStringLiteral("DmCpt=\"%1\"").arg(QString(300, u'站'))
                                         << "站…（001001000000000） 的字段 DmCpt（单位名称） 长度 300";

    // Dates must be real dates in a form this system keeps; nothing is cut off or passed as text.
    const QString birth = QStringLiteral("A0107=\"1960-01-02T00:00:00\"");
    const QString notADate = QStringLiteral("A01.xml 中 人员 孙一（s-1） 的字段 A0107（出生日期） 不是日期：“%1”");
    // Out-of-range month or day, Feb 30, April 31, trailing junk, zero year or month, hour 25,
    // hour without minutes, a zone suffix, compact digits, a trailing dot and mixed separators
    // each fail, with the value quoted.
    for (const char *bad : {"2003-13-45", "1999-02-30T00:00:00", "1999-09-01junk", "2003.04.31", "0000", "2003.00",
                            "1999-09-01 25:00", "1999-09-01T10", "1999-09-01T10:00:00Z", "19990901", "2003.10.", "2003-10/05"})
        QTest::newRow(qPrintable(QStringLiteral("date %1").arg(QLatin1String(bad))))
            << "A01.xml" << birth << QStringLiteral("A0107=\"%1\"").arg(QLatin1String(bad)) << notADate.arg(QLatin1String(bad));
    // Numbers must be finite decimals: never NULL or infinity in their place.
    for (const char *bad : {"nan", "NaN", "inf", "-inf", "infinity", "1e999", "-1e999", "0x10", "1,5", "1.2.3", ""})
        QTest::newRow(qPrintable(QStringLiteral("number \"%1\"").arg(QLatin1String(bad))))
            << "A24.xml" << "A2499=\"1\"" << QStringLiteral("A2499=\"%1\"").arg(QLatin1String(bad))
            << QStringLiteral("A24.xml 中 人员 孙一（s-1） 的字段 A2499（顺序号） 不是数字：“%1”").arg(QLatin1String(bad));

    // Unit codes as this system gives them: three characters 0-9/A-Z per level, under the sender's
    // top unit, DmCod the padded level code, each unit once.
    const QString unitRow = QStringLiteral("DmCod=\"001001000000000\"(.*?)DmLevCod=\"001001\"");
    const auto unitCodes = [](const char *code, const char *levCod) {
        return QStringLiteral("DmCod=\"%1\"\\1DmLevCod=\"%2\"").arg(QLatin1String(code), QLatin1String(levCod));
    };
    // Seven characters is not a whole number of three-character levels.
    QTest::newRow("unit code of seven characters")
        << "B01.xml" << unitRow << unitCodes("001001X00000000", "001001X")
        << "数据包文件 B01.xml 中的单位 乡站（001001X00000000）：级别代码“001001X”不是 1 至 5 级、每级 3 位的编码";
    QTest::newRow("unit code in lower case")
        << "B01.xml" << unitRow << unitCodes("001abc000000000", "001abc")
        << "单位 乡站（001abc000000000）：级别代码“001abc”中有数字和大写字母以外的字符“a”";
    QTest::newRow("unit under a foreign top")
        << "B01.xml" << unitRow << unitCodes("002000000000000", "002")
        << "单位 乡站（002000000000000）：级别代码“002”不在发送单位的最高一级“001”之下";
    QTest::newRow("unit without a level code")
        << "B01.xml" << unitRow << unitCodes("001001000000000", "")
        << "单位 乡站（001001000000000）：没有级别代码（DmLevCod）";
    // DmCod must be the level code padded with zeros to fifteen: 001001 gives 001001000000000, so
    // 001002000000000 disagrees.
    QTest::newRow("unit code disagreeing with its level code")
        << "B01.xml" << unitRow << unitCodes("001002000000000", "001001")
        << "单位代码“001002000000000”与级别代码“001001”不符（应为“001001000000000”）";
    QTest::newRow("unit segment 000")
        << "B01.xml" << unitRow << unitCodes("001000000000000", "001000") << "级别代码“001000”中有一级为 000";
    QTest::newRow("unit twice")
        << "B01.xml" << "(<z:row[^>]*DmLevCod=\"001001\"[^>]*/>)" << "\\1\\1" << "级别代码“001001”出现了不止一次";
    // Renaming the column in every row leaves B01.xml with no level codes at all.
    QTest::newRow("units without level codes")
        << "B01.xml" << "DmLevCod" << "DmLevX" << "数据包文件 B01.xml 中没有字段 DmLevCod";
    // The word boundaries replace A00 only as a whole field name, never inside a longer one.
    QTest::newRow("person list without identifiers")
        << "PersonLst.xml" << "\\bA00\\b" << "X00" << "数据包文件 PersonLst.xml 中没有字段 A00";
}

void TestPackageMerge::refusedPackagesChangeNothing()
{
    QFETCH(QString, memberName);
    QFETCH(QString, pattern);
    QFETCH(QString, replacement);
    QFETCH(QString, message);
    // Captured before the edit, which touches only member files.
    const QStringList before = receiverState();
    edit(memberName, pattern, replacement);
    m_messages->expect(MsgResult::Ok);
    // One Ok box is expected; the state and photo names must stay as before, the box text must
    // hold the message, and no ExpertPhotos.* directory may remain.
    QVERIFY(!merge());
    QCOMPARE(receiverState(), before);
    QCOMPARE(m_messages->shown.size(), 1);
    QVERIFY2(m_messages->lastText().contains(message), qPrintable(m_messages->lastText()));
    QVERIFY(QDir(m_folder->path()).entryList({QStringLiteral("ExpertPhotos.*")}, QDir::Dirs | QDir::Hidden).isEmpty());
}

void TestPackageMerge::refusalsNameThePerson_data()
{
    QTest::addColumn<QString>("listPattern");  // an edit of the person list
    QTest::addColumn<QString>("listReplacement");
    QTest::addColumn<QString>("pattern");  // an edit of A01.xml
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("message");

    // The package spells the identifier in upper case; the receiver compares without case.
    QTest::newRow("identifier as the list spells it")
        << "A00=\"s-2\"" << "A00=\"S-2\"" << "<z:row[^>]*A00=\"s-2\"[^>]*/>" << ""
        << "所选人员 孙二（S-2） 在数据包文件 A01.xml 中没有基本情况记录";
    // Removing the name from the person list, together with its leading space, still gives 孙一 in
    // the message, taken from A01.xml.
    QTest::newRow("name from A01 when the list lacks it")
        << " A0101=\"孙一\"" << "" << "A0107=\"1960-01-02T00:00:00\"" << "A0107=\"someday\""
        << "A01.xml 中 人员 孙一（s-1） 的字段 A0107（出生日期） 不是日期";
}

void TestPackageMerge::refusalsNameThePerson()
{
    QFETCH(QString, listPattern);
    QFETCH(QString, listReplacement);
    QFETCH(QString, pattern);
    QFETCH(QString, replacement);
    QFETCH(QString, message);
    edit(QStringLiteral("PersonLst.xml"), listPattern, listReplacement);
    edit(QStringLiteral("A01.xml"), pattern, replacement);
    m_messages->expect(MsgResult::Ok);
    QVERIFY(!merge());
    QVERIFY2(m_messages->lastText().contains(message), qPrintable(m_messages->lastText()));
}

void TestPackageMerge::identifiersComparedWithoutCase()
{
    // The list says S-2, the members s-2: the database compares A00 without case, so does the merge.
    QVERIFY(merge({QStringLiteral("S-1"), QStringLiteral("S-2")}));
    QCOMPARE(queryRows(QStringLiteral("select A00,A0101,A01098 from A01 order by A01098")),
             QStringList({"r-1|本地|5", "s-2|孙二|6", "s-1|孙一|7"}));
    // Rows arrive under the members' lower-case identifiers, not the list's upper case.
    QCOMPARE(queryRows(QStringLiteral("select A00,A24001 from A24 order by A00")), QStringList({"s-1|新类别", "s-2|新类别"}));
}

void TestPackageMerge::unknownCodesAskedBeforeTheMerge_data()
{
    QTest::addColumn<bool>("take");
    QTest::newRow("no changes nothing") << false;
    QTest::newRow("yes imports the codes as received") << true;
}

void TestPackageMerge::unknownCodesAskedBeforeTheMerge()
{
    QFETCH(bool, take);
    // Six codes for each person that the receiver's tables lack ("7" is no sex in GB22611), and an
    // empty code, which is no code at all.
    const QString unknown = QStringLiteral("A0104=\"7\" A0117=\"x1\" A0127=\"x2\" A0131=\"x3\" A0141=\"x4\" A01006=\"x5\" A0111=\"\"");
    // The pattern matches both persons' A0104, so each row gets all six unknown codes: twelve in
    // all.
    edit(QStringLiteral("A01.xml"), QStringLiteral("A0104=\"[12]\""), unknown);
    const QStringList before = receiverState();
    // Queued answers: Yes lets the merge go on and return true; No makes it return false.
    m_messages->expect(take ? MsgResult::Yes : MsgResult::No);
    QCOMPARE(merge(), take);

    QCOMPARE(m_messages->shown.size(), 1);
    const MessageRequest &question = m_messages->shown.first();
    QCOMPARE(question.buttons, MsgButtons::YesNo);
    QVERIFY2(question.text.startsWith(QStringLiteral("以下代码不在本机代码表中")), qPrintable(question.text));
    QVERIFY2(question.text.contains(QStringLiteral("人员 孙一（s-1） A01.xml 字段 A0104（性别）：代码“7”不在代码表 GB22611 中")),
             qPrintable(question.text));
    // The box lists ten of the twelve codes and says two more are not listed; the empty A0111 is
    // never reported.
    QCOMPARE(question.text.count(QStringLiteral("不在代码表")), 10);
    QVERIFY2(question.text.contains(QStringLiteral("另有 2 处未列出")), qPrintable(question.text));
    QVERIFY2(question.text.endsWith(QStringLiteral("仍然导入吗？")), qPrintable(question.text));
    const QString log = QString::fromUtf8(readFile(LogFilePath()));
    // The log holds an entry for s-2's A01006, which the box need not show.
    QVERIFY(log.contains(QStringLiteral("人员 孙二（s-2） A01.xml 字段 A01006（行政职务）：代码“x5”不在代码表 ZB08 中")));

    // No leaves everything as it was; Yes stores each code as received, and A0111 shows nothing.
    if (!take)
        QCOMPARE(receiverState(), before);
    else
        QCOMPARE(queryRows(QStringLiteral("select A00,A0104,A01006,A0111 from A01 where A00 like 's-%' order by A00")),
                 QStringList({"s-1|7|x5|", "s-2|7|x5|"}));
}

void TestPackageMerge::datesStoredAsWritten()
{
    // A year and month in a date column, as the editor allows: stored as that text, not as 2003.1.
    edit(QStringLiteral("A01.xml"), QStringLiteral("A0107=\"1960-01-02T00:00:00\""), QStringLiteral("A0107=\"2003.10\""));
    QVERIFY(merge());
    // typeof shows the value kept as text.
    QCOMPARE(queryRows(QStringLiteral("select A0107,typeof(A0107) from A01 where A00 = 's-1'")), QStringList({"2003.10|text"}));
}

void TestPackageMerge::acceptedValuesStoredAsOurImportStoresThem_data()
{
    QTest::addColumn<QString>("memberName");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("query");   // reads the stored value (as text, not as a date) and its storage class
    QTest::addColumn<QString>("stored");

    const QString birth = QStringLiteral("select A0107 || '',typeof(A0107) from A01 where A00 = 's-1'");
    const QString order = QStringLiteral("select A2499,typeof(A2499) from A24 where A00 = 's-1'");
    const QString date = QStringLiteral("A0107=\"1960-01-02T00:00:00\"");
    // What this system's writer gives for stored dates and date-times becomes what was stored.
    QTest::newRow("date as written here") << "A01.xml" << date << "1960-01-02T00:00:00" << birth << "1960-01-02|text";
    QTest::newRow("date-time as written here") << "A01.xml" << date << "1960-01-02T10:20:30" << birth << "1960-01-02 10:20:30|text";
    QTest::newRow("date-time as stored") << "A01.xml" << date << "1960-01-02 10:20:30" << birth << "1960-01-02 10:20:30|text";
    QTest::newRow("date-time without seconds") << "A01.xml" << date << "1960-01-02 10:20" << birth << "1960-01-02 10:20:00|text";
    QTest::newRow("dotted date-time") << "A01.xml" << date << "1960.1.2 08:05:00" << birth << "1960-01-02 08:05:00|text";
    QTest::newRow("bare date") << "A01.xml" << date << "1960-01-02" << birth << "1960-01-02|text";
    QTest::newRow("leap day") << "A01.xml" << date << "2004-02-29" << birth << "2004-02-29|text";
    // Dates kept as text stay as they were written.
    QTest::newRow("year and month") << "A01.xml" << date << "2003.10" << birth << "2003.10|text";
    QTest::newRow("year alone") << "A01.xml" << date << "2003" << birth << "2003|text";
    QTest::newRow("dotted date") << "A01.xml" << date << "2003.10.05" << birth << "2003.10.05|text";
    QTest::newRow("slashes, one digit") << "A01.xml" << date << "2003/1/5" << birth << "2003/1/5|text";
    QTest::newRow("month with dash") << "A01.xml" << date << "2003-9" << birth << "2003-9|text";
    // Numbers written as text become numbers.
    const QString number = QStringLiteral("A2499=\"1\"");
    // Surrounding blanks are trimmed, 1e2 is stored as integer 100, and values with a fraction
    // become real.
    QTest::newRow("integer") << "A24.xml" << number << "12" << order << "12|integer";
    QTest::newRow("blanks around") << "A24.xml" << number << " 7 " << order << "7|integer";
    QTest::newRow("decimal") << "A24.xml" << number << "2.5" << order << "2.5|real";
    QTest::newRow("exponent") << "A24.xml" << number << "1e2" << order << "100|integer";
    QTest::newRow("signed") << "A24.xml" << number << "-3.25" << order << "-3.25|real";
}

void TestPackageMerge::acceptedValuesStoredAsOurImportStoresThem()
{
    QFETCH(QString, memberName);
    QFETCH(QString, pattern);
    QFETCH(QString, value);
    QFETCH(QString, query);
    QFETCH(QString, stored);
    // The replacement is the pattern's text before its first quote plus the new quoted value:
    // A2499="1" with " 7 " gives A2499=" 7 ".
    edit(memberName, pattern, pattern.section(QLatin1Char('"'), 0, 0) + QStringLiteral("\"%1\"").arg(value));
    QVERIFY(merge());
    QCOMPARE(queryRows(query), QStringList({stored}));
}

// Every received unit keeps its place under the target: a unit that would lie deeper than five
// levels refuses the package (it is never left out while the import reports success).
void TestPackageMerge::unitsMustFitUnderTheTarget()
{
    // Adds 村站 at 001001001 under 乡站. Under target 001001001001 the sender's top takes the target's
    // place, so 村站 becomes 001001001001001001: six levels, eighteen digits.
    edit(QStringLiteral("B01.xml"), QStringLiteral("(<z:row[^>]*DmLevCod=\"001001\"[^>]*/>)"),
         QStringLiteral("\\1<z:row DmCod=\"001001001000000\" DmLevCod=\"001001001\" DmCpt=\"村站\"/>"));
    const QStringList before = receiverState();
    m_messages->expect(MsgResult::Ok);
    QVERIFY(!merge({QStringLiteral("s-1"), QStringLiteral("s-2")}, QStringLiteral("001001001001")));
    QCOMPARE(receiverState(), before);
    QCOMPARE(m_messages->lastText(),
             QStringLiteral("数据包文件 B01.xml 中的单位 村站（001001001000000） 放到本库单位（级别代码 001001001001）之下后，"
                            "级别代码 001001001001001001 超过 5 级 15 位，数据不能导入！"));
    // One level less deep, every unit fits.
    QVERIFY(merge({QStringLiteral("s-1"), QStringLiteral("s-2")}, QStringLiteral("001001001")));
    // Under target 001001001, 县科协, 乡站 and 村站 land at three, four and five levels.
    QCOMPARE(queryRows(QStringLiteral("select DmCod,DmCpt from B01 where DmCod like '001001001%' order by DmCod")),
             QStringList({"001001001000000|县科协", "001001001001000|乡站", "001001001001001|村站"}));
}

void TestPackageMerge::damagedMemberToldInChinese_data()
{
    QTest::addColumn<QByteArray>("content");  // replaces A37.xml; "half" keeps the first half
    QTest::newRow("cut off") << QByteArray("half");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not UTF-8") << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><xml a=\"\xff\xfe\"/>");
    QTest::newRow("not XML") << QByteArray("PK\x03\x04 binary");
    // Each entity repeats the one before it twenty times, four levels deep; the merge must refuse
    // it like any damaged member.
    QTest::newRow("entity bomb")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE xml [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
                      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                      "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]><xml>&d;&d;&d;&d;</xml>");
}

// The XML reader's English explanation goes to the log; the box says in Chinese which member is
// damaged and where the details are.
void TestPackageMerge::damagedMemberToldInChinese()
{
    QFETCH(QByteArray, content);
    const QByteArray whole = readFile(member(QStringLiteral("A37.xml")));
    // "half" keeps the first half of the real member's bytes.
    writeFile(member(QStringLiteral("A37.xml")), content == "half" ? whole.left(whole.size() / 2) : content);
    const QStringList before = receiverState();
    m_messages->expect(MsgResult::Ok);
    QVERIFY(!merge());
    QCOMPARE(receiverState(), before);
    const QString text = m_messages->lastText();
    QVERIFY2(text.startsWith(QStringLiteral("上报文件”A37.xml“无法打开")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("A37.xml 已损坏或无法读取")), qPrintable(text));
    QVERIFY2(text.contains(QDir::toNativeSeparators(LogFilePath())), qPrintable(text));
    // No run of three Latin words may appear, which keeps the reader's English explanation out of
    // the box.
    QVERIFY2(!text.contains(QRegularExpression(QStringLiteral("[A-Za-z]+ [A-Za-z]+ [A-Za-z]+"))), qPrintable(text));
    // The log keeps that explanation after the member name.
    QVERIFY(QString::fromUtf8(readFile(LogFilePath())).contains(QStringLiteral("A37.xml: ")));
}

void TestPackageMerge::photosFollowTheCommit()
{
    QVERIFY(merge());
    // s-1's photo arrives. s-2 keeps its old photo, since the sender wrote none for it, and a
    // successful merge leaves no ExpertPhotos.* directory behind either.
    QCOMPARE(readFile(QDir(gstrPhotoPath).filePath(QStringLiteral("s-1.jpg"))), QByteArray("photo of s-1"));
    QCOMPARE(readFile(QDir(gstrPhotoPath).filePath(QStringLiteral("s-2.jpg"))), QByteArray("old photo of s-2"));
    QVERIFY(QDir(m_folder->path()).entryList({QStringLiteral("ExpertPhotos.*")}, QDir::Dirs | QDir::Hidden).isEmpty());
}

QTEST_GUILESS_MAIN(TestPackageMerge)
#include "tst_packagemerge.moc"
