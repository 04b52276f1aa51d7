// The person order window opened by the main window's command and driven by object names:
// the grid as loaded, the arrow buttons and their states, saving the numbers of the positions,
// and a failed save that leaves every number as it was.
#include "TestSupport.h"

#include "app/FrmMain.h"
#include "app/MainModule.h"
#include "app/SharedRoutines.h"
#include "app/WidgetRoutines.h"
#include "data/Database.h"
#include "persons/frmPersonOrder.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <sqlite3.h>

namespace {

// Two units and three persons with stored numbers 3, 7 and 9. The third identifier is written with
// a doubled quote, the SQL escape, so it is stored as O'Brien. That person also has a padded name
// and no unit, sex or birth date, and the grid shows these as a single space.
void seed(Connection &db)
{
    db.execute(QStringLiteral("insert into B01 (DmCod,DmLevCod,DmCpt) values ('001000000000000','001','省科学技术厅')"));
    db.execute(QStringLiteral("insert into B01 (DmCod,DmLevCod,DmCpt) values ('001001000000000','001001','省农业科学院')"));
    const char *persons[] = {
        "('P1','张伟','001000000000000',3,'1','1960-05-04')",
        "('P2','李娜','001001000000000',7,'2',NULL)",
        "('O''Brien','  王强 ',NULL,9,NULL,'1971-12-30')",
    };
    for (const char *p : persons)
        db.execute(QStringLiteral("insert into A01 (A00,A0101,A01B00,A01098,A0104,A0107) values %1").arg(QString::fromUtf8(p)));
}

// Runs SQL the program never issues (triggers, logs) straight on the database.
void runRaw(const char *sql)
{
    char *error = nullptr;
    const int rc = sqlite3_exec(gcnnDatabase.handle(), sql, nullptr, nullptr, &error);
    QVERIFY2(rc == SQLITE_OK, error);
}

// Every update of A01098 is logged, so a test can see which persons were written.
void logNumberWrites()
{
    runRaw("create table WriteLog (A00 text);"
           "create trigger LogNumber after update of A01098 on A01 begin insert into WriteLog values (new.A00); end;");
}

// Sorted by identifier, so the checks do not depend on the order of the writes. A person written
// twice appears twice.
QStringList loggedWrites()
{
    QStringList ids;
    for (Recordset rs = gcnnDatabase.openRecordset(QStringLiteral("select A00 from WriteLog order by A00")); !rs.eof();
         rs.moveNext())
        ids << rs.value(0).toString();
    return ids;
}

// "id=number" per person, by identifier.
QStringList storedNumbers()
{
    QStringList result;
    for (Recordset rs = gcnnDatabase.openRecordset(QStringLiteral("select A00,A01098 from A01 order by A00")); !rs.eof();
         rs.moveNext())
        result << rs.value(0).toString() + QLatin1Char('=') + VariantText(rs.value(1));
    return result;
}

} // namespace

// Each test gets a fresh program folder and database from init. It seeds what it needs and then
// opens the window itself through openWindow, and cleanup tears everything down.
class TestPersonOrder : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void gridShowsEveryPersonInStoredOrder();
    void lastColumnTakesTheFreeWidth();
    void buttonStatesFollowTheCurrentRow_data();
    void buttonStatesFollowTheCurrentRow();
    void movesAtTheEndsDoNothing();
    void savingGivesPositionNumbersToMovedPersons();
    void personsWithoutNumbersAreNotWritten();
    void emptyDatabaseSavesNothing();
    void failedSaveChangesNothing_data();
    void failedSaveChangesNothing();
    void savingAgainAfterMovingBack();
    void exitAndEscapeCloseWithoutSaving();

