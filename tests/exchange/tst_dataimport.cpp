// The import wizard driven by object names on packages written by a sender installation in the
// test: where the sender's units land, how persons are replaced and numbered, photos, and the
// refusals (version, unit depth, broken package, over-long codes, a failing merge) that leave the
// receiving database as it was.
#include "TestSupport.h"

#include "app/ChildWindow.h"
#include "app/FrmMain.h"
#include "app/MainModule.h"
#include "data/Database.h"
#include "data/UnitCode.h"
#include "exchange/Archive.h"
#include "exchange/ModPersonDataEmpOrImp.h"
#include "exchange/frmDataImport.h"
#include "persons/frmPersonWh.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

const QString kOwnUnit = QStringLiteral("001000000000000");

// Everything the import may change, to show that a refused import changed nothing.
QStringList receiverState()
{
    return queryRows(QStringLiteral("select DmCod,DmLevCod,DmCpt from B01 order by DmCod"))
           + queryRows(QStringLiteral("select A00,A0101,A01098,A01B00 from A01 order by A00"))
           + queryRows(QStringLiteral("select A00,A3701 from A37 order by A00"))
           + queryRows(QStringLiteral("select A00,A24001 from A24 order by A00"));
}

// The sender: own unit "县科协" with one unit below; "s-1" on the own unit with a photo, "s-2" below.
void seedSender(const QString &ownLevCod, const QString &version)
{
    executeAll({QStringLiteral("insert into B01 (DmCod,DmLevCod,DmCpt,B0101) values ('%1','%2','县科协','县科协全称')")
                    .arg(PadUnitCode(ownLevCod), ownLevCod),
                QStringLiteral("insert into B01 (DmCod,DmLevCod,DmCpt) values ('001001000000000','001001','乡站')"),
                QStringLiteral("insert into A01 (A00,A0101,A0104,A0107,A01098,A01B00) values "
                               "('s-1','孙一','1','1960-01-02',7,'001000000000000')"),
                QStringLiteral("insert into A01 (A00,A0101,A0104,A01098,A01B00) values ('s-2','孙二','2',3,'001001000000000')"),
                QStringLiteral("insert into A01 (A00,A0101,A01098) values ('s-3','不选',9)"),
                QStringLiteral("insert into A24 (A00,A24001,A2499) values ('s-1','新类别',1)"),
                QStringLiteral("insert into A24 (A00,A24001,A2499) values ('s-2','新类别',1)"),
                QStringLiteral("insert into A37 (A00,A3701) values ('s-2','新简历')"),
                QStringLiteral("update Version set VerValue = '%1'").arg(version)});
    writeFile(QDir(gstrPhotoPath).filePath(QStringLiteral("s-1.jpg")), "photo of s-1");
}

// The receiver: own unit, one unit below it, "s-2" from an earlier import and a person of its own.
void seedReceiver(const QString &belowName)
{
    executeAll({QStringLiteral("insert into B01 (DmCod,DmLevCod,DmCpt) values ('%1','001','市科协')").arg(kOwnUnit),
                QStringLiteral("insert into B01 (DmCod,DmLevCod,DmCpt) values ('001001000000000','001001','%1')").arg(belowName),
                QStringLiteral("insert into A01 (A00,A0101,A01098,A01B00) values ('s-2','旧孙二',4,'001001000000000')"),
                QStringLiteral("insert into A37 (A00,A3701) values ('s-2','旧简历')"),
                QStringLiteral("insert into A01 (A00,A0101,A01098,A01B00) values ('r-1','本地',5,'%1')").arg(kOwnUnit)});
}

} // namespace

class TestDataImport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void newSenderGraftedUnderOwnUnit();
    void senderFoundByName();
    void refusedPackagesChangeNothing_data();
    void refusedPackagesChangeNothing();
    void samePackageUnpackedOnce();
    void closedWizardLeavesNoPersonData_data();
    void closedWizardLeavesNoPersonData();
    void failingMergeLeavesReceiverUnchanged();
    void overlongPersonUnitRefusedWhole();
    void packageWithoutUnits();
    void noNewUnitCodeTold();

