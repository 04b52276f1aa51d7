// The export wizard driven by object names: ticking with the duplicate rule, the refusal of
// persons without an expert category, the file name rules, browsing and the package written.
#include "TestSupport.h"
#include "WriteFailureCheck.h"

#include "app/ChildWindow.h"
#include "app/FrmMain.h"
#include "app/MainModule.h"
#include "data/Database.h"
#include "exchange/ModPersonDataEmpOrImp.h"
#include "exchange/frmDataEmport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QScrollBar>
#include <QScopeGuard>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <unistd.h>

namespace {

const QString kOwnUnit = QStringLiteral("001000000000000");

// "p-3" has the name, sex and birth date of "p-1"; "p-4" has no expert category.
void seedPersons()
{
    const QStringList statements{
        QStringLiteral("insert into B01 (DmCod,DmLevCod,DmCpt) values ('%1','001','县科协')").arg(kOwnUnit),
        QStringLiteral("insert into A01 (A00,A0101,A0104,A0107,A01098,A01B00) values "
                       "('p-1','张三','1','1960-01-02',1,'%1')").arg(kOwnUnit),
        QStringLiteral("insert into A01 (A00,A0101,A0104,A01098,A01B00) values ('p-2','李四','2',2,'%1')").arg(kOwnUnit),
        QStringLiteral("insert into A01 (A00,A0101,A0104,A0107,A01098,A01B00) values "
                       "('p-3','张三','1','1960-01-02',3,'%1')").arg(kOwnUnit),
        QStringLiteral("insert into A01 (A00,A0101,A01098,A01B00) values ('p-4','王''五',4,'%1')").arg(kOwnUnit),
        QStringLiteral("insert into A24 (A00,A24001,A2499) values ('p-1','类',1)"),
        QStringLiteral("insert into A24 (A00,A24001,A2499) values ('p-2','类',1)"),
        QStringLiteral("insert into A24 (A00,A24001,A2499) values ('p-3','类',1)"),
    };
    executeAll(statements);
}

} // namespace

class TestDataEmport : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void tickingRules();
    void personsWithoutCategoryRefused();
    void fileNameRules_data();
    void fileNameRules();
    void browseAsksBeforeOverwriting();
    void packageWritten();
    void unwritablePackageExplained_data();
    void unwritablePackageExplained();
    void abandonLeavesNoWindow();
    void keysReachTheWizardAtOnce();
    void longNamesShownWhole();
    void veryLongNameLeavesColumnsInView();

private:
    QPushButton *nav(int i) const { return m_wizard->findChild<QPushButton *>(QStringLiteral("cmdNav(%1)").arg(i)); }
    QTreeWidget *list() const { return m_wizard->findChild<QTreeWidget *>(QStringLiteral("lvPerson")); }
    QLineEdit *fileBox() const { return m_wizard->findChild<QLineEdit *>(QStringLiteral("txtFileDir")); }
    QString label() const { return m_wizard->findChild<QLabel *>(QStringLiteral("lblSta"))->text(); }
    QTreeWidgetItem *row(int i) const { return list()->topLevelItem(i); }
    void untickPersonWithoutCategory() { row(3)->setCheckState(0, Qt::Unchecked); }
    void goToFileStep();
    void clickHeader(int column);

    QTemporaryDir m_out;
    std::unique_ptr<ProgramFolderFixture> m_folder;
    std::unique_ptr<MessageRecorder> m_messages;
    std::unique_ptr<FileDialogQueue> m_dialogs;
    std::unique_ptr<FrmMain> m_main;
    frmDataEmport *m_wizard = nullptr;
};

void TestDataEmport::init()
{
    m_folder = std::make_unique<ProgramFolderFixture>();
    m_folder->openDatabase();
    m_messages = std::make_unique<MessageRecorder>();
    m_dialogs = std::make_unique<FileDialogQueue>();
    gintEdition = 1;
    gstrUnitCode = kOwnUnit;
    gstrUnitName = QStringLiteral("县科协");
    gstrPhotoPath = m_folder->file(QStringLiteral("ExpertPhotos"));
    seedPersons();
    m_main = std::make_unique<FrmMain>();
    gfrmMain = m_main.get();
    m_main->resize(1200, 800);
    m_main->show();
    m_main->runCommand(QStringLiteral("MnuDataEmport"));
    QCOMPARE(m_main->childWindows().size(), 1);
    m_wizard = qobject_cast<frmDataEmport *>(m_main->childWindows().first());
    QVERIFY(m_wizard);
}