private:
    std::unique_ptr<ProgramFolderFixture> m_folder;
    std::unique_ptr<MessageRecorder> m_messages;
    std::unique_ptr<FrmMain> m_main;
    // Set by openWindow and cleared in cleanup. The fixture does not own it.
    frmPersonOrder *m_window = nullptr;

    void openWindow();
    template <class T> T *child(const char *name) { return m_window->findChild<T *>(QLatin1String(name)); }
    QTableWidget *grid() { return child<QTableWidget>("FlexGrdPerson"); }
    QPushButton *button(const char *name) { return child<QPushButton>(name); }
    QStringList column(int c);
    void clickRow(int tableRow);
};

// The globals are set before FrmMain is built. Waiting for the main window to become active lets
// the focus checks in the tests see the real focus widget.
void TestPersonOrder::init()
{
    m_folder = std::make_unique<ProgramFolderFixture>();
    m_folder->openDatabase();
    m_messages = std::make_unique<MessageRecorder>();
    gintEdition = 1;
    gstrUnitCode = QStringLiteral("001000000000000");
    m_main = std::make_unique<FrmMain>();
    gfrmMain = m_main.get();
    m_main->resize(1200, 800);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
}

// Opens the window through the main window's command, as the menu would, and requires exactly one
// child window, of type frmPersonOrder, with its title.
void TestPersonOrder::openWindow()
{
    m_main->runCommand(QStringLiteral("MnuPersonOrder"));
    QCOMPARE(m_main->childWindows().size(), 1);
    m_window = qobject_cast<frmPersonOrder *>(m_main->childWindows().first());
    QVERIFY(m_window);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("人员排序"));
}

// The order matters. The main window and its child go first, while the database is still open;
// then the message recorder is checked; only then is the program folder removed.
void TestPersonOrder::cleanup()
{
    m_main.reset();
    gfrmMain = nullptr;
    m_window = nullptr;
    QVERIFY(m_messages->verifyAndReset());
    m_messages.reset();
    m_folder.reset();
}

QStringList TestPersonOrder::column(int c)
{
    QStringList texts;
    for (int row = 0; row < grid()->rowCount(); ++row)
        texts << grid()->item(row, c)->text();
    return texts;
}

// Clicks the centre of the row's name cell in viewport coordinates, so the current row changes
// through the grid's own mouse handling.
void TestPersonOrder::clickRow(int tableRow)
{
    const QRect cell = grid()->visualRect(grid()->model()->index(tableRow, 1));
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, cell.center());
}

void TestPersonOrder::gridShowsEveryPersonInStoredOrder()
{
    seed(gcnnDatabase);
    openWindow();
    QCOMPARE(grid()->columnCount(), 8);
    QStringList headings;
    for (int c = 0; c < 8; ++c)
        headings << grid()->horizontalHeaderItem(c)->text();
    QCOMPARE(headings, QStringList({"序号", "姓名", "性别", "出生日期", "工作单位", "人员代码", "原有序号", "新的序号"}));
    // Columns 5 to 7 (code, old number and new number) are hidden, and the first five are visible.
    for (int c = 0; c < 8; ++c)
        QCOMPARE(grid()->isColumnHidden(c), c >= 5);
    QCOMPARE(column(0), QStringList({"1", "2", "3"}));
    QCOMPARE(column(1), QStringList({"张伟", "李娜", "王强"}));
    // Missing values show as a single space, not an empty string.
    QCOMPARE(column(2), QStringList({"男", "女", " "}));
    QCOMPARE(column(3), QStringList({"1960-05-04", " ", "1971-12-30"}));
    QCOMPARE(column(4), QStringList({"省科学技术厅", "省农业科学院", " "}));
    QCOMPARE(column(5), QStringList({"P1", "P2", "O'Brien"}));
    QCOMPARE(column(6), QStringList({"3", "7", "9"}));
    // The new numbers start equal to the old ones.
    QCOMPARE(column(7), QStringList({"3", "7", "9"}));
    QCOMPARE(grid()->currentRow(), 0);
    QCOMPARE(QApplication::focusWidget(), grid());
    // The command cannot open a second window while this one is open.
    QVERIFY(!m_main->menuItem(QStringLiteral("MnuPersonOrder"))->isEnabled());
}

