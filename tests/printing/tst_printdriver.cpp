// The print driver's order of persons and pages, its errors and the continue question, and the
// output window that starts it. Pages go to a recorder; nothing waits.
#include "TestSupport.h"
#include "app/FrmMain.h"
#include "app/MainModule.h"
#include "app/WidgetRoutines.h"
#include "data/Database.h"
#include "printing/ReportDesign.h"
#include "printing/CollectionForm.h"
#include "printing/RunProgress.h"
#include "printing/frmReportPreview.h"
#include "printing/clsOstrel.h"
#include "printing/clsPrintGoOn.h"
#include "printing/frmPersonApplyOut.h"
#include "printing/PdfExport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QHeaderView>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {
// Checks that the print driver walks the chosen persons in order number and each person's ticked
// pages in page order, that it handles failed pages and the continue question, and that the output
// window, preview, progress dialog and PDF export behave as a clerk sees them. Every test gets a
// fresh program folder and database from init(), with three persons of one unit whose order
// numbers differ from their names and identifiers. Driver runs send pages to a RecordingOutput and
// report through a MessageRecorder. cleanup() then checks that every expected message box was
// shown. Window tests find controls by object name and click them as a user would.
const QString kUnit = QStringLiteral("001000000000000");

// Records every page as "design:person name" ("design" alone for pages without the name).
class RecordingOutput : public ReportOutput {
public:
    void preparePrinter() override { ++prepared; }
    void preview(const QString &, const QList<ReportDesign> &previewed) override
    {
        for (const ReportDesign &page : previewed)
            pages << describe(page);
    }
    void print(const ReportDesign &page) override { pages << describe(page); }
    void waitAfterPrint() override { ++waits; }
    bool goOn(const QString &question) override
    {
        questions << question;
        return answers.isEmpty() ? true : answers.takeFirst();
    }

    QStringList pages;
    QStringList questions;
    QList<bool> answers;
    // Counts preparePrinter calls; the driver tests expect one per run that finds persons and none
    // when no person matches.
    int prepared = 0;
    // Counts the pauses after printed pages; preview runs leave it at zero.
    int waits = 0;

private:
    // Pages that carry the lblA0101 label get the caption shown there added after a colon, so the
    // expected lists tell which person a page belongs to; other pages give only the design name.
    static QString describe(const ReportDesign &page)
    {
        return page.contains(QStringLiteral("lblA0101"))
                   ? page.name() + ":" + page.caption(QStringLiteral("lblA0101"))
                   : page.name();
    }
};

// Clicks the page boxes whose state differs from `ticked` (page numbers 0 to 7), as the clerk does.
void ClickPageBoxes(QWidget &window, const QList<int> &ticked)
{
    // Box k holds page k - 1, so page 0 is ChkPrint(1) and page 7 is ChkPrint(8). Only boxes in
    // the wrong state are clicked, so each click fires the window's own toggle handling, and the
    // compare confirms the click took effect.
    for (int k = 1; k <= 8; ++k) {
        auto *box = window.findChild<QCheckBox *>(QStringLiteral("ChkPrint(%1)").arg(k));
        if (box->isChecked() != ticked.contains(k - 1))
            QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(box->isChecked(), ticked.contains(k - 1));
    }
}

// Clicks the middle of a column's heading in the header's viewport, which lets the view's own sort
// toggle run instead of calling sortItems directly.
void ClickHeading(QTreeWidget *list, int column)
{
    QHeaderView *header = list->header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                             header->height() / 2));
}

// Returns one column's texts from top to bottom in the order shown, so it reflects the current
// sort.
QStringList Column(const QTreeWidget *list, int column)
{
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts << list->topLevelItem(i)->text(column);
    return texts;
}

// The selection is value-initialised to zeros and indexed by page + 1. Example: pages {0, 2, 7}
// set entries 1, 3 and 8 to 1 and leave the rest at 0.
PageSelection Pages(const QList<int> &pages)
{
    PageSelection selection{};
    for (int page : pages)
        selection[page + 1] = 1;
    return selection;
}
} // namespace

class TestPrintDriver : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void personsInOrderNumberAndPagesInOrder();
    void previewStopsWhenTheUserGivesUp();
    void noPageTickedStillWalksThePersons();
    void failedLaterPageLosesOnlyThatPage();
    void failedFirstPagesEndTheRun();
    void noneOfThePersonsExists();
    void continueDialogShowsTheQuestion_data();
    void continueDialogShowsTheQuestion();
    void windowListsThePersonsOfTheChosenUnit_data();
    void windowListsThePersonsOfTheChosenUnit();
    void windowTicksRowsAndAllPersons();
    void windowPrintsTickedPersonsInOrderNumber();
    void windowRefusesWithoutPrinterOrPersons();
    void windowOffersNoSecondRunWhilePrinting();
    void menuOpensTheWindowAndExitCloses();
    void pageThePrinterRefusesIsAFailure();
    void previewWindowShowsEachPage();
    void waitAfterPrintLetsEventsRun();
    void windowHidesTheOrderNumberColumn();
    void previewZoomsPrintsAndSaves();
    void stopEndsTheRunAfterThePageUnderWay();
    void progressDialogCancels();
    void numberColumnFitsTwoDigits();
    void windowPreviewsWithoutPrinter();
    void windowExportsPdf_data();
    void windowExportsPdf();
    void windowReportsAnUnwritablePdf();
    void cancelledExportLeavesNoPartFile_data();
    void cancelledExportLeavesNoPartFile();
    void windowRefusesWhenNoPageIsTicked_data();
    void windowRefusesWhenNoPageIsTicked();
    void busyCaptionSaysPreviewOrPrinting_data();
    void busyCaptionSaysPreviewOrPrinting();
    void headingSortStaysOverANewFilling();
    void pageNumbersStandUnderTheirBoxes();

