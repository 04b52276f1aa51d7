// The code picker driven by its object names: the tree by levels, the typed lookup, the three
// buttons and the keys, on a small code table made for the test and on the shipped places table.
#include "TestSupport.h"

#include "app/MainModule.h"
#include "data/Database.h"
#include "units/fmGrpCod.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

namespace {

// Levels 2 and 4. Faults on purpose: a null DmAttr (0102), a heading (02), an empty caption (03),
// an empty code, and a second-level code whose parent is missing (0901).
void createFixtureTable(Connection &db)
{
    // DmHnd holds the pinyin input code that the lookup matches and the list's tooltip shows.
    // Every text column compares with NOCASE.
    db.execute(QStringLiteral("CREATE TABLE TST01 (DmCod VARCHAR(30) COLLATE NOCASE PRIMARY KEY, DmCpt VARCHAR(200) "
                              "COLLATE NOCASE, DmAttr BOOLEAN, DmHnd VARCHAR(100) COLLATE NOCASE)"));
    // The picker builds its title from this description plus 代码表, giving the 测试地区代码表 that
    // treeFollowsLevelsAndSelectability checks.
    db.execute(QStringLiteral("insert into s_CodeTableDefine (dmgrp, codtbldsc) values ('TST01', '测试地区')"));
    // Bit is each level's code length in characters: 2 for level 1 and 4 for level 2. So 0101 sits
    // under 01, and 0901 would need a 09 row above it.
    db.execute(QStringLiteral("insert into s_CodeLevDefine (dmgrp, LevelNum, Bit) values ('TST01', 1, 2)"));
    db.execute(QStringLiteral("insert into s_CodeLevDefine (dmgrp, LevelNum, Bit) values ('TST01', 2, 4)"));
    // Each entry is a whole values tuple appended to the insert. 0102's NULL DmAttr and the
    // heading 02's 0 are the two grey cases the tree test checks.
    const char *rows[] = {
        "('01','北京市',1,'BJS')",   "('0101','东城区',1,'DCQ')", "('0102','西城区',NULL,'XCQ')",
        "('02','华北地区',0,'HBDQ')", "('0201','保定市',1,'BDS')", "('03','',1,'')",
        "('','空代码',1,'KDM')",      "('0901','孤儿区',1,'GEQ')",
    };
    // The literals hold Chinese in UTF-8, so fromUtf8 decodes them before %1 takes the tuple.
    for (const char *row : rows)
        db.execute(QStringLiteral("insert into TST01 (DmCod, DmCpt, DmAttr, DmHnd) values %1").arg(QString::fromUtf8(row)));
}

// Set by runPicker when the picker was still visible after the drive, that is, when the step that
// should close it did not.
struct ModalRun {
    bool stayedOpen = false;
};

// Opens the picker modally and drives it from inside its event loop. When `drive` leaves it
// open, the run notes that and closes it.
ModalRun runPicker(fmGrpCod &picker, const std::function<void()> &drive)
{
    ModalRun run;
    // A zero-delay timer fires only once exec() below has started the picker's own event loop, so
    // drive runs while the picker is modal. The picker is the context object, so the timer is
    // dropped if the picker goes away first. The references captured stay valid because exec()
    // blocks until the picker closes.
    QTimer::singleShot(0, &picker, [&] {
        // A failed wait only warns; the drive still runs, so its own checks report what went
        // wrong.
        if (!QTest::qWaitForWindowActive(&picker))
            qWarning("the picker did not become active");
        drive();
        // A QCOMPARE that fails returns from drive early. Rejecting here still ends exec(), so the
        // test never waits on an open picker.
        if (picker.isVisible()) {
            run.stayedOpen = true;
            picker.reject();
        }
    });
    picker.exec();
    return run;
}

// Searches every level for an exact caption. Returns the first match or nullptr, and the absence
// checks rely on the nullptr.
QTreeWidgetItem *findNode(QTreeWidget *tree, const QString &caption)
{
    const auto found = tree->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

QStringList listTexts(QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

} // namespace

// One picker is built per test function and may be opened several times in it. Each run reads the
// inputs preparePicker sets.
class TestCodePicker : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void treeFollowsLevelsAndSelectability();
    void treeChoiceByButtonEnterAndDoubleClick();
    void lookup_data();
    void lookup();
    void tabClickPutsFocusInLookupBox();
    void lookupListAndPinyinTip();
    void okOnLookupTabWithoutRowAsksForOne();
    void clearAndCancel();
    void apostropheIsSwallowed();
    void placesTableOpensWholeTree();

private:
    std::unique_ptr<ProgramFolderFixture> m_folder;
    std::unique_ptr<MessageRecorder> m_messages;
    std::unique_ptr<fmGrpCod> m_picker;

    // Marks the outputs with OLD, 旧值 and l_IsCancel true, so a test can tell whether a command
    // wrote them. It is called again before each run because the picker keeps the last run's
    // values.
    void preparePicker(const QString &table, const QString &search = QString())
    {
        m_picker->l_sDmGrp = table;
        m_picker->l_SeachText = search;
        m_picker->l_IsCancel = true;
        m_picker->l_GrpCod = QStringLiteral("OLD");
        m_picker->l_GrpCpt = QStringLiteral("旧值");
    }
    // Finds a widget by object name, searching all descendants; nullptr when there is none.
    template <class T> T *child(const char *name) { return m_picker->findChild<T *>(QLatin1String(name)); }
};

// Each test gets a fresh copy of the database with TST01 added before the picker is built on
// gcnnDatabase.
void TestCodePicker::init()
{
    m_folder = std::make_unique<ProgramFolderFixture>();
    m_folder->openDatabase();
    createFixtureTable(gcnnDatabase);
    m_messages = std::make_unique<MessageRecorder>();
    m_picker = std::make_unique<fmGrpCod>(gcnnDatabase);
}

// The picker goes first, so boxes shown while it is destroyed are still checked by the recorder.
// The folder and its database go last.
void TestCodePicker::cleanup()
{
    m_picker.reset();
    QVERIFY(m_messages->verifyAndReset());
    m_messages.reset();
    m_folder.reset();
}

void TestCodePicker::treeFollowsLevelsAndSelectability()
{
    preparePicker(QStringLiteral("TST01"));
    auto *tree = child<QTreeWidget>("tvGrpCod");
    runPicker(*m_picker, [&] {
        QCOMPARE(m_picker->windowTitle(), QStringLiteral("测试地区代码表"));
        QCOMPARE(child<QTabWidget>("Tab1")->currentIndex(), 0);
        // Only 01 and 02 are top nodes: 03 has an empty caption and the empty code has no level.
        QCOMPARE(tree->topLevelItemCount(), 2);
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("北京市"));
        QCOMPARE(tree->topLevelItem(1)->text(0), QStringLiteral("华北地区"));
        QTreeWidgetItem *beijing = tree->topLevelItem(0);
        QCOMPARE(beijing->childCount(), 2);
        QCOMPARE(beijing->child(0)->text(0), QStringLiteral("东城区"));
        QCOMPARE(tree->topLevelItem(1)->child(0)->text(0), QStringLiteral("保定市"));
        // Neither the empty caption, the empty code nor the orphan reach the tree.
        for (const char *absent : {"空代码", "孤儿区"})
            QVERIFY(!findNode(tree, QString::fromUtf8(absent)));
        // No node at any level has an empty caption, so 03 is left out and not shown blank.
        QCOMPARE(tree->findItems(QString(), Qt::MatchExactly | Qt::MatchRecursive).size(), 0);
        // Selectable codes are drawn in the palette's ButtonText and unselectable ones in its
        // Dark, both taken from the picker's own palette.
        const QColor normal = m_picker->palette().color(QPalette::ButtonText);
        const QColor grey = m_picker->palette().color(QPalette::Dark);
        QCOMPARE(beijing->child(0)->foreground(0).color(), normal);
        QCOMPARE(beijing->child(1)->foreground(0).color(), grey);      // DmAttr null
        QCOMPARE(tree->topLevelItem(1)->foreground(0).color(), grey);  // heading
    });
}

