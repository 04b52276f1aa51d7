// The unit re-parenting window opened by the main window's command and driven by object names:
// the lists, moves of subtrees with their persons, the refusals, the five-level limit, an
// exhausted superior, and a failing statement that leaves the database as it was.
#include "TestSupport.h"

#include "app/FrmMain.h"
#include "app/MainModule.h"
#include "data/Database.h"
#include "units/frmUnitCodEdit.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <sqlite3.h>

namespace {

// Exact texts the window must show, kept as UTF-8 bytes and turned into QString with fromUtf8
// where compared. The question keeps its \r\n.
const char kQuestion[] = "该操作将改变所选单位的上级单位属性，请慎重操作！\r\n继续吗？";
const char kTooDeep[] = "被调整单位的最低下级单位和将要设置的上级单位编码合成的长度不能大于45位！";

// DmCod is the level code padded with '0' to 15 characters, so 001001 becomes 001001000000000.
// Only the name goes through sqlEscape, which O'Neil研究所 needs.
void addUnit(const QString &levelCode, const QString &name)
{
    gcnnDatabase.execute(QStringLiteral("insert into B01 (DmCod,DmLevCod,DmCpt) values ('%1','%2','%3')")
                             .arg(levelCode.leftJustified(15, QLatin1Char('0')), levelCode, sqlEscape(name)));
}

// A01B00 stores the unit's padded DmCod, not its level code.
void addPerson(const QString &id, const QString &levelCode)
{
    gcnnDatabase.execute(QStringLiteral("insert into A01 (A00,A0101,A01B00) values ('%1','人','%2')")
                             .arg(id, levelCode.leftJustified(15, QLatin1Char('0'))));
}

// The own unit 001 with 001001 (children 001001001, whose child is 001001001001, and
// 001001002) and 001002 (child 001002001, whose child is 001002001001); a person in most units.
void seed()
{
    // Three characters per level: 001 is level 1 and 001001001001 is level 4.
    addUnit("001", "省科学技术厅");
    addUnit("001001", "省农业科学院");
    addUnit("001001001", "作物研究所");
    addUnit("001001001001", "小麦室");
    addUnit("001001002", "O'Neil研究所");
    addUnit("001002", "省医学科学院");
    addUnit("001002001", "肿瘤研究所");
    addUnit("001002001001", "放疗室");
    // 001001002 and 001002001001 have no person, so some units move without any.
    addPerson("P0", "001");
    addPerson("P1", "001001");
    addPerson("P11", "001001001");
    addPerson("P111", "001001001001");
    addPerson("P2", "001002");
    addPerson("P21", "001002001");
}

// Every unit as "level code=DmCod" and every person as "id>unit code", sorted.
QStringList databaseState()
{
    // Each unit reads as level code=DmCod plus its name, so a rename or a change to either code
    // shows in a comparison.
    QStringList state;
    for (Recordset rs = gcnnDatabase.openRecordset(QStringLiteral("select DmLevCod,DmCod,DmCpt from B01 order by DmCod"));
         !rs.eof(); rs.moveNext())
        state << rs.value(0).toString() + QLatin1Char('=') + rs.value(1).toString() + QLatin1Char(' ') + rs.value(2).toString();
    for (Recordset rs = gcnnDatabase.openRecordset(QStringLiteral("select A00,A01B00 from A01 order by A00")); !rs.eof();
         rs.moveNext())
        state << rs.value(0).toString() + QLatin1Char('>') + rs.value(1).toString();
    return state;
}

QString unitOf(const QString &personId)
{
    // Empty when no person has that id.
    Recordset rs = gcnnDatabase.openRecordset(QStringLiteral("select A01B00 from A01 where A00 = '%1'").arg(personId));
    return rs.eof() ? QString() : rs.value(0).toString();
}

QStringList levelCodes()
{
    // Lists the level codes in DmCod order. After any unit whose DmCod is not its padded level
    // code it adds a mismatch entry, so a move that rewrote only one of the two columns fails the
    // comparison.
    QStringList codes;
    for (Recordset rs = gcnnDatabase.openRecordset(QStringLiteral("select DmLevCod,DmCod from B01 order by DmCod"));
         !rs.eof(); rs.moveNext()) {
        codes << rs.value(0).toString();
        if (rs.value(1).toString() != rs.value(0).toString().leftJustified(15, QLatin1Char('0')))
            codes << QStringLiteral("mismatch ") + rs.value(1).toString();
    }
    return codes;
}

} // namespace