private:
    // Fills the driver's fields the same way for every driver test and returns what PrinterOutput
    // returns.
    bool run(clsOstrel &driver, const QString &a00List, const QList<int> &pages, bool preview);
    std::unique_ptr<ProgramFolderFixture> m_folder;
    std::unique_ptr<MessageRecorder> m_messages;
    // Held by value and replaced by a fresh object in init(), so pages, questions, answers and
    // counts never carry over between tests.
    RecordingOutput m_output;
};

void TestPrintDriver::initTestCase()
{
    // No scheduler answers here: the run finds no printer and leaves the machine's settings alone.
    qputenv("CUPS_SERVER", "/nonexistent/cups.sock");
}

void TestPrintDriver::init()
{
    // Each test opens its own database, so dropped tables and added rows stay inside that test.
    m_folder = std::make_unique<ProgramFolderFixture>();
    m_folder->openDatabase();
    m_messages = std::make_unique<MessageRecorder>();
    m_output = RecordingOutput();
    // These globals are read by the window and the driver. A list type of 2 lists the chosen unit
    // together with its subordinate units, as the data rows of
    // windowListsThePersonsOfTheChosenUnit show.
    gstrPhotoPath = m_folder->file(QStringLiteral("ExpertPhotos"));
    gstrUnitName = QStringLiteral("本单位");
    gintEdition = 1;
    gintListType = 2;
    gintOrderType = 2;
    // The unit is written to B01 and used as every person's A01B00, so the window's unit list and
    // the persons agree.
    gcnnDatabase.execute(QStringLiteral("insert into B01 (DmCod, DmLevCod, DmCpt) values ('%1', '001', '本单位')").arg(kUnit));
    // Order numbers deliberately differ from the order of the names and the identifiers.
    const QList<std::tuple<QString, QString, int>> persons{{"P1", "甲", 3}, {"P2", "乙", 1}, {"P3", "丙", 2}};
    // Order number 1 belongs to 乙 (P2), 2 to 丙 (P3) and 3 to 甲 (P1), so the output order 乙, 丙, 甲
    // can only come from the order numbers.
    for (const auto &[id, name, order] : persons)
        gcnnDatabase.execute(QStringLiteral("insert into A01 (A00, A0101, A01B00, A01098) values ('%1', '%2', '%3', %4)")
                                 .arg(id, name, kUnit)
                                 .arg(order));
}

void TestPrintDriver::cleanup()
{
    // Fails the test if an expected message box never appeared or one was shown without being
    // expected.
    QVERIFY(m_messages->verifyAndReset());
    m_messages.reset();
    // The database is closed before the folder fixture is destroyed, so its files are no longer
    // open when the folder goes.
    gcnnDatabase.close();
    m_folder.reset();
}

bool TestPrintDriver::run(clsOstrel &driver, const QString &a00List, const QList<int> &pages, bool preview)
{
    // ClsName is the title the driver's message boxes are expected to carry, as
    // failedLaterPageLosesOnlyThatPage checks.
    driver.ClsName = QStringLiteral("采集表输出");
    driver.PrintPreview = preview;
    driver.A00Lst = a00List;
    driver.PrintPage = Pages(pages);
    driver.DbsConnection = &gcnnDatabase;
    return driver.PrinterOut();
}

void TestPrintDriver::personsInOrderNumberAndPagesInOrder()
{
    clsOstrel driver(&m_output);
    // Three persons times pages 0, 2 and 7 give nine printed pages. Only the cover page carries
    // the name.
    QVERIFY(run(driver, "('P1','P2','P3')", {0, 2, 7}, false));
    QCOMPARE(m_output.pages, QStringList({"RptOstrel0:乙", "RptOstrel2", "RptOstrel7", "RptOstrel0:丙", "RptOstrel2",
                                          "RptOstrel7", "RptOstrel0:甲", "RptOstrel2", "RptOstrel7"}));
    // One pause per printed page, one printer preparation for the whole run, and no continue
    // question when printing.
    QCOMPARE(m_output.waits, 9);
    QCOMPARE(m_output.prepared, 1);
    QVERIFY(m_output.questions.isEmpty());
}

void TestPrintDriver::previewStopsWhenTheUserGivesUp()
{
    // The first question is answered false, so the run ends after the first person but still
    // counts as a success.
    m_output.answers = {false};
    clsOstrel driver(&m_output);
    QVERIFY(run(driver, "('P1','P2','P3')", {0, 1}, true));
    QCOMPARE(m_output.pages, QStringList({"RptOstrel0:乙", "RptOstrel1:乙"}));
    QCOMPARE(m_output.questions, QStringList({"是否继续浏览下一人？"}));
    // Previewing never pauses the way printing does.
    QCOMPARE(m_output.waits, 0);
}

void TestPrintDriver::noPageTickedStillWalksThePersons()
{
    clsOstrel driver(&m_output);
    QVERIFY(run(driver, "('P1','P2','P3')", {}, true));
    QVERIFY(m_output.pages.isEmpty());
    // With nothing to show the driver still visits all three persons. It asks between persons but
    // not after the last, so it asks twice.
    QCOMPARE(m_output.questions.size(), 2);
    QCOMPARE(m_output.prepared, 1);
}

void TestPrintDriver::failedLaterPageLosesOnlyThatPage()
{
    // With table A17 gone, page 3 is missing for each person while pages 2 and 4 still appear. One
    // error message is shown per person and the run still returns true.
    gcnnDatabase.execute(QStringLiteral("drop table A17"));
    m_messages->expect(MsgResult::Ok);
    m_messages->expect(MsgResult::Ok);
    clsOstrel driver(&m_output);
    QVERIFY(run(driver, "('P2','P3')", {2, 3, 4}, false));
    QCOMPARE(m_output.pages, QStringList({"RptOstrel2", "RptOstrel4", "RptOstrel2", "RptOstrel4"}));
    QCOMPARE(m_messages->texts(), QStringList({"创建报表对象时出错！", "创建报表对象时出错！"}));
    QCOMPARE(m_messages->shown.first().title, QStringLiteral("采集表输出"));
}