private:
    QString package(const char *name) const { return m_packages.filePath(QLatin1String(name)); }
    void buildPackage(const QString &path, const QString &ownLevCod, const QString &version,
                      const QStringList &extra = {}, int edition = 1);
    // good.arj with every match of `pattern` in one member replaced, written as `name`.
    void alterPackage(const char *name, const QString &member, const QString &pattern, const QString &replacement);
    void openWizard();
    QPushButton *nav(int i) const { return m_wizard->findChild<QPushButton *>(QStringLiteral("cmdNav(%1)").arg(i)); }
    // Steps 0 and 1 with the package; true when the wizard reached the person step.
    bool choosePackage(const QString &path);
    void finishImport();
    // The whole import of good.arj with every person, replacing the receiver's 孙二; true when the
    // wizard reached its last step and "完成" was pressed.
    bool importGoodPackage();

    QTemporaryDir m_packages;
    std::unique_ptr<ProgramFolderFixture> m_folder;
    std::unique_ptr<MessageRecorder> m_messages;
    std::unique_ptr<FrmMain> m_main;
    frmDataImport *m_wizard = nullptr;
};

void TestDataImport::buildPackage(const QString &path, const QString &ownLevCod, const QString &version,
                                  const QStringList &extra, int edition)
{
    ProgramFolderFixture sender;
    sender.openAsInstallation(PadUnitCode(ownLevCod), edition);
    seedSender(ownLevCod, version);
    executeAll(extra);
    MessageRecorder noMessages;
    QVERIFY(WritePackage(path, {QStringLiteral("s-1"), QStringLiteral("s-2")}));
    QVERIFY(noMessages.verifyAndReset());
}

void TestDataImport::alterPackage(const char *name, const QString &member, const QString &pattern, const QString &replacement)
{
    QTemporaryDir folder;
    const QString members = folder.filePath(QStringLiteral("members"));
    MessageRecorder noMessages;
    QVERIFY(UnpackToFolder(package("good.arj"), members));
    QVERIFY(noMessages.verifyAndReset());
    const QString path = QDir(members).filePath(member);
    QString text = QString::fromUtf8(readFile(path));
    const QRegularExpression re(pattern, QRegularExpression::DotMatchesEverythingOption);
    QVERIFY2(re.match(text).hasMatch(), qPrintable(pattern));
    writeFile(path, text.replace(re, replacement).toUtf8());
    ArchivePacker packer;
    packer.clearFiles();
    packer.addFolderFiles(members);
    packer.setArchivePath(package(name));
    packer.pack();
}

void TestDataImport::initTestCase()
{
    buildPackage(package("good.arj"), QStringLiteral("001"), QStringLiteral("EF"));
    buildPackage(package("version.arj"), QStringLiteral("001"), QStringLiteral("EG"));
    buildPackage(package("deep.arj"), QStringLiteral("001"), QStringLiteral("EF"),
                 {QStringLiteral("insert into B01 (DmCod,DmLevCod,DmCpt) values "
                                 "('001001001001001','001001001001001','五级')")});
    buildPackage(package("deepsender.arj"), QStringLiteral("001001001001001"), QStringLiteral("EF"));
    // An installation of one expert (no units at all) may report too.
    buildPackage(package("nounits.arj"), QStringLiteral("001"), QStringLiteral("EF"),
                 {QStringLiteral("delete from B01"), QStringLiteral("update A01 set A01B00 = null")}, 2);
    writeFile(package("garbage.arj"), QByteArray(4096, 'x'));
    // A unit on the fifth level that is not the last row, and a unit code in lower case.
    alterPackage("deepfirst.arj", QStringLiteral("B01.xml"), QStringLiteral("<z:row "),
                 QStringLiteral("<z:row DmCod=\"001001001001001\" DmLevCod=\"001001001001001\" DmCpt=\"五级\"/><z:row "));
    alterPackage("lowercase.arj", QStringLiteral("B01.xml"), QStringLiteral("001001"), QStringLiteral("001abc"));
    alterPackage("emptyversion.arj", QStringLiteral("Version.xml"), QStringLiteral("^.*$"), QString());
    alterPackage("versionfields.arj", QStringLiteral("Version.xml"), QStringLiteral("VerValue"), QStringLiteral("Other"));
    alterPackage("listwithoutid.arj", QStringLiteral("PersonLst.xml"), QStringLiteral("A00=\"s-1\""), QStringLiteral("A00=\"\""));
}

void TestDataImport::init()
{
    m_folder = std::make_unique<ProgramFolderFixture>();
    m_folder->openDatabase();
    m_messages = std::make_unique<MessageRecorder>();
    gintEdition = 1;
    gstrPhotoPath = m_folder->file(QStringLiteral("ExpertPhotos"));
}