// A long unit name uses the room to the right of the designed columns; those keep their widths.
void TestPersonOrder::lastColumnTakesTheFreeWidth()
{
    const QString unit = QStringLiteral("省农业科学院作物科学研究所国家农作物种质资源长期库管理中心");
    gcnnDatabase.execute(QStringLiteral("insert into B01 (DmCod,DmLevCod,DmCpt) values ('001000000000000','001','%1')").arg(unit));
    gcnnDatabase.execute(QStringLiteral("insert into A01 (A00,A0101,A01B00,A01098) values ('P1','张伟','001000000000000',1)"));
    openWindow();
    // The layout settles asynchronously, so QTRY polls until the viewport is wider than 12000
    // twips.
    m_window->resize(TwipsToPixelsX(14400), m_window->height());
    QTRY_VERIFY(grid()->viewport()->width() > TwipsToPixelsX(12000));
    // The designed widths are counted in units of 720 twips, giving 720, 1440, 720 and 1440 for
    // 序号, 姓名, 性别 and 出生日期.
    const int designed[] = {1, 2, 1, 2};
    int others = 0;
    for (int c = 0; c < 4; ++c) {
        QCOMPARE(grid()->columnWidth(c), TwipsToPixelsX(720 * designed[c]));
        others += grid()->columnWidth(c);
    }
    // The unit column gets exactly the rest of the viewport.
    QCOMPARE(grid()->columnWidth(4), grid()->viewport()->width() - others);
    const QRect cell = grid()->visualRect(grid()->model()->index(0, 4));
    // The full unit name must fit with 12 pixels to spare.
    QVERIFY2(grid()->fontMetrics().horizontalAdvance(unit) + 12 <= cell.width(),
             qPrintable(QStringLiteral("%1 px for the name in a cell of %2 px")
                            .arg(grid()->fontMetrics().horizontalAdvance(unit)).arg(cell.width())));
}

// Up is disabled on the first row and Down on the last. A single person is both first and last, so
// both buttons are off.
void TestPersonOrder::buttonStatesFollowTheCurrentRow_data()
{
    QTest::addColumn<int>("persons");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("up");
    QTest::addColumn<bool>("down");
    QTest::newRow("first of several") << 3 << 0 << false << true;
    QTest::newRow("in between") << 3 << 1 << true << true;
    QTest::newRow("last of several") << 3 << 2 << true << false;
    QTest::newRow("the only person") << 1 << 0 << false << false;
}

void TestPersonOrder::buttonStatesFollowTheCurrentRow()
{
    QFETCH(int, persons);
    QFETCH(int, row);
    QFETCH(bool, up);
    QFETCH(bool, down);
    // Adds persons P1…Pn with numbers 1…n and no unit.
    for (int i = 1; i <= persons; ++i)
        gcnnDatabase.execute(QStringLiteral("insert into A01 (A00,A0101,A01098) values ('P%1','人%1',%1)").arg(i));
    openWindow();
    clickRow(row);
    QCOMPARE(grid()->currentRow(), row);
    QCOMPARE(button("cmdUp")->isEnabled(), up);
    QCOMPARE(button("cmdDown")->isEnabled(), down);
    // Saving stays available whatever row is current.
    QVERIFY(button("cmdSave")->isEnabled());
}

void TestPersonOrder::movesAtTheEndsDoNothing()
{
    seed(gcnnDatabase);
    openWindow();
    const QStringList names = column(1);
    // The arrow buttons are disabled at the ends; the grid routines must refuse too.
    FillFlxFromArray flex;
    // The grid routines are called directly with the current row at each end, and neither the list
    // nor the current row may change.
    flex.FlxCurRowUp(grid(), true, 7);
    QCOMPARE(column(1), names);
    QCOMPARE(grid()->currentRow(), 0);
    grid()->setCurrentCell(2, 0);
    flex.FlxCurRowDown(grid(), true, 7);
    QCOMPARE(column(1), names);
    QCOMPARE(grid()->currentRow(), 2);
}