void TestPrintDriver::failedFirstPagesEndTheRun()
{
    // With table A37 gone, the expected output stops after the first person's cover page and shows
    // one error. The run returns false and no later person is printed.
    gcnnDatabase.execute(QStringLiteral("drop table A37"));
    m_messages->expect(MsgResult::Ok);
    clsOstrel driver(&m_output);
    QVERIFY(!run(driver, "('P1','P2','P3')", {0, 1, 2}, false));
    QCOMPARE(m_output.pages, QStringList({"RptOstrel0:乙"}));
    QCOMPARE(m_messages->texts(), QStringList({"创建报表对象时出错！"}));
}

void TestPrintDriver::noneOfThePersonsExists()
{
    m_messages->expect(MsgResult::Ok);
    clsOstrel driver(&m_output);
    // The doubled quote keeps the SQL list valid. No identifier matches, so the driver reports
    // that there is nobody to output and never prepares the printer.
    QVERIFY(run(driver, "('gone','it''s gone')", {0}, false));
    QCOMPARE(m_messages->texts(), QStringList({"没有人员信息输出！"}));
    QCOMPARE(m_output.prepared, 0);
}

void TestPrintDriver::continueDialogShowsTheQuestion_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("answer");
    QTest::newRow("确定") << "cmdOk" << true;
    QTest::newRow("放弃") << "cmdCancel" << false;
}

void TestPrintDriver::continueDialogShowsTheQuestion()
{
    QFETCH(QString, button);
    QString shownTitle;
    // The zero timer fires once blnGoOn's modal dialog runs its event loop. It records the shown
    // question and clicks the button given by the data row.
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<dlgPrintGoOn *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        shownTitle = dialog->findChild<QLabel *>(QStringLiteral("lblTitle"))->text();
        dialog->findChild<QPushButton *>(button)->click();
    });
    clsPrintGoOn goOn;
    goOn.ClsTitle = QStringLiteral("是否继续浏览下一人？");
    // The button decides the return value: cmdOk gives true and cmdCancel gives false.
    QTEST(goOn.blnGoOn(), "answer");
    QCOMPARE(shownTitle, goOn.ClsTitle);
}

void TestPrintDriver::windowListsThePersonsOfTheChosenUnit_data()
{
    // listType is copied into gintListType, and unitEntry is the combo row to choose, where 0
    // keeps the default. noUnits empties B01 after the persons are added, and names is the
    // expected list order.
    QTest::addColumn<int>("listType");
    QTest::addColumn<int>("unitEntry");
    QTest::addColumn<bool>("noUnits");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("own unit only") << 1 << 0 << false << QStringList{"乙", "丙", "甲"};
    QTest::newRow("own unit and below") << 2 << 0 << false << QStringList{"乙", "丙", "甲", "丁"};
    QTest::newRow("subordinate unit") << 1 << 1 << false << QStringList{"丁"};
    QTest::newRow("other list type lists everyone") << 3 << 1 << false << QStringList{"乙", "丙", "甲", "丁"};
    QTest::newRow("no units lists everyone") << 1 << -1 << true << QStringList{"乙", "丙", "甲", "丁"};
}

void TestPrintDriver::windowListsThePersonsOfTheChosenUnit()
{
    QFETCH(int, unitEntry);
    QFETCH(bool, noUnits);
    QFETCH(int, listType);
    gintListType = listType;
    // A subordinate unit with a fourth person of order number 4, so 丁 always comes last when
    // listed.
    gcnnDatabase.execute(QStringLiteral("insert into B01 (DmCod, DmLevCod, DmCpt) values ('001001000000000', '001001', '下级')"));
    gcnnDatabase.execute(QStringLiteral("insert into A01 (A00, A0101, A01B00, A01098) values ('P4', '丁', '001001000000000', 4)"));
    if (noUnits)
        gcnnDatabase.execute(QStringLiteral("delete from B01"));
    frmPersonApplyOut window;
    window.loadWindow();
    window.show();
    auto *combo = window.findChild<QComboBox *>(QStringLiteral("cmbUnitGK"));
    // setCurrentIndex alone does not emit activated, and the window refills the list on
    // activation, so the signal is emitted here.
    if (unitEntry > 0) {
        combo->setCurrentIndex(unitEntry);
        emit combo->activated(unitEntry);
    }
    // Two units give two combo rows. With B01 empty the combo is empty and, as the last data row
    // expects, everyone is listed.
    QCOMPARE(combo->count(), noUnits ? 0 : 2);
    auto *list = window.findChild<QTreeWidget *>(QStringLiteral("lvPerson"));
    QStringList names;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        names << list->topLevelItem(i)->text(1);
    QTEST(names, "names");
    // The status line counts ticked rows. Every listed person starts ticked, so it equals the
    // number of names.
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("lblSta"))->text(),
             QStringLiteral("被选中的人数：%1").arg(names.size()));
}

void TestPrintDriver::windowTicksRowsAndAllPersons()
{
    frmPersonApplyOut window;
    window.loadWindow();
    window.show();
    auto *list = window.findChild<QTreeWidget *>(QStringLiteral("lvPerson"));
    auto *all = window.findChild<QCheckBox *>(QStringLiteral("chkAllPerson"));
    auto *status = window.findChild<QLabel *>(QStringLiteral("lblSta"));
    // By default the combo shows the own unit, all persons are ticked with the all-persons box
    // set, and all eight page boxes are ticked.
    QCOMPARE(window.findChild<QComboBox *>(QStringLiteral("cmbUnitGK"))->currentText(), QStringLiteral("001|本单位"));
    QCOMPARE(list->topLevelItemCount(), 3);
    QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("乙"));
    QVERIFY(all->isChecked());
    QCOMPARE(status->text(), QStringLiteral("被选中的人数：3"));
    for (int k = 1; k <= 8; ++k)
        QVERIFY(window.findChild<QCheckBox *>(QStringLiteral("ChkPrint(%1)").arg(k))->isChecked());

    // Unticking one row clears the all-persons box but leaves the other rows ticked. Ticking it
    // again sets the box once more.
    list->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    QVERIFY(!all->isChecked());
    QCOMPARE(list->topLevelItem(0)->checkState(0), Qt::Checked);
    QCOMPARE(status->text(), QStringLiteral("被选中的人数：2"));
    list->topLevelItem(1)->setCheckState(0, Qt::Checked);
    QVERIFY(all->isChecked());
    QCOMPARE(status->text(), QStringLiteral("被选中的人数：3"));
    // Clicking the all-persons box while it is set unticks every row.
    all->click();
    QCOMPARE(status->text(), QStringLiteral("被选中的人数：0"));
    QCOMPARE(list->topLevelItem(2)->checkState(0), Qt::Unchecked);
}