class TestUnitCodEdit : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void listsAndFocus();
    void movesSubtreeWithItsPersons_data();
    void movesSubtreeWithItsPersons();
    void refusedMovesChangeNothing_data();
    void refusedMovesChangeNothing();
    void onlyOwnUnitAsksForAUnit();
    void exhaustedSuperiorChangesNothing();
    void failingStatementChangesNothing_data();
    void failingStatementChangesNothing();
    void enterMovesAndEscapeCloses();

private:
    std::unique_ptr<ProgramFolderFixture> m_folder;
    std::unique_ptr<MessageRecorder> m_messages;
    std::unique_ptr<FrmMain> m_main;
    // Not owned here; set by openWindow and cleared in cleanup after the frame is destroyed.
    frmUnitCodEdit *m_window = nullptr;

    void openWindow();
    QComboBox *combo(const char *name) { return m_window->findChild<QComboBox *>(QLatin1String(name)); }
    QPushButton *button(const char *name) { return m_window->findChild<QPushButton *>(QLatin1String(name)); }
    void choose(const char *comboName, const QString &levelCode);
    QStringList entries(const char *comboName);
    // Chooses the two units and clicks 确定, answering the question with Yes.
    void move(const QString &moved, const QString &superior);
};

// gintEdition 1 with gstrUnitCode 001000000000000 makes 001 the own unit. listsAndFocus shows it
// left out of cmbUnitName.
void TestUnitCodEdit::init()
{
    m_folder = std::make_unique<ProgramFolderFixture>();
    m_folder->openDatabase();
    m_messages = std::make_unique<MessageRecorder>();
    gintEdition = 1;
    gstrUnitCode = QStringLiteral("001000000000000");
    m_main = std::make_unique<FrmMain>();
    // gfrmMain points at this frame while it lives; cleanup clears it after the reset.
    gfrmMain = m_main.get();
    m_main->resize(1200, 800);
    m_main->show();
    // Focus checks in the tests need the frame to be the active window.
    QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
}

void TestUnitCodEdit::cleanup()
{
    m_main.reset();
    gfrmMain = nullptr;
    m_window = nullptr;
    QVERIFY(m_messages->verifyAndReset());
    m_messages.reset();
    m_folder.reset();
}

void TestUnitCodEdit::openWindow()
{
    m_main->runCommand(QStringLiteral("MnuUnitCodEdit"));
    // Exactly one child window: this command's, with nothing left over.
    QCOMPARE(m_main->childWindows().size(), 1);
    // qobject_cast gives nullptr for any other window type, which the QVERIFY catches.
    m_window = qobject_cast<frmUnitCodEdit *>(m_main->childWindows().first());
    QVERIFY(m_window);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("归口单位关系调整"));
}

void TestUnitCodEdit::choose(const char *comboName, const QString &levelCode)
{
    // Entries read level code|name. Matching the prefix with the '|' keeps 001001 from also
    // matching 001001001.
    const int index = combo(comboName)->findText(levelCode + QLatin1Char('|'), Qt::MatchStartsWith);
    QVERIFY2(index >= 0, qPrintable(levelCode));
    combo(comboName)->setCurrentIndex(index);
}

QStringList TestUnitCodEdit::entries(const char *comboName)
{
    QStringList texts;
    for (int i = 0; i < combo(comboName)->count(); ++i)
        texts << combo(comboName)->itemText(i);
    return texts;
}