void TestDataImport::cleanup()
{
    m_main.reset();
    gfrmMain = nullptr;
    m_wizard = nullptr;
    const bool messagesAsExpected = m_messages->verifyAndReset();
    m_messages.reset();
    m_folder.reset();
    QVERIFY(messagesAsExpected);
}

// Opens the wizard through the main window's command, as the menu does.
void TestDataImport::openWizard()
{
    gstrUnitCode = kOwnUnit;
    gstrUnitName = QStringLiteral("市科协");
    m_main = std::make_unique<FrmMain>();
    gfrmMain = m_main.get();
    m_main->resize(1200, 800);
    m_main->show();
    m_main->runCommand(QStringLiteral("MnuDataImport"));
    QCOMPARE(m_main->childWindows().size(), 1);
    m_wizard = qobject_cast<frmDataImport *>(m_main->childWindows().first());
    QVERIFY(m_wizard);
    QVERIFY(!m_main->menuItem(QStringLiteral("MnuDataImport"))->isEnabled());
    QCOMPARE(m_wizard->windowTitle(), QStringLiteral("数据导入向导 - 简介"));
}

bool TestDataImport::choosePackage(const QString &path)
{
    if (m_wizard->currentStep() == 0)
        nav(3)->click();
    m_wizard->findChild<QLineEdit *>(QStringLiteral("txtFileDir"))->setText(path);
    nav(3)->click();
    return m_wizard->currentStep() == 2;
}

void TestDataImport::finishImport()
{
    nav(3)->click();
    QCOMPARE(m_wizard->currentStep(), 3);
    nav(4)->click();
}

bool TestDataImport::importGoodPackage()
{
    openWizard();
    if (!m_wizard || !choosePackage(package("good.arj")))
        return false;
    m_messages->expect(MsgResult::Yes);
    m_messages->expect(MsgResult::Ok);
    finishImport();
    return !QTest::currentTestFailed();
}

void TestDataImport::newSenderGraftedUnderOwnUnit()
{
    seedReceiver(QStringLiteral("其他单位"));
    writeFile(QDir(gstrPhotoPath).filePath(QStringLiteral("s-2.jpg")), "old photo of s-2");
    openWizard();
    QVERIFY(choosePackage(package("good.arj")));
    QCOMPARE(m_wizard->findChild<QComboBox *>(QStringLiteral("cmbUnitGK"))->currentText(), QStringLiteral("县科协"));
    auto *list = m_wizard->findChild<QTreeWidget *>(QStringLiteral("lvPerson"));
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("孙二"));  // the package's order, by A01098
    QCOMPARE(list->topLevelItem(1)->checkState(0), Qt::Checked);

    m_messages->expect(MsgResult::Yes);  // replace the earlier 孙二
    m_messages->expect(MsgResult::Ok);
    finishImport();
    QCOMPARE(m_messages->shown.at(0).text, QStringLiteral("人员 旧孙二 在库中已存在,是否覆盖原有人员?"));
    QCOMPARE(m_messages->lastText(), QStringLiteral("信息导入成功！"));

    // Not found by name: a new unit 001002 under the own unit, the sender's unit below it.
    QCOMPARE(queryRows(QStringLiteral("select DmCod,DmLevCod,DmCpt from B01 order by DmCod")),
             QStringList({"001000000000000|001|市科协", "001001000000000|001001|其他单位",
                          "001002000000000|001002|县科协", "001002001000000|001002001|乡站"}));
    QCOMPARE(queryRows(QStringLiteral("select A00,A0101,A01098,A01B00 from A01 order by A01098")),
             QStringList({"r-1|本地|5|001000000000000", "s-2|孙二|6|001002001000000", "s-1|孙一|7|001002000000000"}));
    QCOMPARE(queryRows(QStringLiteral("select A00,A3701 from A37")), QStringList({"s-2|新简历"}));
    QCOMPARE(queryRows(QStringLiteral("select A00,A24001 from A24 order by A00")), QStringList({"s-1|新类别", "s-2|新类别"}));
    QCOMPARE(readFile(QDir(gstrPhotoPath).filePath(QStringLiteral("s-1.jpg"))), QByteArray("photo of s-1"));
    QCOMPARE(readFile(QDir(gstrPhotoPath).filePath(QStringLiteral("s-2.jpg"))), QByteArray("old photo of s-2"));
    QVERIFY(!QFileInfo::exists(m_folder->file(QStringLiteral("inputTemp"))));

    // The wizard has closed and the person window shows the received data.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(m_main->childWindows().size(), 1);
    QVERIFY(qobject_cast<frmPersonWh *>(m_main->childWindows().first()));
    QCOMPARE(m_main->mdiArea()->subWindowList().size(), 1);  // no empty frame of the wizard left behind
    QVERIFY(m_main->menuItem(QStringLiteral("MnuDataImport"))->isEnabled());
}