void TestDataEmport::cleanup()
{
    m_main.reset();
    gfrmMain = nullptr;
    m_wizard = nullptr;
    const bool messagesAsExpected = m_messages->verifyAndReset();
    m_messages.reset();
    m_dialogs.reset();
    m_folder.reset();
    QVERIFY(messagesAsExpected);
}

void TestDataEmport::goToFileStep()
{
    nav(3)->click();
    untickPersonWithoutCategory();
    nav(3)->click();
    QCOMPARE(m_wizard->currentStep(), 2);
}

// A mouse click on the heading, as the user gives it.
void TestDataEmport::clickHeader(int column)
{
    QHeaderView *header = list()->header();
    const QPoint centre(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, centre);
}

void TestDataEmport::tickingRules()
{
    QVERIFY(!m_main->menuItem(QStringLiteral("MnuDataEmport"))->isEnabled());
    QCOMPARE(m_wizard->windowTitle(), QStringLiteral("数据导出向导 - 简介"));
    auto *all = m_wizard->findChild<QCheckBox *>(QStringLiteral("chkAllPerson"));
    // At load every row is ticked except the later of two equal persons.
    const QList<Qt::CheckState> loaded{row(0)->checkState(0), row(1)->checkState(0), row(2)->checkState(0),
                                       row(3)->checkState(0)};
    QCOMPARE(loaded, QList<Qt::CheckState>({Qt::Checked, Qt::Checked, Qt::Unchecked, Qt::Checked}));
    QCOMPARE(label(), QStringLiteral("3个人被选中"));

    // Ticking the duplicate by hand is refused with the key of the ticked one.
    m_messages->expect(MsgResult::Ok);
    row(2)->setCheckState(0, Qt::Checked);
    QCOMPARE(row(2)->checkState(0), Qt::Unchecked);
    QCOMPARE(m_messages->lastText(),
             QStringLiteral("当前人员与编号为 p-1 的人同名同性同出生日期，并且该人员已经被选中！\n所以当前人员不能被导出！"));
    QVERIFY(!all->isChecked());

    // Clearing p-1 lets p-3 be ticked; ticking p-1 again is then refused in turn.
    row(0)->setCheckState(0, Qt::Unchecked);
    row(2)->setCheckState(0, Qt::Checked);
    QCOMPARE(label(), QStringLiteral("3个人被选中"));

    // Ticking the box leaves the refused row as it is; clearing it clears every row.
    all->setChecked(true);
    QCOMPARE(label(), QStringLiteral("3个人被选中"));
    QCOMPARE(row(0)->checkState(0), Qt::Unchecked);
    all->setChecked(false);
    QCOMPARE(label(), QStringLiteral("0个人被选中"));
    QCOMPARE(row(2)->checkState(0), Qt::Unchecked);
    // Ticking the last unticked row by hand ticks the box again (without the duplicate row).
    delete list()->takeTopLevelItem(2);
    row(0)->setCheckState(0, Qt::Checked);
    row(1)->setCheckState(0, Qt::Checked);
    QVERIFY(!all->isChecked());
    row(2)->setCheckState(0, Qt::Checked);
    QVERIFY(all->isChecked());
    QCOMPARE(label(), QStringLiteral("3个人被选中"));

    // A click on a column heading sorts by it, ascending first; the next click turns the order round.
    nav(3)->click();
    clickHeader(0);
    QCOMPARE(row(0)->text(0), QStringLiteral("张三"));
    QCOMPARE(row(2)->text(0), QStringLiteral("王'五"));
    QVERIFY(list()->header()->isSortIndicatorShown());
    clickHeader(0);
    QCOMPARE(row(0)->text(0), QStringLiteral("王'五"));
    clickHeader(1);  // 性别: a new column starts ascending again
    QCOMPARE(list()->header()->sortIndicatorOrder(), Qt::AscendingOrder);
    QCOMPARE(list()->header()->sortIndicatorSection(), 1);
    QTest::keyClick(m_wizard, Qt::Key_Escape);  // "放弃"
    QVERIFY(m_main->menuItem(QStringLiteral("MnuDataEmport"))->isEnabled());
}

void TestDataEmport::personsWithoutCategoryRefused()
{
    nav(3)->click();
    QCOMPARE(m_wizard->currentStep(), 1);
    m_messages->expect(MsgResult::Ok);
    nav(3)->click();
    QCOMPARE(m_messages->lastText(), QStringLiteral("人员 王'五 “专家类别信息集”尚未填写，不允许上报。"));
    QCOMPARE(m_wizard->currentStep(), 1);
    // The default package name is proposed even though the step was refused.
    QCOMPARE(fileBox()->text(), GetMyDocumentsPath() + QDir::separator() + QStringLiteral("县科协.arj"));

    m_wizard->findChild<QCheckBox *>(QStringLiteral("chkAllPerson"))->setChecked(false);
    m_messages->expect(MsgResult::Ok);
    nav(3)->click();
    QCOMPARE(m_messages->lastText(), QStringLiteral("请选择要导出的人员"));
    QCOMPARE(m_wizard->currentStep(), 1);
}