// Two answers are queued: Yes for the question and Ok for the result box. The count of 2 confirms
// that no other box came.
void TestUnitCodEdit::move(const QString &moved, const QString &superior)
{
    choose("cmbUnitName", moved);
    choose("cmbSuperiorUnit", superior);
    m_messages->expect(MsgResult::Yes);
    m_messages->expect(MsgResult::Ok);
    button("cmdOk")->click();
    QCOMPARE(m_messages->shown.size(), 2);
    QCOMPARE(m_messages->shown.first().text, QString::fromUtf8(kQuestion));
    QCOMPARE(m_messages->shown.first().buttons, MsgButtons::YesNo);
    QCOMPARE(m_messages->shown.first().icon, MsgIcon::Information);
    QCOMPARE(m_messages->shown.first().title, QStringLiteral("归口单位关系调整"));
}

void TestUnitCodEdit::listsAndFocus()
{
    seed();
    openWindow();
    // Units are listed level by level, then by code. The own unit 001 is offered only as a
    // superior.
    const QStringList units{"001001|省农业科学院", "001002|省医学科学院", "001001001|作物研究所",
                            "001001002|O'Neil研究所", "001002001|肿瘤研究所", "001001001001|小麦室",
                            "001002001001|放疗室"};
    QCOMPARE(entries("cmbUnitName"), units);
    QCOMPARE(entries("cmbSuperiorUnit"), QStringList{"001|省科学技术厅"} + units);
    QCOMPARE(combo("cmbUnitName")->currentIndex(), 0);
    QCOMPARE(combo("cmbSuperiorUnit")->currentIndex(), 0);
    QCOMPARE(QApplication::focusWidget(), combo("cmbUnitName"));
    // The command's menu item stays disabled while its window is open. enterMovesAndEscapeCloses
    // checks it comes back.
    QVERIFY(!m_main->menuItem(QStringLiteral("MnuUnitCodEdit"))->isEnabled());
}

void TestUnitCodEdit::movesSubtreeWithItsPersons_data()
{
    QTest::addColumn<QString>("moved");
    QTest::addColumn<QString>("superior");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QStringList>("persons");  // "id>level code of the person's unit"
    // 001002 already has 001002001, so 001001 takes segment 002 and becomes 001002002. Its
    // children follow: 001001001 becomes 001002002001, and 001001002 becomes 001002002002.
    QTest::newRow("under a sibling with children") << "001001" << "001002"
        << QStringList{"001", "001002", "001002001", "001002001001", "001002002", "001002002001", "001002002001001",
                       "001002002002"}
        << QStringList{"P0>001", "P1>001002002", "P11>001002002001", "P111>001002002001001", "P2>001002",
                       "P21>001002001"};
    // 001001 already has 001 and 002, so even under its own superior 001001001 is renumbered to
    // 001001003.
    QTest::newRow("under its current superior takes the next segment") << "001001001" << "001001"
        << QStringList{"001", "001001", "001001002", "001001003", "001001003001", "001002", "001002001",
                       "001002001001"}
        << QStringList{"P0>001", "P1>001001", "P11>001001003", "P111>001001003001", "P2>001002", "P21>001002001"};
    // Under 001, segments 001 and 002 are taken, so 001002001 becomes 001003 and P21 follows it.
    QTest::newRow("up to the own unit") << "001002001" << "001"
        << QStringList{"001", "001001", "001001001", "001001001001", "001001002", "001002", "001003", "001003001"}
        << QStringList{"P0>001", "P1>001001", "P11>001001001", "P111>001001001001", "P2>001002", "P21>001003"};
    // 001001002 contains "001002" but does not begin with it: not a descendant.
    QTest::newRow("under a unit whose code contains the moved code") << "001002" << "001001002"
        << QStringList{"001", "001001", "001001001", "001001001001", "001001002", "001001002001", "001001002001001"}
        << QStringList{"P0>001", "P1>001001", "P11>001001001", "P111>001001001001", "P2>001001002001",
                       "P21>001001002001001"};
}