void TestDataImport::senderFoundByName()
{
    seedReceiver(QStringLiteral("县科协"));
    openWizard();
    QVERIFY(choosePackage(package("good.arj")));
    // Only the receiver's own person is taken over here; 孙二 stays as it was.
    m_wizard->findChild<QTreeWidget *>(QStringLiteral("lvPerson"))->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    m_messages->expect(MsgResult::Ok);
    finishImport();
    QCOMPARE(m_messages->lastText(), QStringLiteral("信息导入成功！"));
    QCOMPARE(queryRows(QStringLiteral("select DmCod,DmCpt,B0101 from B01 order by DmCod")),
             QStringList({"001000000000000|市科协|", "001001000000000|县科协|县科协全称", "001001001000000|乡站|"}));
    QCOMPARE(queryRows(QStringLiteral("select A00,A0101,A01098,A01B00 from A01 order by A01098")),
             QStringList({"s-2|旧孙二|4|001001000000000", "r-1|本地|5|001000000000000", "s-1|孙一|6|001001000000000"}));
    QCOMPARE(queryRows(QStringLiteral("select A00,A3701 from A37")), QStringList({"s-2|旧简历"}));
}

void TestDataImport::refusedPackagesChangeNothing_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");
    QTest::newRow("version") << "version.arj" << "您所选择的上报文件和本程序的版本不对应,请核实版本信息！";
    QTest::newRow("fifth level") << "deep.arj"
                                 << "系统允许的推选单位编码最高为5级15位。\n该上报数据包中含有5级15位的单位信息，数据不能导入！";
    QTest::newRow("fifth-level sender")
        << "deepsender.arj"
        << "本系统的推选单位编码设置为5级15位。\n下级报送单位的编码不能大于或等于15位！该上报数据不能导入！";
    QTest::newRow("fifth level before the last row")
        << "deepfirst.arj" << "系统允许的推选单位编码最高为5级15位。\n该上报数据包中含有5级15位的单位信息，数据不能导入！";
    QTest::newRow("unit code in lower case")
        << "lowercase.arj"
        << "数据包文件 B01.xml 中的单位 乡站（001abc000000000）：级别代码“001abc”中有数字和大写字母以外的字符“a”，该数据包不能导入！";
    // One message that says what is wrong, not a reader's error followed by the version message.
    QTest::newRow("empty version member") << "emptyversion.arj" << "Version.xml 已损坏或无法读取";
    QTest::newRow("version member without its field")
        << "versionfields.arj" << "数据包文件 Version.xml 中没有字段 VerValue，该文件不是本系统写出的数据文件，数据包不能导入！";
    QTest::newRow("listed person without identifier")
        << "listwithoutid.arj" << "数据包文件 PersonLst.xml 的第 2 行（孙一）没有人员标识 A00，该数据包不能导入！";
    QTest::newRow("garbage") << "garbage.arj" << "";
    QTest::newRow("extension") << "good.zip" << "请输入合法的文件扩展名！";
    QTest::newRow("missing") << "none.arj" << "请指定一个存在的文件名!";
    QTest::newRow("no folder") << "" << "请选择上报文件所在的路径和文件名！";
}

void TestDataImport::refusedPackagesChangeNothing()
{
    QFETCH(QString, file);
    QFETCH(QString, message);
    QFile::copy(package("good.arj"), package("good.zip"));
    seedReceiver(QStringLiteral("其他单位"));
    const QStringList before = receiverState();
    openWizard();
    m_messages->expect(MsgResult::Ok);
    QVERIFY(!choosePackage(file.isEmpty() ? QString() : m_packages.filePath(file)));
    QCOMPARE(m_wizard->currentStep(), 1);
    QCOMPARE(m_messages->shown.size(), 1);
    if (message.isEmpty())  // the unpacker's own description of the broken package
        QVERIFY(!m_messages->lastText().isEmpty());
    else
        QVERIFY2(m_messages->lastText().contains(message), qPrintable(m_messages->lastText()));
    QCOMPARE(receiverState(), before);
    // Nothing of a refused package stays in the program folder, not even an empty folder.
    QVERIFY(!QFileInfo::exists(m_folder->file(QStringLiteral("inputTemp"))));
}

