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

const QString kOwnUnit = QStringLiteral("001000000000000");

// Everything a merge may change: units, persons, two sets, the photo folder's files.
QStringList receiverState()
{
    return queryRows(QStringLiteral("select DmCod,DmLevCod,DmCpt from B01 order by DmCod"))
           + queryRows(QStringLiteral("select A00,A0101,A0107,A01098,A01B00 from A01 order by A00"))
           + queryRows(QStringLiteral("select A00,A3701 from A37 order by A00"))
           + queryRows(QStringLiteral("select A00,A24001 from A24 order by A00"))
           + QDir(gstrPhotoPath).entryList(QDir::Files | QDir::Hidden);
}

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
    return QString::fromUtf8(readFile(path));
}

} // namespace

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
    void photosFollowTheCommit();

private:
    QString member(const QString &name) const { return QDir(m_input).filePath(name); }
    // Replaces every match of `pattern` in the member; fails the test when there is none.
    void edit(const QString &name, const QString &pattern, const QString &replacement);
    bool merge(const Collection &persons = {QStringLiteral("s-1"), QStringLiteral("s-2")});

    QTemporaryDir m_pristine;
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
    for (const QString &name : members.entryList(QDir::Files))
        QVERIFY(QFile::copy(members.filePath(name), member(name)));
    seedReceiver();
}

void TestPackageMerge::cleanup()
{
    const bool messagesAsExpected = m_messages->verifyAndReset();
    m_messages.reset();
    m_folder.reset();
    QVERIFY(messagesAsExpected);
}

void TestPackageMerge::edit(const QString &name, const QString &pattern, const QString &replacement)
{
    QString text = memberText(member(name));
    const QRegularExpression re(pattern, QRegularExpression::DotMatchesEverythingOption);
    QVERIFY2(re.match(text).hasMatch(), qPrintable(pattern));
    text.replace(re, replacement);
    writeFile(member(name), text.toUtf8());
}