void TestPrintDriver::windowPrintsTickedPersonsInOrderNumber()
{
    frmPersonApplyOut window;
    window.PrintOutput = &m_output;
    // Stands in for printer detection, so the run reaches the recording output on any machine.
    window.PrinterCheck = [] { return true; };
    window.loadWindow();
    window.show();
    auto *list = window.findChild<QTreeWidget *>(QStringLiteral("lvPerson"));
    auto *cover = window.findChild<QCheckBox *>(QStringLiteral("ChkPrint(1)"));
    // Only the cover page stays ticked, which gives one recorded page per person.
    for (int k = 2; k <= 8; ++k)
        window.findChild<QCheckBox *>(QStringLiteral("ChkPrint(%1)").arg(k))->setChecked(false);
    QVERIFY(cover->isChecked());
    // The rows are sorted by name in descending order and 丙 is unticked. The expected output still
    // puts 乙 (order 1) before 甲 (order 3), so the print order comes from the order number, not
    // from the list.
    list->sortItems(1, Qt::DescendingOrder);
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(1) == QStringLiteral("丙"))
            list->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    window.findChild<QPushButton *>(QStringLiteral("cmdPrint"))->click();
    QCOMPARE(m_output.pages, QStringList({"RptOstrel0:乙", "RptOstrel0:甲"}));
    // After the run the title and the print button are back to their idle state.
    QCOMPARE(window.windowTitle(), QStringLiteral("采集表输出"));
    QVERIFY(window.findChild<QPushButton *>(QStringLiteral("cmdPrint"))->isEnabled());
}

void TestPrintDriver::windowRefusesWithoutPrinterOrPersons()
{
    frmPersonApplyOut window;
    window.PrintOutput = &m_output;
    bool printer = false;
    window.PrinterCheck = [&] { return printer; };
    window.loadWindow();
    window.show();
    auto *print = window.findChild<QPushButton *>(QStringLiteral("cmdPrint"));
    // The printer check comes first: the refusal appears even though persons are ticked.
    m_messages->expect(MsgResult::Ok);
    print->click();
    QCOMPARE(m_messages->lastText(), QStringLiteral("系统检测到本机器没有安装打印机，请先安装。"));
    QCOMPARE(m_messages->shown.last().title, QStringLiteral("打印机检测"));

    printer = true;
    // The click unticks all persons, so the second attempt fails on the person check with the
    // window's own title. Nothing is printed, and the button stays usable.
    window.findChild<QCheckBox *>(QStringLiteral("chkAllPerson"))->click();
    m_messages->expect(MsgResult::Ok);
    print->click();
    QCOMPARE(m_messages->lastText(), QStringLiteral("没有选择人员！"));
    QCOMPARE(m_messages->shown.last().title, QStringLiteral("采集表输出"));
    QVERIFY(m_output.pages.isEmpty());
    QVERIFY(print->isEnabled());
}

// The waits of a print run let the window's handlers run; none of them may start a second run
// or close the window under the run.
void TestPrintDriver::windowOffersNoSecondRunWhilePrinting()
{
    // Each pause after a printed page runs duringWait instead of waiting, which lets the test act
    // while the run is under way.
    struct BusyOutput : RecordingOutput {
        std::function<void()> duringWait;
        void waitAfterPrint() override { duringWait(); }
    } output;
    frmPersonApplyOut window;
    window.PrintOutput = &output;
    window.PrinterCheck = [] { return true; };
    window.loadWindow();
    window.show();
    auto *combo = window.findChild<QComboBox *>(QStringLiteral("cmbUnitGK"));
    auto *print = window.findChild<QPushButton *>(QStringLiteral("cmdPrint"));
    QStringList states;
    // Inside a pause the test changes the unit, activates the window and clicks exit, then records
    // whether print is enabled, whether the window is visible, and the title.
    output.duringWait = [&] {
        emit combo->activated(0);
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(&window, &activate);
        window.findChild<QPushButton *>(QStringLiteral("cmdExit"))->click();
        states << QStringLiteral("%1 %2 %3").arg(print->isEnabled()).arg(window.isVisible()).arg(window.windowTitle());
    };
    for (int k = 2; k <= 8; ++k)
        window.findChild<QCheckBox *>(QStringLiteral("ChkPrint(%1)").arg(k))->setChecked(false);
    print->click();
    // Only the cover page is ticked and three persons are listed, so there are three pauses. Each
    // time print stays disabled, the window stays open and the busy caption is shown, whatever was
    // tried.
    QCOMPARE(states, QStringList(3, QStringLiteral("0 1 正在打印，请等候......")));
    QVERIFY(print->isEnabled());
    QCOMPARE(window.windowTitle(), QStringLiteral("采集表输出"));
}