void TestUnitCodEdit::movesSubtreeWithItsPersons()
{
    QFETCH(QString, moved);
    QFETCH(QString, superior);
    QFETCH(QStringList, codes);
    QFETCH(QStringList, persons);
    seed();
    // With 001002001001 deleted, 001002 spans three levels, and under the level-3 001001002 its
    // deepest code is 001001002001001, exactly 15 characters.
    if (superior == QLatin1String("001001002"))
        gcnnDatabase.execute(QStringLiteral("delete from B01 where DmLevCod = '001002001001'"));  // keep within five levels
    openWindow();
    move(moved, superior);
    QCOMPARE(m_messages->lastText(), QStringLiteral("保存成功！"));
    QCOMPARE(levelCodes(), codes);
    // The expected units are padded to 15 characters, as A01B00 stores them.
    QStringList expected;
    QStringList actual;
    for (const QString &entry : persons) {
        const QString id = entry.section(QLatin1Char('>'), 0, 0);
        expected << id + QLatin1Char('>') + entry.section(QLatin1Char('>'), 1).leftJustified(15, QLatin1Char('0'));
        actual << id + QLatin1Char('>') + unitOf(id);
    }
    QCOMPARE(actual, expected);
    // The lists show the new codes at once.
    QCOMPARE(combo("cmbUnitName")->count(), codes.size() - 1);
    // The superior list is refreshed with the new codes, not just the moved-unit list.
    QVERIFY(combo("cmbSuperiorUnit")->findText(codes.last() + QLatin1Char('|'), Qt::MatchStartsWith) >= 0);
}

void TestUnitCodEdit::refusedMovesChangeNothing_data()
{
    QTest::addColumn<QString>("moved");
    QTest::addColumn<QString>("superior");
    QTest::addColumn<bool>("answerYes");
    QTest::addColumn<QString>("message");  // "" when the question's No ends the command
    QTest::newRow("answered No") << "001001" << "001002" << false << QString();
    QTest::newRow("the same unit") << "001001" << "001001" << true
                                   << QStringLiteral("被调整单位与将要设置的上级单位不能为同一单位！");
    QTest::newRow("under its own descendant") << "001001" << "001001001001" << true
                                              << QStringLiteral("被调整单位不能将其下级单位调整为该单位的上级单位！");
    // 001001 reaches level 4; under a level-3 unit its deepest unit would need 18 characters.
    QTest::newRow("deeper than five levels") << "001001" << "001002001" << true << QString::fromUtf8(kTooDeep);
    // 001002 spans three levels; under the level-4 001001001001 its deepest unit would need 21
    // characters.
    QTest::newRow("under a unit on the last level") << "001002" << "001001001001" << true << QString::fromUtf8(kTooDeep);
}

void TestUnitCodEdit::refusedMovesChangeNothing()
{
    QFETCH(QString, moved);
    QFETCH(QString, superior);
    QFETCH(bool, answerYes);
    QFETCH(QString, message);
    seed();
    const QStringList before = databaseState();
    openWindow();
    choose("cmbUnitName", moved);
    choose("cmbSuperiorUnit", superior);
    // No ends the command at the question, so only one box appears. Each refusal shows a second
    // box answered with Ok.
    m_messages->expect(answerYes ? MsgResult::Yes : MsgResult::No);
    if (!message.isEmpty())
        m_messages->expect(MsgResult::Ok);
    button("cmdOk")->click();
    QCOMPARE(m_messages->shown.size(), message.isEmpty() ? 1 : 2);
    if (!message.isEmpty()) {
        QCOMPARE(m_messages->lastText(), message);
        QCOMPARE(m_messages->shown.last().icon, MsgIcon::Information);
    }
    // Neither units nor persons changed, names included.
    QCOMPARE(databaseState(), before);
}

void TestUnitCodEdit::onlyOwnUnitAsksForAUnit()
{
    // With only the own unit, cmbUnitName is empty and the focus goes to cmdExit.
    addUnit("001", "省科学技术厅");
    openWindow();
    QCOMPARE(combo("cmbUnitName")->count(), 0);
    QCOMPARE(QApplication::focusWidget(), button("cmdExit"));
    // The question still comes first and is answered Yes; the reminder follows. cleanup fails if
    // either answer is left unused.
    m_messages->expect(MsgResult::Yes);
    m_messages->expect(MsgResult::Ok);
    button("cmdOk")->click();
    QCOMPARE(m_messages->lastText(), QStringLiteral("请选择要调整的单位！"));
}