bool TestPackageMerge::merge(const Collection &persons)
{
    try {
        return MergePackage(m_input, persons, QStringLiteral("001"));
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
}

void TestPackageMerge::namespacesAsXmlDeclaresThem()
{
    QFETCH(QString, pattern);
    QFETCH(QString, replacement);
    for (const QString &name : {QStringLiteral("A01.xml"), QStringLiteral("A37.xml")})
        edit(name, pattern, replacement);

    QVERIFY(merge());
    QCOMPARE(queryRows(QStringLiteral("select A00,A0101,A01098 from A01 order by A01098")),
             QStringList({"r-1|本地|5", "s-2|孙二|6", "s-1|孙一|7"}));
    QCOMPARE(queryRows(QStringLiteral("select A00,A3701 from A37")), QStringList({"s-2|新简历"}));
}

void TestPackageMerge::refusedPackagesChangeNothing_data()
{
    QTest::addColumn<QString>("memberName");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("message");  // a part of the refusal's text

    QTest::newRow("chosen person missing from A01")
        << "A01.xml" << "<z:row[^>]*A00=\"s-2\"[^>]*/>" << "" << "所选人员 孙二（s-2） 在数据包文件 A01.xml 中没有基本情况记录";
    QTest::newRow("person twice in A01")
        << "A01.xml" << "(<z:row[^>]*A00=\"s-2\"[^>]*/>)" << "\\1\\1" << "人员 孙二（s-2） 有多条基本情况记录";
    QTest::newRow("rows in another namespace")
        << "A37.xml" << "<z:row " << "<y:row xmlns:y=\"urn:other\" " << "无法识别的元素 y:row";
    QTest::newRow("rows without a declared prefix")
        << "A24.xml" << " xmlns:z=\"#RowsetSchema\"" << "" << "A24.xml";
    QTest::newRow("not a date") << "A01.xml" << "A0107=\"1960-01-02T00:00:00\"" << "A0107=\"not a date\""
                                << "A01.xml 中 人员 孙一（s-1） 的字段 A0107（出生日期） 不是日期";
    QTest::newRow("not yes or no") << "A01.xml" << "A01024=\"True\"" << "A01024=\"maybe\""
                                   << "人员 孙一（s-1） 的字段 A01024（人事关系是否在工作单位） 不是“是/否”值";
    QTest::newRow("name too long") << "A01.xml" << "A0101=\"孙一\"" << QStringLiteral("A0101=\"%1\"").arg(QString(51, u'长'))
                                   << "人员 孙一（s-1） 的字段 A0101（姓名） 长度 51 超过允许的 50 个字";
    QTest::newRow("text in a number column") << "A24.xml" << "A2499=\"1\"" << "A2499=\"first\""
                                             << "A24.xml 中 人员 孙一（s-1） 的字段 A2499（顺序号） 不是数字";
    QTest::newRow("column the receiver lacks") << "A37.xml" << "A3701" << "A3799X"
                                               << "字段 A3799X 不是本库 A37 表的字段";
    QTest::newRow("unit value too long") << "B01.xml" << "DmCpt=\"乡站\"" << QStringLiteral("DmCpt=\"%1\"").arg(QString(300, u'站'))
                                         << "单位 001001000000000 的字段 DmCpt";
}

void TestPackageMerge::refusedPackagesChangeNothing()
{
    QFETCH(QString, memberName);
    QFETCH(QString, pattern);
    QFETCH(QString, replacement);
    QFETCH(QString, message);
    const QStringList before = receiverState();
    edit(memberName, pattern, replacement);
    m_messages->expect(MsgResult::Ok);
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
    edit(QStringLiteral("A01.xml"), QStringLiteral("A0104=\"[12]\""), unknown);
    const QStringList before = receiverState();
    m_messages->expect(take ? MsgResult::Yes : MsgResult::No);
    QCOMPARE(merge(), take);

    QCOMPARE(m_messages->shown.size(), 1);
    const MessageRequest &question = m_messages->shown.first();
    QCOMPARE(question.buttons, MsgButtons::YesNo);
    QVERIFY2(question.text.startsWith(QStringLiteral("以下代码不在本机代码表中")), qPrintable(question.text));
    QVERIFY2(question.text.contains(QStringLiteral("人员 孙一（s-1） A01.xml 字段 A0104（性别）：代码“7”不在代码表 GB22611 中")),
             qPrintable(question.text));
    QCOMPARE(question.text.count(QStringLiteral("不在代码表")), 10);
    QVERIFY2(question.text.contains(QStringLiteral("另有 2 处未列出")), qPrintable(question.text));
    QVERIFY2(question.text.endsWith(QStringLiteral("仍然导入吗？")), qPrintable(question.text));
    const QString log = QString::fromUtf8(readFile(LogFilePath()));
    QVERIFY(log.contains(QStringLiteral("人员 孙二（s-2） A01.xml 字段 A01006（行政职务）：代码“x5”不在代码表 ZB08 中")));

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
    QCOMPARE(queryRows(QStringLiteral("select A0107,typeof(A0107) from A01 where A00 = 's-1'")), QStringList({"2003.10|text"}));
}

void TestPackageMerge::photosFollowTheCommit()
{
    QVERIFY(merge());
    QCOMPARE(readFile(QDir(gstrPhotoPath).filePath(QStringLiteral("s-1.jpg"))), QByteArray("photo of s-1"));
    QCOMPARE(readFile(QDir(gstrPhotoPath).filePath(QStringLiteral("s-2.jpg"))), QByteArray("old photo of s-2"));
    QVERIFY(QDir(m_folder->path()).entryList({QStringLiteral("ExpertPhotos.*")}, QDir::Dirs | QDir::Hidden).isEmpty());
}

QTEST_GUILESS_MAIN(TestPackageMerge)
#include "tst_packagemerge.moc"