void TestPrintDriver::menuOpensTheWindowAndExitCloses()
{
    FrmMain frame;
    frame.show();
    // Opening the window from the menu disables that menu item until the window closes.
    frame.runCommand(QStringLiteral("MnuPersonApplyOut"));
    auto *window = frame.findChild<frmPersonApplyOut *>();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(!frame.menuItem(QStringLiteral("MnuPersonApplyOut"))->isEnabled());
    QCOMPARE(window->findChild<QTreeWidget *>(QStringLiteral("lvPerson"))->topLevelItemCount(), 3);
    window->findChild<QPushButton *>(QStringLiteral("cmdExit"))->click();
    // Lets the window's deferred closing and deletion run before the frame is checked again.
    QCoreApplication::processEvents();
    QVERIFY(frame.menuItem(QStringLiteral("MnuPersonApplyOut"))->isEnabled());
    QVERIFY(!frame.findChild<frmPersonApplyOut *>());
}

// Without a printer the page is reported as refused instead of counted as printed, and the run stops.
void TestPrintDriver::pageThePrinterRefusesIsAFailure()
{
    m_messages->expect(MsgResult::Ok);
    // Built without an output, so the driver uses its own. initTestCase left no reachable print
    // server, so the printer refuses the first page, page 2.
    clsOstrel tables;
    QVERIFY(!run(tables, "('P1','P2')", {2, 3}, false));
    // Only one message for two persons and two pages shows that the run stops at the first
    // refusal.
    QCOMPARE(m_messages->shown.size(), 1);
    QVERIFY2(m_messages->lastText().startsWith(QStringLiteral("打印机没有接受第2页")), qPrintable(m_messages->lastText()));
}

// One preview window per person: its chosen pages one after the other, the name and page in
// the title; no printer needed.
void TestPrintDriver::previewWindowShowsEachPage()
{
    QStringList titles;
    int tries = 0;
    // The preview may not be the active modal widget yet when the timer fires, so browse schedules
    // itself again with zero timers, up to 100 tries. It keeps calling itself through the
    // std::function captured by reference.
    std::function<void()> browse = [&] {
        auto *preview = QApplication::activeModalWidget();
        if (!preview || preview->objectName() != QStringLiteral("ReportPreview")) {
            if (++tries < 100)
                QTimer::singleShot(0, this, browse);
            return;
        }
        auto *next = preview->findChild<QPushButton *>(QStringLiteral("cmdNext"));
        titles << preview->windowTitle();
        QVERIFY(!preview->findChild<QLabel *>(QStringLiteral("lblPage"))->pixmap().isNull());
        // The first title shows the cover page. Next moves to page 7, the last page, after which
        // next is disabled.
        QTest::mouseClick(next, Qt::LeftButton);
        titles << preview->windowTitle();
        QVERIFY(!next->isEnabled());
        // Closing the only person's preview ends the run, and no continue question is asked for a
        // single person.
        QTest::mouseClick(preview->findChild<QPushButton *>(QStringLiteral("cmdClose")), Qt::LeftButton);
    };
    QTimer::singleShot(0, this, browse);
    clsOstrel driver;
    QVERIFY(run(driver, "('P1')", {0, 7}, true));
    QCOMPARE(titles, QStringList({"采集表预览 - 甲 - 封面", "采集表预览 - 甲 - 第7页"}));
}

// The pause after a printed page lasts at least its time and keeps the window responsive.
void TestPrintDriver::waitAfterPrintLetsEventsRun()
{
    // The second argument is the pause the test measures: elapsed time must reach 50 ms.
    ScreenAndPrinterOutput output(nullptr, 50);
    bool handled = false;
    // A zero timer can only fire if the pause runs the event loop, so handled shows the window
    // kept answering.
    QTimer::singleShot(0, this, [&] { handled = true; });
    QElapsedTimer clock;
    clock.start();
    output.waitAfterPrint();
    QVERIFY(handled);
    QVERIFY(clock.elapsed() >= 50);
}

// 取消 in the progress dialog: the page under way is finished, no later page or person follows.
void TestPrintDriver::stopEndsTheRunAfterThePageUnderWay()
{
    struct StoppingOutput : RecordingOutput {
        // Reports a stop once two pages are recorded. The second page is still printed and paused
        // after, and nothing follows it.
        bool cancelledByUser() const override { return pages.size() >= 2; }
    } output;
    clsOstrel driver(&output);
    QVERIFY(run(driver, "('P1','P2','P3')", {0, 2, 7}, false));
    QCOMPARE(output.pages, QStringList({"RptOstrel0:乙", "RptOstrel2"}));
    QCOMPARE(output.waits, 2);
}

// The progress of a run names the person and the page and counts down; 取消 is a real button.
void TestPrintDriver::progressDialogCancels()
{
    QWidget owner;
    owner.show();
    RunProgress progress(&owner, QStringLiteral("采集表打印"), 20000);
    // Person 1 of 3 with 2 pages. The label must name the person and the page count, and show a
    // remaining-time estimate.
    progress.startPerson(1, 3, 2, QStringLiteral("乙"));
    progress.showPage(QStringLiteral("封面"));
    auto *dialog = owner.findChild<QProgressDialog *>(QStringLiteral("dlgRunProgress"));
    QVERIFY(dialog && dialog->isVisible());
    QVERIFY2(dialog->labelText().contains(QStringLiteral("第 1 人（共 3 人）：乙")) &&
                 dialog->labelText().contains(QStringLiteral("剩余时间约 2分00秒")),
             qPrintable(dialog->labelText()));
    QVERIFY(!progress.cancelled());
    // The dialog's push button, found by type, is its cancel button. The test checks its text, and
    // clicking it sets cancelled().
    auto *cancel = dialog->findChild<QPushButton *>();
    QCOMPARE(cancel->text(), QStringLiteral("取消"));
    QTest::mouseClick(cancel, Qt::LeftButton);
    QVERIFY(progress.cancelled());
    progress.close();
}