void TestPersonOrder::savingGivesPositionNumbersToMovedPersons()
{
    seed(gcnnDatabase);
    logNumberWrites();
    openWindow();
    // 王强 moves from the last row to the first. The position column renumbers 1, 2, 3 and the old
    // numbers travel with their rows. The new-number column keeps 3, 7, 9 by position, so saving
    // gives each person the number of the position they now hold.
    clickRow(2);
    button("cmdUp")->click();
    QCOMPARE(grid()->currentRow(), 1);
    button("cmdUp")->click();
    QCOMPARE(grid()->currentRow(), 0);
    QVERIFY(!button("cmdUp")->isEnabled());
    QCOMPARE(column(0), QStringList({"1", "2", "3"}));
    QCOMPARE(column(1), QStringList({"王强", "张伟", "李娜"}));
    QCOMPARE(column(6), QStringList({"9", "3", "7"}));
    QCOMPARE(column(7), QStringList({"3", "7", "9"}));

    m_messages->expect(MsgResult::Ok);
    button("cmdSave")->click();
    QCOMPARE(m_messages->lastText(), QStringLiteral("保存成功！"));
    QCOMPARE(m_messages->shown.last().title, QStringLiteral("人员排序"));
    QCOMPARE(m_messages->shown.last().icon, MsgIcon::Information);
    QCOMPARE(storedNumbers(), QStringList({"O'Brien=3", "P1=7", "P2=9"}));

    // All three numbers changed, so all three persons were written.
    QCOMPARE(loggedWrites(), QStringList({"O'Brien", "P1", "P2"}));

    // Reopened in the new order: a person who keeps his position is not written.
    runRaw("delete from WriteLog");
    openWindow();
    QCOMPARE(column(1), QStringList({"王强", "张伟", "李娜"}));
    clickRow(1);
    // 张伟 moves down under 李娜. 王强 keeps 3 and is not written, P1 takes 9 and P2 takes 7.
    button("cmdDown")->click();
    m_messages->expect(MsgResult::Ok);
    button("cmdSave")->click();
    QCOMPARE(storedNumbers(), QStringList({"O'Brien=3", "P1=9", "P2=7"}));
    QCOMPARE(loggedWrites(), QStringList({"P1", "P2"}));
}

void TestPersonOrder::personsWithoutNumbersAreNotWritten()
{
    for (const char *id : {"N1", "N2", "N3"})
        gcnnDatabase.execute(QStringLiteral("insert into A01 (A00,A0101) values ('%1','无序号')").arg(QLatin1String(id)));
    logNumberWrites();
    openWindow();
    // Persons with no stored number show 0. After the first person is moved to the last row, the
    // save still writes none of them.
    QCOMPARE(column(6), QStringList({"0", "0", "0"}));
    button("cmdDown")->click();
    button("cmdDown")->click();
    m_messages->expect(MsgResult::Ok);
    button("cmdSave")->click();
    QCOMPARE(m_messages->lastText(), QStringLiteral("保存成功！"));
    QVERIFY(loggedWrites().isEmpty());
}

void TestPersonOrder::emptyDatabaseSavesNothing()
{
    openWindow();
    QCOMPARE(grid()->rowCount(), 0);
    // With no rows, the focus goes to cmdExit, yet the save still reports success.
    QCOMPARE(QApplication::focusWidget(), button("cmdExit"));
    QVERIFY(button("cmdSave")->isEnabled());
    m_messages->expect(MsgResult::Ok);
    button("cmdSave")->click();
    QCOMPARE(m_messages->texts(), QStringList({"保存成功！"}));
}