void TestCodePicker::treeChoiceByButtonEnterAndDoubleClick()
{
    auto *tree = child<QTreeWidget>("tvGrpCod");
    // A grey code cannot be chosen: 确定 and Enter say why, leave the picker open and the variables as they were.
    for (const bool byKey : {false, true}) {
        preparePicker(QStringLiteral("TST01"));
        m_messages->expect(MsgResult::Ok);
        const ModalRun run = runPicker(*m_picker, [&] {
            tree->setCurrentItem(findNode(tree, QStringLiteral("华北地区")));
            if (byKey)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            else
                QTest::mouseClick(child<QPushButton>("cmdOK"), Qt::LeftButton);
            // After the refusal box the focus is back in the tree, ready for another choice.
            QCOMPARE(QApplication::focusWidget(), tree);
        });
        QVERIFY(run.stayedOpen);
        QCOMPARE(m_messages->texts(),
                 QStringList{QStringLiteral("“华北地区”是分类标题，不能选作代码。请展开它，选择下面的具体代码。")});
        // l_GrpCod still holds OLD, so a refused choice writes nothing.
        QCOMPARE(m_picker->l_GrpCod, QStringLiteral("OLD"));
        // Checked inside the loop, so the second pass starts with an empty answer queue.
        QVERIFY(m_messages->verifyAndReset());
    }
    ModalRun run;

    // Three ways of choosing the same selectable node, 0201. The double click is emitted as the
    // signal and not synthesized as mouse events.
    const QList<std::function<void(QTreeWidgetItem *)>> ways = {
        [&](QTreeWidgetItem *) { child<QPushButton>("cmdOK")->click(); },
        [&](QTreeWidgetItem *) { QTest::keyClick(tree, Qt::Key_Return); },
        [&](QTreeWidgetItem *node) { emit tree->itemDoubleClicked(node, 0); },
    };
    for (const auto &way : ways) {
        preparePicker(QStringLiteral("TST01"));
        run = runPicker(*m_picker, [&] {
            QTreeWidgetItem *node = findNode(tree, QStringLiteral("保定市"));
            tree->setCurrentItem(node);
            way(node);
        });
        // Each way closes the picker itself and sets both outputs and l_IsCancel false.
        QVERIFY(!run.stayedOpen);
        QCOMPARE(m_picker->l_GrpCod, QStringLiteral("0201"));
        QCOMPARE(m_picker->l_GrpCpt, QStringLiteral("保定市"));
        QVERIFY(!m_picker->l_IsCancel);
    }
}