// The preview's own commands: zoom, 打印 (which needs a printer) and 导出PDF of the person's pages.
void TestPrintDriver::previewZoomsPrintsAndSaves()
{
    frmReportPreview preview(QStringLiteral("乙"), {CreateFormDesign(0), CreateFormDesign(3)});
    preview.show();
    auto *page = preview.findChild<QLabel *>(QStringLiteral("lblPage"));
    // "适合窗口" when the window opens: the sheet fills the visible area along one side.
    const QSize room = preview.findChild<QScrollArea *>()->viewport()->size();
    // On opening, the preview fits the page to the window: at least one side takes more than 80%
    // of the viewport, and neither side exceeds it.
    QVERIFY2(page->width() > room.width() * 8 / 10 || page->height() > room.height() * 8 / 10,
             qPrintable(QStringLiteral("page %1x%2 in %3x%4").arg(page->width()).arg(page->height()).arg(room.width()).arg(room.height())));
    QVERIFY(page->width() <= room.width() && page->height() <= room.height());
    const int fitted = page->width();
    auto *zoom = preview.findChild<QComboBox *>(QStringLiteral("cmbZoom"));
    // Chooses the combo entry whose data is 200. Because setCurrentIndex does not emit activated,
    // the signal is emitted by hand, and the page must grow beyond its fitted width.
    zoom->setCurrentIndex(zoom->findData(200));
    emit zoom->activated(zoom->currentIndex());
    QVERIFY(page->width() > fitted);

    m_messages->expect(MsgResult::Ok);
    QTest::mouseClick(preview.findChild<QPushButton *>(QStringLiteral("cmdPrint")), Qt::LeftButton);
    QCOMPARE(m_messages->lastText(), QStringLiteral("系统检测到本机器没有安装打印机，请先安装。"));

    QTemporaryDir out;
    FileDialogQueue files;
    // The queued answer has no extension, and the export is expected to add .pdf. The external
    // pdfinfo tool then checks that both pages of the preview were written.
    files.enqueue(out.filePath(QStringLiteral("乙")));
    QTest::mouseClick(preview.findChild<QPushButton *>(QStringLiteral("cmdExportPdf")), Qt::LeftButton);
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {out.filePath(QStringLiteral("乙.pdf"))});
    QVERIFY(info.waitForFinished());
    QVERIFY2(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))),
             "the PDF does not hold the two pages");
}

void TestPrintDriver::windowHidesTheOrderNumberColumn()
{
    frmPersonApplyOut window;
    window.loadWindow();
    window.show();
    auto *list = window.findChild<QTreeWidget *>(QStringLiteral("lvPerson"));
    QCOMPARE(list->headerItem()->text(8), QStringLiteral("人员序号"));
    QVERIFY(list->isColumnHidden(8));
    // The last column does not stretch, so the fixed widths set by the window stay as they are.
    QVERIFY(!list->header()->stretchLastSection());
}

// 序号 carries a check box beside the number: with 12 persons the numbers 10 to 12 are shown whole.
void TestPrintDriver::numberColumnFitsTwoDigits()
{
    // Nine more persons in the same unit with order numbers 4 to 12, so rows 10 to 12 show
    // two-digit numbers.
    for (int n = 4; n <= 12; ++n)
        gcnnDatabase.execute(QStringLiteral("insert into A01 (A00, A0101, A01B00, A01098) values ('P%1', '人%1', '%2', %1)")
                                 .arg(n).arg(kUnit));
    frmPersonApplyOut window;
    window.loadWindow();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *list = window.findChild<QTreeWidget *>(QStringLiteral("lvPerson"));
    QCOMPARE(list->topLevelItemCount(), 12);
    // Widths are given in twips and converted to pixels. Column 0 may grow from 720 × 0.8 twips to
    // fit the check box and number, but never shrink below it.
    QVERIFY(list->columnWidth(0) >= TwipsToPixelsX(720 * 0.8));  // never below the designed width
    // Row numbers follow the rows 1 to 12, and each number's size hint must fit in the column.
    for (int row = 0; row < 12; ++row) {
        const QModelIndex number = list->model()->index(row, 0);
        QCOMPARE(number.data().toString(), QString::number(row + 1));
        QVERIFY2(list->sizeHintForIndex(number).width() <= list->columnWidth(0),
                 qPrintable(QStringLiteral("row %1 needs %2 px, the column has %3")
                                .arg(row + 1).arg(list->sizeHintForIndex(number).width()).arg(list->columnWidth(0))));
    }
    QVERIFY(list->columnWidth(1) == TwipsToPixelsX(720 * 1.5));  // the others keep their widths
}

void TestPrintDriver::windowPreviewsWithoutPrinter()
{
    frmPersonApplyOut window;
    window.PrintOutput = &m_output;
    // With preview ticked, the missing printer does not stop the run. Each of the three persons
    // shows one cover page.
    window.PrinterCheck = [] { return false; };
    window.loadWindow();
    window.show();
    window.findChild<QCheckBox *>(QStringLiteral("ChkPrintView"))->setChecked(true);
    for (int k = 2; k <= 8; ++k)
        window.findChild<QCheckBox *>(QStringLiteral("ChkPrint(%1)").arg(k))->setChecked(false);
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("cmdPrint")), Qt::LeftButton);
    QCOMPARE(m_output.pages, QStringList({"RptOstrel0:乙", "RptOstrel0:丙", "RptOstrel0:甲"}));
}

void TestPrintDriver::windowExportsPdf_data()
{
    QTest::addColumn<bool>("perPerson");
    QTest::newRow("one file per person") << true;
    QTest::newRow("one file for all") << false;
}