void TestDataEmport::fileNameRules_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");  // empty: accepted
    QTest::addColumn<bool>("cleared");
    const QString dir = QDir::tempPath();
    QTest::newRow("empty") << "" << "请指定导出的文件需存放的地方！" << false;
    QTest::newRow("no dot") << dir + "/report" << "指定导出的文件名或路径不合法！" << false;
    QTest::newRow("no folder") << "report.arj" << "指定导出的文件名或路径不合法！" << false;
    QTest::newRow("missing folder") << dir + "/no-such-folder-w/r.arj" << "请指定一个存在的文件夹!" << true;
    QTest::newRow("wildcard") << dir + "/r*.arj" << "请输入合法的文件名!" << true;
    QTest::newRow("extension") << dir + "/r.zip" << "请输入合法的文件扩展名！" << true;
    QTest::newRow("two dots") << dir + "/a.b.arj" << "请输入合法的文件扩展名！" << true;
    QTest::newRow("capitals") << dir + "/report.ARJ" << "" << false;
}

void TestDataEmport::fileNameRules()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(bool, cleared);
    goToFileStep();
    fileBox()->setText(text);
    if (!message.isEmpty())
        m_messages->expect(MsgResult::Ok);
    nav(3)->click();
    QCOMPARE(m_wizard->currentStep(), message.isEmpty() ? 3 : 2);
    QCOMPARE(nav(4)->isEnabled(), message.isEmpty());
    if (!message.isEmpty()) {
        QCOMPARE(m_messages->lastText(), message);
        QCOMPARE(m_messages->shown.last().title, QStringLiteral("数据导出向导 - 指定导出人员要保存的文件名"));
    }
    QCOMPARE(fileBox()->text().isEmpty(), cleared || text.isEmpty());
}

void TestDataEmport::browseAsksBeforeOverwriting()
{
    goToFileStep();
    const QString existing = m_out.filePath(QStringLiteral("old.arj"));
    for (const MsgResult answer : {MsgResult::No, MsgResult::Yes}) {
        QFile f(existing);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        m_dialogs->enqueue(existing);
        m_messages->expect(answer);
        m_wizard->findChild<QPushButton *>(QStringLiteral("cmdBrowse"))->click();
        QCOMPARE(m_messages->lastText(), QStringLiteral("是否覆盖现有文件"));
        QCOMPARE(fileBox()->text(), existing);
        // Only a complete new package replaces it, when "完成" writes one: abandoning keeps it.
        QVERIFY(QFileInfo::exists(existing));
    }
    QCOMPARE(m_dialogs->requests.last().kind, FileDialogRequest::Save);
    QCOMPARE(m_dialogs->requests.last().directory, existing);  // the folder and name proposed

    m_dialogs->enqueue(QString());  // cancelled: nothing changes
    m_wizard->findChild<QPushButton *>(QStringLiteral("cmdBrowse"))->click();
    QCOMPARE(fileBox()->text(), existing);
}

void TestDataEmport::packageWritten()
{
    goToFileStep();
    const QString target = m_out.filePath(QStringLiteral("report.arj"));
    fileBox()->setText(QStringLiteral("  ") + target + QStringLiteral(" "));
    nav(3)->click();
    nav(2)->click();  // back and forth: the finish button follows the step
    QVERIFY(!nav(4)->isEnabled());
    nav(3)->click();
    m_messages->expect(MsgResult::Ok);
    QTest::keyClick(m_wizard, Qt::Key_Return);  // "完成"
    QCOMPARE(m_messages->lastText(), QStringLiteral("信息导出成功！"));
    QCOMPARE(m_wizard->FilePath, target);
    QCOMPARE(m_wizard->PersonCollection, QStringList({"p-1", "p-2"}));

    QVERIFY(UnpackToFolder(target, m_out.filePath(QStringLiteral("unpacked"))));
    QStringList ids;
    for (Recordset rs = Recordset::openFile(m_out.filePath(QStringLiteral("unpacked/PersonLst.xml"))); !rs.eof();
         rs.moveNext())
        ids << rs.value(QStringLiteral("A00")).toString();
    QCOMPARE(ids, QStringList({"p-1", "p-2"}));
    // The wizard's frame inside the work area goes with it, leaving no empty window behind.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(m_main->childWindows().isEmpty());
    QVERIFY(m_main->mdiArea()->subWindowList().isEmpty());
}