// 'q' is in XCQ, HBDQ, DCQ and GEQ, but only DCQ and the orphan GEQ are selectable. '东区' is not
// one piece of 东城区, so captions match by their characters.
void TestCodePicker::lookup_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("pinyin in order") << "bj" << QStringList{QStringLiteral("北京市")};
    QTest::newRow("letter case ignored") << "BJ" << QStringList{QStringLiteral("北京市")};
    QTest::newRow("caption characters") << "东区" << QStringList{QStringLiteral("东城区")};
    // HBDQ is a heading and XCQ has a null DmAttr: neither is found; the orphan is.
    QTest::newRow("only selectable codes") << "q" << QStringList{QStringLiteral("东城区"), QStringLiteral("孤儿区")};
    QTest::newRow("no match") << "zz" << QStringList{};
}

void TestCodePicker::lookup()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, found);
    preparePicker(QStringLiteral("TST01"));
    runPicker(*m_picker, [&] {
        child<QTabWidget>("Tab1")->setCurrentIndex(1);
        auto *txtDm = child<QLineEdit>("txtDm");
        QCOMPARE(QApplication::focusWidget(), txtDm);  // the lookup tab puts the focus into its text box
        typeTextAsKeys(txtDm, typed);
        // Return in the text box runs the lookup.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(listTexts(child<QListWidget>("lstDmCpt")), found);
        // lstDmCod holds one code per caption row, so the two counts agree.
        QCOMPARE(child<QListWidget>("lstDmCod")->count(), found.size());
        // Nothing found: the window says so and the text box keeps the focus for another try.
        QCOMPARE(child<QLabel>("lblNoMatch")->isVisible(), found.isEmpty());
        // With results the focus moves to the caption list. With none it stays in txtDm.
        QCOMPARE(QApplication::focusWidget()->objectName(), found.isEmpty() ? QStringLiteral("txtDm") : QStringLiteral("lstDmCpt"));
        // Typing after the lookup: in the no-match case the key must replace the selected text and
        // hide the label.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
        if (found.isEmpty()) {
            QCOMPARE(txtDm->text(), QStringLiteral("x"));  // the old text was selected, so typing replaces it
            QVERIFY(!child<QLabel>("lblNoMatch")->isVisible());
        }
    });
}