// The ticked persons' chosen pages go to PDF, one file per person named after name and order
// number, or all in one file; no printer and no pause needed.
void TestPrintDriver::windowExportsPdf()
{
    QFETCH(bool, perPerson);
    frmPersonApplyOut window;
    window.PrinterCheck = [] { return false; };
    window.loadWindow();
    window.show();
    // Boxes 1 and 3 stay ticked, so pages 0 and 2 are exported.
    for (int k : {2, 4, 5, 6, 7, 8})
        window.findChild<QCheckBox *>(QStringLiteral("ChkPrint(%1)").arg(k))->setChecked(false);
    QTemporaryDir out;
    FileDialogQueue files;
    const QString target = perPerson ? out.filePath(QStringLiteral("表")) : out.filePath(QStringLiteral("全部"));
    files.enqueue(target);
    // The Yes answer chooses one file per person and leads to a folder dialog. No chooses one file
    // for all and leads to a save dialog. The Ok is the final report.
    m_messages->expect(perPerson ? MsgResult::Yes : MsgResult::No);
    m_messages->expect(MsgResult::Ok);
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("cmdExportPdf")), Qt::LeftButton);
    // The 15-second limit shows that the export does not pause per page the way printing does.
    QVERIFY(clock.elapsed() < 15000);
    QCOMPARE(files.requests.first().kind, perPerson ? FileDialogRequest::Folder : FileDialogRequest::Save);
    // Per-person files are named name_order.pdf and hold 2 pages each. The single file holds 3
    // persons × 2 pages = 6.
    const QStringList written = perPerson ? QStringList({"乙_1.pdf", "丙_2.pdf", "甲_3.pdf"}) : QStringList({"全部.pdf"});
    for (const QString &name : written) {
        const QString pdf = perPerson ? QDir(target).filePath(name) : out.filePath(name);
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY(info.waitForFinished());
        const QString text = QString::fromUtf8(info.readAllStandardOutput());
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(perPerson ? 2 : 6))), qPrintable(text));
        // pdfinfo gives the page size in points. 842 wide by 595 high means every page is
        // landscape.
        QVERIFY2(text.contains(QStringLiteral("842 x 595")), qPrintable(text));
    }
    QVERIFY2(m_messages->lastText().startsWith(QStringLiteral("已导出 %1 个PDF文件").arg(written.size())),
             qPrintable(m_messages->lastText()));
}

void TestPrintDriver::windowReportsAnUnwritablePdf()
{
    frmPersonApplyOut window;
    window.loadWindow();
    window.show();
    FileDialogQueue files;
    // The /proc file system does not accept new files, so the write fails. The No answer picks the
    // single-file export.
    files.enqueue(QStringLiteral("/proc/welvarin-cannot-write-here.pdf"));
    m_messages->expect(MsgResult::No);
    m_messages->expect(MsgResult::Ok);
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("cmdExportPdf")), Qt::LeftButton);
    QVERIFY2(m_messages->lastText().startsWith(QStringLiteral("PDF 文件没有写成：/proc/welvarin-cannot-write-here.pdf")),
             qPrintable(m_messages->lastText()));
    // The title is restored even after the failed export.
    QCOMPARE(window.windowTitle(), QStringLiteral("采集表输出"));
}

void TestPrintDriver::cancelledExportLeavesNoPartFile_data()
{
    QTest::addColumn<bool>("perPerson");
    QTest::newRow("one file per person") << true;
    QTest::newRow("one file for all") << false;
}

// 取消 while the second person is written: the finished person's file stays, the unfinished file is
// dropped, and a file of the same name that was there before is left as it was.
void TestPrintDriver::cancelledExportLeavesNoPartFile()
{
    QFETCH(bool, perPerson);
    QTemporaryDir out;
    // Per person the target is the folder, otherwise the single file. The earlier file takes the
    // name the second person's file would get, or the single target itself.
    const QString target = perPerson ? out.path() : out.filePath(QStringLiteral("全部.pdf"));
    const QString earlier = perPerson ? out.filePath(QStringLiteral("乙_2.pdf")) : target;
    writeFile(earlier, "earlier file");
    QWidget owner;
    owner.show();
    {
        PdfExportOutput output(&owner, target, perPerson);
        // startPerson takes the index, the person count, the page count, the name and the order
        // number. 甲 is finished with both pages, and 乙 is cancelled after one.
        output.startPerson(0, 2, 2, QStringLiteral("甲"), QStringLiteral("1"));
        output.print(CreateFormDesign(0));
        output.print(CreateFormDesign(3));
        output.startPerson(1, 2, 2, QStringLiteral("乙"), QStringLiteral("2"));
        output.print(CreateFormDesign(0));
        auto *dialog = owner.findChild<QProgressDialog *>(QStringLiteral("dlgRunProgress"));
        QTest::mouseClick(dialog->findChild<QPushButton *>(), Qt::LeftButton);
        QVERIFY(output.stopRequested());
        output.finish();
        // Only the finished person's file is counted as written. The single file is not, because
        // it never completed.
        QCOMPARE(output.files(), perPerson ? QStringList({out.filePath(QStringLiteral("甲_1.pdf"))}) : QStringList());
    }
    QCOMPARE(readFile(earlier), QByteArray("earlier file"));
    // The folder holds only the earlier file, left unchanged, and the finished person's file.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files),
             perPerson ? QStringList({"乙_2.pdf", "甲_1.pdf"}) : QStringList({"全部.pdf"}));
}

void TestPrintDriver::windowRefusesWhenNoPageIsTicked_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("preview");
    QTest::newRow("打印") << "cmdPrint" << false;
    QTest::newRow("打印 with 打印预览") << "cmdPrint" << true;
    QTest::newRow("导出PDF") << "cmdExportPdf" << false;
}

// With every page box unticked the run is refused before anything is asked or written.
void TestPrintDriver::windowRefusesWhenNoPageIsTicked()
{
    QFETCH(QString, button);
    QFETCH(bool, preview);
    frmPersonApplyOut window;
    window.PrintOutput = &m_output;
    window.PrinterCheck = [] { return true; };
    window.loadWindow();
    window.show();
    if (preview)
        QTest::mouseClick(window.findChild<QCheckBox *>(QStringLiteral("ChkPrintView")), Qt::LeftButton);
    // All eight page boxes are cleared by clicks, so the window sees each toggle.
    ClickPageBoxes(window, {});
    FileDialogQueue files;
    m_messages->expect(MsgResult::Ok);
    QTest::mouseClick(window.findChild<QPushButton *>(button), Qt::LeftButton);
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("请选择要打印的页码。")});
    QCOMPARE(m_messages->shown.last().title, QStringLiteral("采集表输出"));
    // The refusal comes before any file dialog, printer preparation or output, and the window
    // returns to idle.
    QVERIFY(files.requests.isEmpty());
    QVERIFY(m_output.pages.isEmpty());
    QCOMPARE(m_output.prepared, 0);
    QCOMPARE(window.windowTitle(), QStringLiteral("采集表输出"));
    QVERIFY(window.findChild<QPushButton *>(button)->isEnabled());

    // One page ticked again is enough.
    ClickPageBoxes(window, {7});
    // Only the print rows try again, since the PDF row would need dialog answers. Page 7 lacks the
    // name label, so the three persons' pages show the design name alone.
    if (button == QLatin1String("cmdPrint")) {
        QTest::mouseClick(window.findChild<QPushButton *>(button), Qt::LeftButton);
        QCOMPARE(m_output.pages, QStringList({"RptOstrel7", "RptOstrel7", "RptOstrel7"}));
    }
}