void TestDataImport::closedWizardLeavesNoPersonData_data()
{
    QTest::addColumn<bool>("byFrame");
    QTest::newRow("放弃") << false;
    QTest::newRow("window closed") << true;
}

// The unpacked package holds persons' data and photos: it goes with the wizard. A link standing where
// the folder belongs is removed itself, never the folder it leads to.
void TestDataImport::closedWizardLeavesNoPersonData()
{
    QFETCH(bool, byFrame);
    const QString elsewhere = m_packages.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    writeFile(QDir(elsewhere).filePath(QStringLiteral("keep.txt")), "not the program's");
    const QString inputTemp = m_folder->file(QStringLiteral("inputTemp"));
    QVERIFY(QFile::link(elsewhere, inputTemp));
    seedReceiver(QStringLiteral("其他单位"));
    openWizard();
    QVERIFY(choosePackage(package("good.arj")));
    QVERIFY(QFileInfo(inputTemp).isDir() && !QFileInfo(inputTemp).isSymLink());
    QVERIFY(QFileInfo::exists(QDir(inputTemp).filePath(QStringLiteral("PersonLst.xml"))));

    // The person list sorts by a click on its heading, as the export's does.
    auto *list = m_wizard->findChild<QTreeWidget *>(QStringLiteral("lvPerson"));
    const QStringList names{list->topLevelItem(0)->text(0), list->topLevelItem(1)->text(0)};
    QHeaderView *header = list->header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionSize(0) / 2, header->height() / 2));
    QVERIFY(header->isSortIndicatorShown());
    QCOMPARE(QStringList({list->topLevelItem(0)->text(0), list->topLevelItem(1)->text(0)}),
             names.first() < names.last() ? names : QStringList({names.last(), names.first()}));

    if (byFrame)
        m_main->mdiArea()->subWindowList().first()->close();
    else
        nav(1)->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(m_main->childWindows().isEmpty());
    QVERIFY(!QFileInfo::exists(inputTemp));
    QCOMPARE(readFile(QDir(elsewhere).filePath(QStringLiteral("keep.txt"))), QByteArray("not the program's"));
}

void TestDataImport::samePackageUnpackedOnce()
{
    seedReceiver(QStringLiteral("其他单位"));
    openWizard();
    QVERIFY(choosePackage(package("good.arj")));
    auto *list = m_wizard->findChild<QTreeWidget *>(QStringLiteral("lvPerson"));
    list->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    QCOMPARE(m_wizard->findChild<QCheckBox *>(QStringLiteral("chkAllPerson"))->isChecked(), false);
    nav(2)->click();
    // The folder is not emptied again: a marker left in it survives the second "下一步".
    writeFile(QDir(m_wizard->FilePath).filePath(QStringLiteral("marker")), "x");
    QVERIFY(choosePackage(package("good.arj")));
    QVERIFY(QFileInfo::exists(QDir(m_wizard->FilePath).filePath(QStringLiteral("marker"))));
    QCOMPARE(list->topLevelItem(1)->checkState(0), Qt::Unchecked);

    // Activating the window again forgets the package: the next step unpacks afresh.
    QMdiSubWindow *sub = m_main->mdiArea()->subWindowList().first();
    m_main->mdiArea()->setActiveSubWindow(nullptr);
    m_main->mdiArea()->setActiveSubWindow(sub);
    nav(2)->click();
    QVERIFY(choosePackage(package("good.arj")));
    QVERIFY(!QFileInfo::exists(QDir(m_wizard->FilePath).filePath(QStringLiteral("marker"))));
    // The new list follows the cleared "全部人员" box: no row is ticked.
    QCOMPARE(list->topLevelItem(0)->checkState(0), Qt::Unchecked);
}