void TestCodePicker::tabClickPutsFocusInLookupBox()
{
    preparePicker(QStringLiteral("TST01"));
    runPicker(*m_picker, [&] {
        // The tree has the focus on opening, and the first click is checked against that.
        QVERIFY(QTest::qWaitForWindowActive(m_picker.get()));
        QCOMPARE(QApplication::focusWidget(), child<QTreeWidget>("tvGrpCod"));
        auto *bar = child<QTabWidget>("Tab1")->tabBar();
        // The click lands on the tab bar itself, not on setCurrentIndex, so a mouse switch must
        // move the focus too.
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(1).center());
        QCOMPARE(QApplication::focusWidget(), child<QLineEdit>("txtDm"));
        // After switching away and back, the letters typed must still land in txtDm.
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(0).center());
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(1).center());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("bj"));
        QCOMPARE(child<QLineEdit>("txtDm")->text(), QStringLiteral("bj"));
    });
}

void TestCodePicker::lookupListAndPinyinTip()
{
    // A search text given by the caller opens on the lookup tab with its result; Enter in the list chooses.
    preparePicker(QStringLiteral("TST01"), QStringLiteral("q"));
    ModalRun run = runPicker(*m_picker, [&] {
        QCOMPARE(child<QTabWidget>("Tab1")->currentIndex(), 1);
        auto *list = child<QListWidget>("lstDmCpt");
        // The first result row is current on opening.
        QCOMPARE(list->currentRow(), 0);
        // A mouse move over row 1 (孤儿区) gives the list that row's DmHnd as its tooltip. Item views
        // take mouse events on their viewport, so the event is sent there.
        QMouseEvent move(QEvent::MouseMove, list->visualItemRect(list->item(1)).center(), QPointF(), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &move);
        QCOMPARE(list->toolTip(), QStringLiteral("拼音输入代码： GEQ"));
        list->setCurrentRow(1);
        // Return in the list chooses the current row, 0901, and closes the picker.
        QTest::keyClick(list, Qt::Key_Return);
    });
    QVERIFY(!run.stayedOpen);
    QCOMPARE(m_picker->l_GrpCod, QStringLiteral("0901"));
    QCOMPARE(m_picker->l_GrpCpt, QStringLiteral("孤儿区"));
}

void TestCodePicker::okOnLookupTabWithoutRowAsksForOne()
{
    preparePicker(QStringLiteral("TST01"));
    m_messages->expect(MsgResult::Ok);
    const ModalRun run = runPicker(*m_picker, [&] {
        child<QTabWidget>("Tab1")->setCurrentIndex(1);
        child<QPushButton>("cmdOK")->click();
    });
    QVERIFY(run.stayedOpen);
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("请选择代码。")});
    // The reminder carries no icon.
    QCOMPARE(m_messages->shown.first().icon, MsgIcon::None);
    QCOMPARE(m_picker->l_GrpCod, QStringLiteral("OLD"));
}