void TestPrintDriver::busyCaptionSaysPreviewOrPrinting_data()
{
    QTest::addColumn<bool>("preview");
    QTest::addColumn<QString>("caption");
    QTest::newRow("打印预览") << true << QStringLiteral("正在生成预览，请等候......");
    QTest::newRow("打印") << false << QStringLiteral("正在打印，请等候......");
}

void TestPrintDriver::busyCaptionSaysPreviewOrPrinting()
{
    QFETCH(bool, preview);
    // Records the window title at each page, which is the moment the busy caption must be showing.
    struct CaptionOutput : RecordingOutput {
        QWidget *window = nullptr;
        QStringList captions;
        void preview(const QString &, const QList<ReportDesign> &) override { captions << window->windowTitle(); }
        void print(const ReportDesign &) override { captions << window->windowTitle(); }
    } output;
    frmPersonApplyOut window;
    output.window = &window;
    window.PrintOutput = &output;
    window.PrinterCheck = [] { return true; };
    window.loadWindow();
    window.show();
    if (preview)
        QTest::mouseClick(window.findChild<QCheckBox *>(QStringLiteral("ChkPrintView")), Qt::LeftButton);
    ClickPageBoxes(window, {0});
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("cmdPrint")), Qt::LeftButton);
    QFETCH(QString, caption);
    // One cover page per person gives three captions. All match the mode, and the idle title
    // returns afterwards.
    QCOMPARE(output.captions, QStringList(3, caption));
    QCOMPARE(window.windowTitle(), QStringLiteral("采集表输出"));
}

// A heading click sorts ascending first, then the other way; a new filling of the list (another
// unit chosen) keeps the order chosen, so that the heading's arrow and the rows agree.
void TestPrintDriver::headingSortStaysOverANewFilling()
{
    // A second unit with no persons, used to refill the list with nothing.
    gcnnDatabase.execute(QStringLiteral("insert into B01 (DmCod, DmLevCod, DmCpt) values ('001001000000000', '001001', '空单位')"));
    frmPersonApplyOut window;
    window.loadWindow();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *list = window.findChild<QTreeWidget *>(QStringLiteral("lvPerson"));
    // Rows start in order-number order. The first click on the name heading sorts ascending, and
    // the second sorts descending.
    QCOMPARE(Column(list, 1), QStringList({"乙", "丙", "甲"}));
    ClickHeading(list, 1);
    QCOMPARE(Column(list, 1), QStringList({"丙", "乙", "甲"}));
    QCOMPARE(list->header()->sortIndicatorOrder(), Qt::AscendingOrder);
    ClickHeading(list, 1);
    QCOMPARE(Column(list, 1), QStringList({"甲", "乙", "丙"}));

    auto *combo = window.findChild<QComboBox *>(QStringLiteral("cmbUnitGK"));
    combo->setFocus();
    // Down picks the empty unit, so the list empties. Up returns to the own unit, and the refilled
    // rows keep the descending sort the heading shows.
    QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(list->topLevelItemCount(), 0);
    QTest::keyClick(combo, Qt::Key_Up);
    QCOMPARE(combo->currentText(), QStringLiteral("001|本单位"));
    QCOMPARE(Column(list, 1), QStringList({"甲", "乙", "丙"}));
    QCOMPARE(list->header()->sortIndicatorSection(), 1);
    QCOMPARE(list->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    // A further click goes on from descending to ascending, so the header's state survived the
    // refill.
    ClickHeading(list, 1);
    QCOMPARE(Column(list, 1), QStringList({"丙", "乙", "甲"}));
}

// Each page number stands centred under its own box.
void TestPrintDriver::pageNumbersStandUnderTheirBoxes()
{
    frmPersonApplyOut window;
    window.loadWindow();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (int k = 1; k <= 8; ++k) {
        auto *box = window.findChild<QCheckBox *>(QStringLiteral("ChkPrint(%1)").arg(k));
        // Label2(k) is the number under box k and shows k - 1, in line with ClickPageBoxes.
        auto *number = window.findChild<QLabel *>(QStringLiteral("Label2(%1)").arg(k));
        QVERIFY(number);
        QCOMPARE(number->text(), QString::number(k - 1));
        const QRect boxRect(box->mapTo(&window, QPoint(0, 0)), box->size());
        const QRect numberRect(number->mapTo(&window, QPoint(0, 0)), number->size());
        // The centres may differ by at most 2 px. The number sits below the box, with a gap
        // smaller than one box height.
        QVERIFY2(qAbs(boxRect.center().x() - numberRect.center().x()) <= 2,
                 qPrintable(QStringLiteral("page %1: box at %2, number at %3").arg(k - 1).arg(boxRect.center().x()).arg(numberRect.center().x())));
        QVERIFY(numberRect.top() >= boxRect.bottom());
        QVERIFY(numberRect.top() - boxRect.bottom() < boxRect.height());
    }
}

// Creates the application object that the widget tests need and runs every slot of
// TestPrintDriver, with init and cleanup around each one.
QTEST_MAIN(TestPrintDriver)
#include "tst_printdriver.moc"