void TestDataEmport::unwritablePackageExplained_data()
{
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a folder of the package's name") << false << "那里已有一个同名的文件夹";
    QTest::newRow("read-only folder") << true << "没有写入权限";
}

// The package cannot be written: the box says where and why in Chinese; the wizard stays open.
void TestDataEmport::unwritablePackageExplained()
{
    QFETCH(bool, readOnlyFolder);
    QFETCH(QString, reason);
    const QString folder = m_out.filePath(QStringLiteral("上报"));
    QDir(folder).removeRecursively();  // the output folder serves every case
    QVERIFY(QDir().mkpath(folder));
    const QString target = QDir(folder).filePath(QStringLiteral("上报.arj"));
    if (readOnlyFolder) {
        if (::geteuid() == 0)
            QSKIP("root writes into read-only folders");
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    } else {
        QVERIFY(QDir().mkpath(target));
    }
    const auto writable = qScopeGuard([&] { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
    goToFileStep();
    fileBox()->setText(target);
    nav(3)->click();
    m_messages->expect(MsgResult::Ok);
    nav(4)->click();
    QCOMPARE(m_messages->shown.last().title, QStringLiteral("数据上报"));
    const QString problem = WriteFailureProblem(m_messages->lastText(), target, reason);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(m_main->childWindows().size(), 1);
    QVERIFY(!QFileInfo::exists(m_folder->file(QStringLiteral("outTemp"))));
}

void TestDataEmport::abandonLeavesNoWindow()
{
    nav(1)->click();  // "放弃"
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(m_main->childWindows().isEmpty());
    QVERIFY(m_main->mdiArea()->subWindowList().isEmpty());
    QVERIFY(m_main->menuItem(QStringLiteral("MnuDataEmport"))->isEnabled());
}

// Opened from the menu, the wizard has the keyboard: Esc abandons it without a click first.
void TestDataEmport::keysReachTheWizardAtOnce()
{
    m_main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus && m_wizard->isAncestorOf(focus));
    QTest::keyClick(focus, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(m_main->mdiArea()->subWindowList().isEmpty());
}

// A name of six characters beside its check box is not cut off with "…".
void TestDataEmport::longNamesShownWhole()
{
    gcnnDatabase.execute(QStringLiteral("update A01 set A0101='欧阳娜娜丽莎' where A00='p-2'"));
    m_main->runCommand(QStringLiteral("MnuDataEmport"));  // the list is filled when the wizard opens
    m_wizard = qobject_cast<frmDataEmport *>(m_main->childWindows().last());
    QVERIFY(m_wizard);
    const int text = list()->fontMetrics().horizontalAdvance(QStringLiteral("欧阳娜娜丽莎"));
    const int box = list()->style()->pixelMetric(QStyle::PM_IndicatorWidth);
    QVERIFY2(list()->columnWidth(0) >= text + box, qPrintable(QString::number(list()->columnWidth(0))));
}

// A name far longer than any column is cut short: 工作单位 and the columns after it stay in view, and
// the row's tooltip shows the whole name.
void TestDataEmport::veryLongNameLeavesColumnsInView()
{
    const QString name = QStringLiteral("欧阳娜娜丽莎阿依古丽买买提江努尔艾力克斯托弗亚历山大罗德里格斯");
    gcnnDatabase.execute(QStringLiteral("update A01 set A0101='%1' where A00='p-2'").arg(name));
    m_main->runCommand(QStringLiteral("MnuDataEmport"));
    m_wizard = qobject_cast<frmDataEmport *>(m_main->childWindows().last());
    QVERIFY(m_wizard);
    nav(3)->click();
    QHeaderView *header = list()->header();
    const int last = header->count() - 1;
    QVERIFY2(header->sectionViewportPosition(last) + header->sectionSize(last) <= list()->viewport()->width(),
             qPrintable(QStringLiteral("%1 + %2 > %3").arg(header->sectionViewportPosition(last)).arg(header->sectionSize(last))
                            .arg(list()->viewport()->width())));
    QCOMPARE(list()->horizontalScrollBar()->maximum(), 0);
    QCOMPARE(row(1)->text(0), name);
    QCOMPARE(row(1)->toolTip(0), name);
}

QTEST_MAIN(TestDataEmport)
#include "tst_dataemport.moc"