void TestCodePicker::clearAndCancel()
{
    preparePicker(QStringLiteral("TST01"));
    // Cancel keeps OLD and 旧值 and leaves l_IsCancel true.
    runPicker(*m_picker, [&] { child<QPushButton>("cmdCancel")->click(); });
    QVERIFY(m_picker->l_IsCancel);
    QCOMPARE(m_picker->l_GrpCod, QStringLiteral("OLD"));
    QCOMPARE(m_picker->l_GrpCpt, QStringLiteral("旧值"));

    // Reused without preparePicker, so the picker starts from the cancel run's values. cmdDel
    // hands the caller an empty code and caption as a real, not cancelled, choice.
    runPicker(*m_picker, [&] { child<QPushButton>("cmdDel")->click(); });
    QVERIFY(!m_picker->l_IsCancel);
    QVERIFY(m_picker->l_GrpCod.isEmpty());
    QVERIFY(m_picker->l_GrpCpt.isEmpty());

    // Esc acts as 取消, wherever the focus is.
    for (const int tab : {0, 1}) {
        preparePicker(QStringLiteral("TST01"));
        const ModalRun run = runPicker(*m_picker, [&] {
            child<QTabWidget>("Tab1")->setCurrentIndex(tab);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        });
        QVERIFY(!run.stayedOpen);
        QVERIFY(m_picker->l_IsCancel);
        QCOMPARE(m_picker->l_GrpCod, QStringLiteral("OLD"));
        QCOMPARE(m_picker->l_GrpCpt, QStringLiteral("旧值"));
    }
}

void TestCodePicker::apostropheIsSwallowed()
{
    preparePicker(QStringLiteral("TST01"));
    runPicker(*m_picker, [&] {
        child<QTabWidget>("Tab1")->setCurrentIndex(1);
        auto *txtDm = child<QLineEdit>("txtDm");
        txtDm->setFocus();
        // keyClicks sends one key per character; the text box drops the apostrophe key.
        QTest::keyClicks(txtDm, QStringLiteral("b'j"));
        QCOMPARE(txtDm->text(), QStringLiteral("bj"));
    });
    // A caller's search text with an apostrophe cannot break the statement either.
    preparePicker(QStringLiteral("TST01"), QStringLiteral("O'B"));
    // O'B matches nothing. An empty list with no box, which cleanup would catch, shows the quote
    // did not break the lookup.
    runPicker(*m_picker, [&] { QCOMPARE(child<QListWidget>("lstDmCpt")->count(), 0); });
}

void TestCodePicker::placesTableOpensWholeTree()
{
    // The expected top-level count comes from the shipped table: its 2-character codes.
    Recordset rs = gcnnDatabase.openRecordset(QStringLiteral("select count(*) from ZB01 where len(DmCod) = 2"));
    const int provinces = rs.value(0).toInt();
    preparePicker(QStringLiteral("ZB01"));
    auto *tree = child<QTreeWidget>("tvGrpCod");
    runPicker(*m_picker, [&] {
        QCOMPARE(tree->topLevelItemCount(), provinces);
        QTreeWidgetItem *beijing = findNode(tree, QStringLiteral("北京市"));
        // Three levels under 北京市 show that the whole tree is built when the picker opens.
        QVERIFY(beijing && beijing->childCount() > 0 && beijing->child(0)->childCount() > 0);
    });
}

// QTEST_MAIN provides the QApplication the widgets need. The moc include is needed because
// Q_OBJECT is declared in this .cpp.
QTEST_MAIN(TestCodePicker)
#include "tst_fmGrpCod.moc"