void TestDataImport::failingMergeLeavesReceiverUnchanged()
{
    seedReceiver(QStringLiteral("其他单位"));
    executeAll({QStringLiteral("drop table A37")});  // still listed in S_InfoTable: its rows cannot be stored
    const QStringList before = queryRows(QStringLiteral("select DmCod,DmLevCod,DmCpt from B01 order by DmCod"))
                               + queryRows(QStringLiteral("select A00,A0101,A01098,A01B00 from A01 order by A00"))
                               + queryRows(QStringLiteral("select A00,A24001 from A24 order by A00"));
    QVERIFY(importGoodPackage());
    // Found before anything is deleted: the member's fields cannot be stored in this database.
    QCOMPARE(m_messages->shown.last().title, QStringLiteral("人员信息导入"));
    QVERIFY(m_messages->shown.last().text.startsWith(QStringLiteral("数据包文件 A37.xml 的字段与本库的 A37 表不符")));
    QCOMPARE(m_messages->shown.last().icon, MsgIcon::Critical);
    QCOMPARE(queryRows(QStringLiteral("select DmCod,DmLevCod,DmCpt from B01 order by DmCod"))
                 + queryRows(QStringLiteral("select A00,A0101,A01098,A01B00 from A01 order by A00"))
                 + queryRows(QStringLiteral("select A00,A24001 from A24 order by A00")),
             before);
    QVERIFY(!QFileInfo::exists(QDir(gstrPhotoPath).filePath(QStringLiteral("s-1.jpg"))));
    QCOMPARE(m_wizard->currentStep(), 3);
    QVERIFY(m_wizard->isVisible());
}

// The sender's name matches a unit on the fifth level: its unit below cannot be placed, and a
// person of that unit cannot be stored with a whole unit code, so nothing is imported.
void TestDataImport::overlongPersonUnitRefusedWhole()
{
    seedReceiver(QStringLiteral("其他单位"));
    executeAll({QStringLiteral("insert into B01 (DmCod,DmLevCod,DmCpt) values ('001001001001001','001001001001001','县科协')")});
    const QStringList before = receiverState();
    QVERIFY(importGoodPackage());
    QVERIFY(m_messages->lastText().contains(QStringLiteral("001001001001001001")));
    QCOMPARE(receiverState(), before);
}

// A package without units lands on the unit of the receiver's own name; it is refused whole when
// no unit of the target code exists to take its persons.
void TestDataImport::packageWithoutUnits()
{
    seedReceiver(QStringLiteral("其他单位"));
    openWizard();
    QVERIFY(choosePackage(package("nounits.arj")));
    QCOMPARE(m_wizard->findChild<QComboBox *>(QStringLiteral("cmbUnitGK"))->currentText(), QStringLiteral("市科协"));
    const QString unpacked = m_wizard->FilePath;
    const QStringList before = receiverState();
    m_messages->expect(MsgResult::Ok);
    QVERIFY(!MergePackage(unpacked, {QStringLiteral("s-1")}, QStringLiteral("001009")));
    QCOMPARE(m_messages->shown.last().title, QStringLiteral("单位信息导入"));
    QCOMPARE(receiverState(), before);

    m_messages->expect(MsgResult::Yes);
    m_messages->expect(MsgResult::Ok);
    finishImport();
    QCOMPARE(m_messages->lastText(), QStringLiteral("信息导入成功！"));
    QCOMPARE(queryRows(QStringLiteral("select A00,A01B00 from A01 where A00 like 's-%' order by A00")),
             QStringList({"s-1|001000000000000", "s-2|001000000000000"}));
    QCOMPARE(queryRows(QStringLiteral("select count(*) from B01")), QStringList({"2"}));
}

// The sender is not found by name and the own unit has no child code left ("ZZZ" is taken):
// "完成" tells the user instead of doing nothing.
void TestDataImport::noNewUnitCodeTold()
{
    seedReceiver(QStringLiteral("其他单位"));
    executeAll({QStringLiteral("insert into B01 (DmCod,DmLevCod,DmCpt) values ('001ZZZ000000000','001ZZZ','最后')")});
    const QStringList before = receiverState();
    QVERIFY(importGoodPackage());
    QCOMPARE(m_messages->lastText(), QStringLiteral("本单位的下级单位编码已经用完，不能为导入的单位分配新的单位编码，数据不能导入！"));
    QCOMPARE(receiverState(), before);
    QCOMPARE(m_wizard->currentStep(), 3);
}

QTEST_MAIN(TestDataImport)
#include "tst_dataimport.moc"