// Two failures of the same save: the trigger alone, and the trigger combined with writes refused
// on the whole database. An empty cause always passes the contains check.
void TestPersonOrder::failedSaveChangesNothing_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("detail");  // what SQLite says: for the log, not for the clerk
    QTest::addColumn<QString>("cause");   // "" when the message gives no cause
    QTest::newRow("last write refused") << false << "disk refused the write" << "";
    QTest::newRow("read-only database") << true << "attempt to write a readonly database" << "数据库文件是只读的";
}

void TestPersonOrder::failedSaveChangesNothing()
{
    QFETCH(bool, readOnly);
    QFETCH(QString, detail);
    QFETCH(QString, cause);
    seed(gcnnDatabase);
    // The last person written fails: the writes before it must be undone.
    runRaw("create trigger Refuse before update of A01098 on A01 when new.A00 = 'P2' "
           "begin select raise(abort, 'disk refused the write'); end;");
    // The trigger is created before writes are refused, since creating it is itself a write.
    if (readOnly)
        RefuseDatabaseWrites();
    openWindow();
    // This is the same move as in the successful save, so the new numbers would be O'Brien=3,
    // P1=7, P2=9.
    clickRow(2);
    button("cmdUp")->click();
    button("cmdUp")->click();
    m_messages->expect(MsgResult::Ok);
    button("cmdSave")->click();
    QCOMPARE(m_messages->shown.size(), 1);
    const QString text = m_messages->lastText();
    // FailureBoxProblem gives an empty string when the box passes its checks against the headline
    // and the detail; otherwise it gives a description that QVERIFY2 prints.
    const QString problem = FailureBoxProblem(text, QStringLiteral("不能保存人员顺序。"), detail);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY2(text.contains(cause), qPrintable(text));
    QCOMPARE(m_messages->shown.last().icon, MsgIcon::Critical);
    // The seeded numbers are back and no transaction is left open.
    QCOMPARE(storedNumbers(), QStringList({"O'Brien=9", "P1=3", "P2=7"}));
    QVERIFY(!gcnnDatabase.inTransaction());
}

// After a save the grid's order is the stored one: moving a person back and saving again stores that.
void TestPersonOrder::savingAgainAfterMovingBack()
{
    seed(gcnnDatabase);
    openWindow();
    clickRow(2);
    button("cmdUp")->click();
    m_messages->expect(MsgResult::Ok);
    button("cmdSave")->click();
    QCOMPARE(storedNumbers(), QStringList({"O'Brien=7", "P1=3", "P2=9"}));
    // After the first save, P1=3, O'Brien=7 and P2=9. 王强 is still the current row, so Down returns
    // him to the last row, and the second save restores the seeded numbers.
    button("cmdDown")->click();
    m_messages->expect(MsgResult::Ok);
    button("cmdSave")->click();
    QCOMPARE(m_messages->lastText(), QStringLiteral("保存成功！"));
    QCOMPARE(storedNumbers(), QStringList({"O'Brien=9", "P1=3", "P2=7"}));
    QCOMPARE(column(1), QStringList({"张伟", "李娜", "王强"}));
}

void TestPersonOrder::exitAndEscapeCloseWithoutSaving()
{
    seed(gcnnDatabase);
    // Runs once with cmdExit and once with Escape, each time on a newly opened window after an
    // unsaved move.
    for (const bool escape : {false, true}) {
        openWindow();
        button("cmdDown")->click();
        if (escape)
            QTest::keyClick(grid(), Qt::Key_Escape);
        else
            button("cmdExit")->click();
        // Processes the pending deleteLater, so the closed window is really gone before
        // childWindows is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(m_main->childWindows().isEmpty());
        QVERIFY(m_main->menuItem(QStringLiteral("MnuPersonOrder"))->isEnabled());
        // The move was not saved.
        QCOMPARE(storedNumbers(), QStringList({"O'Brien=9", "P1=3", "P2=7"}));
    }
}

// Creates the application and runs every private slot, with init and cleanup around each one. The
// moc include serves the Q_OBJECT class declared in this .cpp.
QTEST_MAIN(TestPersonOrder)
#include "tst_frmPersonOrder.moc"