void TestUnitCodEdit::exhaustedSuperiorChangesNothing()
{
    seed();
    // A ZZZ segment under 001002 leaves that superior with no code the window can hand out.
    addUnit("001002ZZZ", "最后的单位");
    const QStringList before = databaseState();
    openWindow();
    move("001001", "001002");
    QCOMPARE(m_messages->lastText(), QStringLiteral("该上级单位下已没有可用的单位编码，不能调整！"));
    QCOMPARE(databaseState(), before);
}

void TestUnitCodEdit::failingStatementChangesNothing_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("detail");  // what SQLite says: for the log, not for the clerk
    // The trigger's own message, which must reach the log but not the box.
    QTest::newRow("last unit refused") << false << "unit table is locked";
    QTest::newRow("read-only database") << true << "attempt to write a readonly database";
}

void TestUnitCodEdit::failingStatementChangesNothing()
{
    QFETCH(bool, readOnly);
    QFETCH(QString, detail);
    seed();
    // The last unit of the plan cannot be written: the units and persons rewritten before it must stay as they were.
    char *error = nullptr;
    // raise(abort) fails only the update of 001001001001, so the window must undo the rows it had
    // already rewritten in the move. The trigger goes through the raw handle with sqlite3_exec.
    QCOMPARE(sqlite3_exec(gcnnDatabase.handle(),
                          "create trigger Refuse before update on B01 when old.DmLevCod = '001001001001' "
                          "begin select raise(abort, 'unit table is locked'); end;",
                          nullptr, nullptr, &error),
             SQLITE_OK);
    // With writes refused, the first write already fails with SQLite's read-only message instead
    // of the trigger's.
    if (readOnly)
        RefuseDatabaseWrites();
    const QStringList before = databaseState();
    openWindow();
    move("001001", "001002");
    // Empty when the box starts with the sentence, names the log and hides the detail, and the log
    // holds the detail; otherwise the problem, printed by QVERIFY2.
    const QString problem =
        FailureBoxProblem(m_messages->lastText(), QStringLiteral("不能调整单位“省农业科学院”的上级单位。"), detail);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(m_messages->shown.last().icon, MsgIcon::Critical);
    QCOMPARE(databaseState(), before);
    // No transaction is left open after the failure.
    QVERIFY(!gcnnDatabase.inTransaction());
    // The list still shows the old code, so it was not refreshed with codes that were rolled back.
    QCOMPARE(combo("cmbUnitName")->itemText(0), QStringLiteral("001001|省农业科学院"));
}

void TestUnitCodEdit::enterMovesAndEscapeCloses()
{
    seed();
    openWindow();
    choose("cmbUnitName", "001001002");
    choose("cmbSuperiorUnit", "001002");
    m_messages->expect(MsgResult::Yes);
    m_messages->expect(MsgResult::Ok);
    // Return in the superior list acts as 确定.
    QTest::keyClick(combo("cmbSuperiorUnit"), Qt::Key_Return);
    QCOMPARE(m_messages->lastText(), QStringLiteral("保存成功！"));
    QVERIFY(levelCodes().contains(QStringLiteral("001002002")));

    // Escape closes the window, but its deletion is deferred. Delivering the posted DeferredDelete
    // events lets childWindows see it gone.
    QTest::keyClick(combo("cmbUnitName"), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(m_main->childWindows().isEmpty());
    // The menu item is enabled again once the window is gone.
    QVERIFY(m_main->menuItem(QStringLiteral("MnuUnitCodEdit"))->isEnabled());
}

// QTEST_MAIN provides the QApplication. The moc include is needed because Q_OBJECT is declared in
// this .cpp.
QTEST_MAIN(TestUnitCodEdit)
#include "tst_frmUnitCodEdit.moc"
