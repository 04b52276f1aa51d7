// The person window driven offscreen by object names inside a real main window: the unit tree
// with gaps in the hierarchy, list type and order, the choosers, the record commands with a test
// editor that writes through the given connection, and the rules of unit deletion.
#include "TestSupport.h"

#include "app/FrmMain.h"
#include "app/MainModule.h"
#include "app/WidgetRoutines.h"
#include "data/Database.h"
#include "editor/PersonEditor.h"
#include "persons/ReportList.h"
#include "persons/frmPersonWh.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

namespace {

// Unit code the installation is opened as in init. Tests expect it as the unit selected on
// activation, as the unit a unit-less new person gets, and as gstrUnitCode after a unit edit.
const char kOwnUnit[] = "001000000000000";

// Writes through the given connection. B01 gets two top-level units, two units under the own unit,
// one third-level unit and one unit whose superior level code is absent. A01 gets four persons in
// the own unit's branch and one in 002.
void seed(Connection &db)
{
    // Each string is a whole values tuple. DmLevCod grows by three characters per level, e.g. 001
    // → 001001 → 001001001. The first unit alone has address, phone and contact, which the
    // status-bar check in treeLeavesOutUnitsWithoutSuperior reads.
    const char *units[] = {
        "('001000000000000','001','省科学技术厅','解放路100号','010-1','王立新')",
        "('002000000000000','002','市科委',NULL,NULL,NULL)",
        "('001001000000000','001001','省农业科学院',NULL,NULL,NULL)",
        "('001002000000000','001002','省医学科学院',NULL,NULL,NULL)",
        "('001001001000000','001001001','作物研究所',NULL,NULL,NULL)",
        "('001009005000000','001009005','孤儿单位',NULL,NULL,NULL)",  // its superior 001009 is missing
    };
    for (const char *u : units)
        db.execute(QStringLiteral("insert into B01 (DmCod,DmLevCod,DmCpt,B01002,B01007A,B01018) values %1")
                       .arg(QString::fromUtf8(u)));
    // The doubled apostrophe is SQL escaping, so the stored name is O'Brien. The fourth value is
    // A01098, which the list's order follows: 李娜 (1) before 张伟 (3) in the own unit, and 赵敏 (0)
    // first when everybody is listed.
    const char *persons[] = {
        "('P1','张伟','001000000000000',3,'1')", "('P2','李娜','001000000000000',1,'2')",
        "('P3','王强','001001000000000',2,'1')", "('P4','O''Brien','001001001000000',4,'1')",
        "('P5','赵敏','002000000000000',0,'2')",
    };
    for (const char *p : persons)
        db.execute(QStringLiteral("insert into A01 (A00,A0101,A01B00,A01098,A0104) values %1").arg(QString::fromUtf8(p)));
}

// Holds one entry per editor run in each list, in run order. `saves` decides whether a run writes
// to the database. init replaces the whole log before each test.
struct EditorLog {
    QList<int> modes;
    QStringList ids;
    QList<int> editions;
    QStringList photoPaths;
    bool saves = true;
};

// Adds a person without a unit (EditMode 0) or changes the person's sex (EditMode 3).
class TestEditor : public PersonEditor {
public:
    // Keeps a reference, so the log must outlive the editor; it is a member of the test object,
    // which the factory lambda captures.
    explicit TestEditor(EditorLog &log) : m_log(log) {}
    // Records what the window handed over before deciding anything, so even a cancelled run shows
    // up in the log. Returning 0 with nothing written is the cancel case; returning 1 follows a
    // write.
    int run() override
    {
        m_log.modes << m_editMode;
        m_log.ids << m_personId;
        m_log.editions << m_edition;
        m_log.photoPaths << m_photoPath;
        if (!m_log.saves)
            return 0;
        // Mode 0 inserts without A01B00, leaving it to the window to give the new person a unit.
        // Any other mode sets A0104 to '2', which the list shows as 女.
        if (m_editMode == 0)
            m_connection->execute(QStringLiteral("insert into A01 (A00,A0101,A01098) values ('%1','新专家',9)").arg(m_personId));
        else
            m_connection->execute(QStringLiteral("update A01 set A0104 = '2' where A00 = '%1'").arg(m_personId));
        return 1;
    }

private:
    EditorLog &m_log;
};

// Column 1 of every row, the name column in all expectations.
QStringList names(ReportListView *list)
{
    QStringList result;
    for (int i = 0; i < list->rowCount(); ++i)
        result << list->rowText(i, 1);
    return result;
}

QStringList comboTexts(QComboBox *combo)
{
    QStringList result;
    for (int i = 0; i < combo->count(); ++i)
        result << combo->itemText(i);
    return result;
}

// Exact, recursive match on column 0. Takes the first of several matches and returns null when
// there is none; tests use null to check that a node is gone.
QTreeWidgetItem *unitNode(QTreeWidget *tree, const QString &name)
{
    const auto found = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

} // namespace

// Each test gets a fresh program folder, database, message recorder and main window from init, and
// cleanup tears them down.
class TestPersonWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void treeLeavesOutUnitsWithoutSuperior();
    void activationSelectsFirstUnitAndRootEmptiesList();
    void listTypeAndOrder_data();
    void listTypeAndOrder();
    void choosers();
    void addPersonRunsEditorAndKeepsCurrentPerson();
    void modifyByDoubleClickAndButton();
    void deletePersonAndPhoto();
    void unitDeletionRules_data();
    void unitDeletionRules();
    void rightClickOnRootShowsNoMenu();
    void browseAndEditSubordinateUnit();
    void renamedUnitShowsInListAndStatusBar();
    void readOnlyDatabaseRefusals_data();
    void readOnlyDatabaseRefusals();
    void splitterStopsAtTheLeft();
    void missingUnitLevelsEndTheProgram();

private:
    std::unique_ptr<ProgramFolderFixture> m_folder;
    std::unique_ptr<MessageRecorder> m_messages;
    std::unique_ptr<FrmMain> m_main;
    EditorLog m_editorLog;
    // Not owned here: the person window belongs to the main window and dies with m_main.
    frmPersonWh *m_window = nullptr;

    void openWindow();
    // Finds by object name anywhere below the person window; null when nothing has that name.
    template <class T> T *child(const char *name) { return m_window->findChild<T *>(QLatin1String(name)); }
    QAction *action(const char *name) { return child<QAction>(name); }
    QTreeWidget *tree() { return child<QTreeWidget>("TreeViewGkUnit"); }
    ReportListView *list() { return child<ReportListView>("lstvPerson"); }
    // Scrolling first opens the node's superior units so visualItemRect is not empty; the click
    // then lands on the node's centre.
    void clickUnit(const QString &name, Qt::MouseButton button = Qt::LeftButton)
    {
        QTreeWidgetItem *node = unitNode(tree(), name);
        QVERIFY(node);
        tree()->scrollToItem(node);
        QTest::mouseClick(tree()->viewport(), button, {}, tree()->visualItemRect(node).center());
    }
};

// Opening the folder and seeding come before the globals, and all three before openWindow. The
// window's first load therefore sees the seeded rows, the unit tree, list type 1 and order type 2.
void TestPersonWindow::init()
{
    m_folder = std::make_unique<ProgramFolderFixture>();
    m_folder->openAsInstallation(QLatin1String(kOwnUnit));
    seed(gcnnDatabase);
    m_messages = std::make_unique<MessageRecorder>();
    gblnShowUnitTree = true;
    gintListType = 1;
    gintOrderType = 2;
    gstrUnitName = QStringLiteral("省科学技术厅");
    m_editorLog = EditorLog();
    // The window builds its editors through this factory, so every add or modify in these tests
    // runs TestEditor.
    setPersonEditorFactory([this] { return std::make_unique<TestEditor>(m_editorLog); });
    openWindow();
}

// gfrmMain is set before PersonDataEdit so window code reaching for the global main window finds
// this one. The test waits for activation so that later clicks and keys reach it.
void TestPersonWindow::openWindow()
{
    m_main = std::make_unique<FrmMain>();
    gfrmMain = m_main.get();
    m_main->resize(1200, 800);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
    m_main->PersonDataEdit();
    QVERIFY(!m_main->childWindows().isEmpty());
    m_window = qobject_cast<frmPersonWh *>(m_main->childWindows().first());
    QVERIFY(m_window);
}

void TestPersonWindow::cleanup()
{
    // The main window, with the person window in it, goes first; only then are the editor factory,
    // the recorder and the folder dropped.
    m_main.reset();
    gfrmMain = nullptr;
    setPersonEditorFactory({});
    // The recorder's check runs after every test, so a message box a test did not expect fails
    // that test.
    QVERIFY(m_messages->verifyAndReset());
    m_messages.reset();
    m_folder.reset();
}

// 孤儿单位 is missing because its superior level code 001009 has no row in B01. Its own code still
// starts with 001, so the tree follows the level codes and not a prefix match.
void TestPersonWindow::treeLeavesOutUnitsWithoutSuperior()
{
    QTreeWidgetItem *root = tree()->topLevelItem(0);
    QCOMPARE(tree()->topLevelItemCount(), 1);
    QCOMPARE(root->text(0), QStringLiteral("推选单位列表"));
    QVERIFY(root->isExpanded());
    // Two children: the own unit 001 and 002. The own unit has 001001 and 001002; 作物研究所 sits under
    // the first of these.
    QCOMPARE(root->childCount(), 2);
    QTreeWidgetItem *own = root->child(0);
    QCOMPARE(own->childCount(), 2);
    QCOMPARE(own->child(0)->child(0)->text(0), QStringLiteral("作物研究所"));
    QVERIFY(!own->isExpanded());
    QVERIFY(!unitNode(tree(), QStringLiteral("孤儿单位")));
    // The unit chooser holds the units in the order the nodes were added: level by level.
    QCOMPARE(comboTexts(child<QComboBox>("cmbUnit")),
             (QStringList{"省科学技术厅", "市科委", "省农业科学院", "省医学科学院", "作物研究所"}));

    // A click shows the unit's description in status panel 1; blank columns show one blank.
    clickUnit(QStringLiteral("市科委"));
    // 市科委 has NULL address, phone and contact, hence one blank after each label.
    QCOMPARE(m_main->statusText(1), QStringLiteral("推选单位:市科委  地址:   电话:   联系人: "));
    clickUnit(QStringLiteral("省科学技术厅"));
    QCOMPARE(m_main->statusText(1),
             QStringLiteral("推选单位:省科学技术厅  地址:解放路100号  电话:010-1  联系人:王立新"));
}

void TestPersonWindow::activationSelectsFirstUnitAndRootEmptiesList()
{
    // Activation picks the own unit. Its list is sorted by A01098, so 李娜 (1) comes before 张伟 (3),
    // and the first row, P2, becomes current.
    QCOMPARE(m_window->currentUnitCode(), QLatin1String(kOwnUnit));
    QCOMPARE(child<QComboBox>("cmbUnit")->currentText(), QStringLiteral("省科学技术厅"));
    QCOMPARE(names(list()), (QStringList{"李娜", "张伟"}));
    QCOMPARE(m_main->statusText(2), QStringLiteral("人数:2"));
    QVERIFY(m_main->isStatusPanelVisible(2));
    QCOMPARE(m_window->currentPersonId(), QStringLiteral("P2"));
    QCOMPARE(m_window->personKind(), 0);

    // The root is no unit: the list empties and the commands that need a person turn off. AddNew
    // stays on because a person added with only the root chosen gets the own unit.
    clickUnit(QStringLiteral("推选单位列表"));
    QCOMPARE(list()->rowCount(), 0);
    QCOMPARE(m_main->statusText(2), QStringLiteral("人数:0"));
    QVERIFY(m_window->currentPersonId().isEmpty());
    QVERIFY(!action("ModEdit")->isEnabled());
    QVERIFY(!action("Delete")->isEnabled());
    QVERIFY(action("AddNew")->isEnabled());

    // Closing the window through "返回" gives the main window its menu items back.
    QVERIFY(!m_main->menuItem(QStringLiteral("MnuDataEdit"))->isEnabled());
    action("Close")->trigger();
    // Flushes deferred deletions, so a window removed with deleteLater is gone before the
    // child-window and menu checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(m_main->childWindows().isEmpty());
    QVERIFY(m_main->menuItem(QStringLiteral("MnuDataEdit"))->isEnabled());
    QVERIFY(m_main->menuItem(QStringLiteral("MnuBrowseOption"))->isEnabled());
    QVERIFY(!m_main->isStatusPanelVisible(2));
}

// List type 1 lists the own unit, 2 adds the units below it, anything else lists everybody. Order
// 2 follows A01098 across units (李娜1, 王强2, 张伟3, O'Brien4). Order 1 keeps each unit's persons
// together: own unit, then 001001, then 001001001.
void TestPersonWindow::listTypeAndOrder_data()
{
    QTest::addColumn<int>("listType");
    QTest::addColumn<int>("orderType");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("own unit only") << 1 << 2 << QStringList{"李娜", "张伟"};
    QTest::newRow("with units below, by order number") << 2 << 2 << QStringList{"李娜", "王强", "张伟", "O'Brien"};
    QTest::newRow("with units below, grouped by unit") << 2 << 1 << QStringList{"李娜", "张伟", "王强", "O'Brien"};
    QTest::newRow("any other list type: everybody") << 3 << 2 << QStringList{"赵敏", "李娜", "王强", "张伟", "O'Brien"};
}

void TestPersonWindow::listTypeAndOrder()
{
    QFETCH(int, listType);
    QFETCH(int, orderType);
    QFETCH(QStringList, expected);
    gintListType = listType;
    gintOrderType = orderType;
    // An empty filter reloads with the globals set just above.
    m_window->LoadPersonList(QString());
    QCOMPARE(names(list()), expected);
    QCOMPARE(comboTexts(child<QComboBox>("cmbPerson")), expected);
    // Column 0 is a running number starting at 1, not the stored order value.
    QCOMPARE(list()->rowText(0, 0), QStringLiteral("1"));
}

void TestPersonWindow::choosers()
{
    // A name fragment in the unit chooser selects the first unit containing it; no match changes nothing.
    auto *cmbUnit = child<QComboBox>("cmbUnit");
    // Only 省医学科学院 contains 医学. The unknown fragment then leaves that unit current.
    cmbUnit->setEditText(QStringLiteral("医学"));
    QTest::keyClick(cmbUnit->lineEdit(), Qt::Key_Return);
    QCOMPARE(m_window->currentUnitCode(), QStringLiteral("001002000000000"));
    cmbUnit->setEditText(QStringLiteral("不存在"));
    QTest::keyClick(cmbUnit->lineEdit(), Qt::Key_Return);
    QCOMPARE(m_window->currentUnitCode(), QStringLiteral("001002000000000"));

    // The person chooser searches all units by the start of the name, apostrophe and all.
    auto *cmbPerson = child<QComboBox>("cmbPerson");
    // The apostrophe would end an unescaped SQL literal. The search is by name start across all
    // units, so only O'Brien is listed.
    cmbPerson->setEditText(QStringLiteral("O'Br"));
    QTest::keyClick(cmbPerson->lineEdit(), Qt::Key_Return);
    QCOMPARE(names(list()), QStringList{"O'Brien"});
    QCOMPARE(m_window->currentPersonId(), QStringLiteral("P4"));

    // Choosing a person in the chooser makes that row current.
    m_window->LoadPersonList(QStringLiteral(" where A01B00 like '00%'"));
    // Emitting activated directly stands for a pick from the drop-down without opening the popup.
    emit cmbPerson->activated(2);
    QCOMPARE(m_window->currentPersonId(), list()->rowKey(2));
    QCOMPARE(list()->selectionModel()->selectedRows(), QModelIndexList{list()->model()->index(2, 0)});
}

void TestPersonWindow::addPersonRunsEditorAndKeepsCurrentPerson()
{
    // The own unit's list is 李娜, 张伟, so row 1 is P1.
    list()->selectRow(1);  // 张伟
    QCOMPARE(m_window->currentPersonId(), QStringLiteral("P1"));
    action("AddNew")->trigger();
    QCOMPARE(m_editorLog.modes, QList<int>{0});
    QCOMPARE(m_editorLog.editions, QList<int>{1});
    QCOMPARE(m_editorLog.photoPaths, QStringList{gstrPhotoPath});
    const QString newId = m_editorLog.ids.value(0);
    // The window makes the identifier; only its length is checked here.
    QCOMPARE(newId.size(), 36);
    // The new person had no unit: it belongs to the own unit now and shows in its list.
    Recordset rs = gcnnDatabase.openRecordset(QStringLiteral("select A01B00 from A01 where A00 = '%1'").arg(newId));
    // TestEditor inserted no A01B00, so the window set the own unit afterwards. The newcomer comes
    // last in the reloaded list because its A01098 is 9.
    QCOMPARE(rs.value(0).toString(), QLatin1String(kOwnUnit));
    QCOMPARE(names(list()), (QStringList{"李娜", "张伟", "新专家"}));
    // Although the list was reloaded, the person current before the add is current again, and its
    // row is the selected one.
    QCOMPARE(m_window->currentPersonId(), QStringLiteral("P1"));
    QCOMPARE(list()->rowText(list()->selectionModel()->selectedRows().value(0).row(), 1), QStringLiteral("张伟"));
    QCOMPARE(m_window->editState(), 5);

    // A second add gets another identifier; closing the editor without saving adds nobody.
    m_editorLog.saves = false;
    action("AddNew")->trigger();
    QVERIFY(m_editorLog.ids.value(1) != newId);
    QCOMPARE(list()->rowCount(), 3);
}

void TestPersonWindow::modifyByDoubleClickAndButton()
{
    list()->selectRow(1);  // 张伟
    // The name cell of 张伟's row; clicks go to its centre.
    const QRect zhang = list()->visualRect(list()->model()->index(1, 1));
    // A double click as the system delivers it: press and release, then the double-click press and release.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, zhang.center());
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, zhang.center());
    QTest::mouseRelease(list()->viewport(), Qt::LeftButton, {}, zhang.center());
    QCOMPARE(m_editorLog.modes, QList<int>{3});
    QCOMPARE(m_editorLog.ids, QStringList{"P1"});
    // Column 2 shows sex. A0104 '2' was written by TestEditor and appears only because the window
    // reloaded after the run.
    QCOMPARE(list()->rowText(1, 2), QStringLiteral("女"));  // the change shows after the reload
    QCOMPARE(m_window->currentPersonId(), QStringLiteral("P1"));
    QCOMPARE(m_window->editState(), 5);

    action("ModEdit")->trigger();
    QCOMPARE(m_editorLog.modes, (QList<int>{3, 3}));
    QCOMPARE(m_window->currentPersonId(), QStringLiteral("P1"));

    // A person deleted meanwhile is not edited.
    gcnnDatabase.execute(QStringLiteral("delete from A01 where A00 = 'P1'"));
    // P1 was deleted straight in the database while its row still shows. The window must notice
    // the record is gone and not open the editor, so the run count stays at 2.
    action("ModEdit")->trigger();
    QCOMPARE(m_editorLog.modes.size(), 2);
}

void TestPersonWindow::deletePersonAndPhoto()
{
    // The photo file is named by the person identifier plus .jpg inside the photo folder.
    const QString photo = QDir(gstrPhotoPath).filePath(QStringLiteral("P2.jpg"));
    QFile f(photo);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QFile::setPermissions(photo, QFile::ReadOwner);  // read-only photos go too

    // The No answer keeps both rows. The confirmation's default is its second button, so Enter
    // alone would not delete.
    m_messages->expect(MsgResult::No);
    QTest::keyClick(list(), Qt::Key_D, Qt::AltModifier);  // the button's mnemonic
    QCOMPARE(m_messages->lastText(), QStringLiteral("删除当前人员“李娜”吗？"));
    QCOMPARE(m_messages->shown.last().defaultButton, MsgDefault::Second);
    QCOMPARE(list()->rowCount(), 2);

    // After Yes, P2 and its photo go, and P1, the only row left, becomes current.
    m_messages->expect(MsgResult::Yes);
    action("Delete")->trigger();
    QCOMPARE(names(list()), QStringList{"张伟"});
    QVERIFY(!QFile::exists(photo));
    QCOMPARE(m_window->currentPersonId(), QStringLiteral("P1"));

    // Only the Yes is expected: a missing photo file must not add a message.
    m_messages->expect(MsgResult::Yes);  // no photo file: no error
    action("Delete")->trigger();
    QCOMPARE(list()->rowCount(), 0);
    QVERIFY(m_window->currentPersonId().isEmpty());
    QCOMPARE(m_main->statusText(2), QStringLiteral("人数:0"));
    QVERIFY(!action("Delete")->isEnabled());

    // An identifier is never taken as a path outside the photo folder.
    const QString outside = m_folder->file(QStringLiteral("keep.jpg"));
    // The file sits outside the photo folder, where "../keep" would lead when joined to it. It
    // must survive, and no message may appear.
    QFile keep(outside);
    QVERIFY(keep.open(QIODevice::WriteOnly));
    keep.close();
    m_window->DeletePhotoFile(QStringLiteral("../keep"));
    QVERIFY(QFile::exists(outside));
    QVERIFY(m_messages->verifyAndReset());
}

// 省农业科学院 has 作物研究所 under it, and 作物研究所 has P4. 市科委's persons are removed in the test, so its
// three-character level code alone refuses the deletion. 省医学科学院 has neither sub-units nor persons.
void TestPersonWindow::unitDeletionRules_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("refusal");  // "" when the unit goes
    const QString withPersons = QStringLiteral("对不起，此单位下有专家，或者此单位是本级单位，不能删除！");
    QTest::newRow("has a sub-unit") << "省农业科学院" << "对不起，此单位存在下级单位，不能删除！";
    QTest::newRow("has persons") << "作物研究所" << withPersons;
    QTest::newRow("level code of three characters") << "市科委" << withPersons;
    QTest::newRow("deletable") << "省医学科学院" << "";
}

void TestPersonWindow::unitDeletionRules()
{
    QFETCH(QString, unit);
    QFETCH(QString, refusal);
    // P5 is the only person in 市科委.
    if (unit == QLatin1String("市科委"))
        gcnnDatabase.execute(QStringLiteral("delete from A01 where A00 = 'P5'"));  // no persons: the level rule alone
    // The right click makes the unit current, which mnuDeleteDept acts on. The popup is hidden
    // because the action is triggered directly.
    clickUnit(unit, Qt::RightButton);
    auto *menu = child<QMenu>("mnuDeptInfo");
    QVERIFY(menu->isVisible());
    menu->hide();

    m_messages->expect(MsgResult::No);
    action("mnuDeleteDept")->trigger();
    QCOMPARE(m_messages->lastText(), QStringLiteral("您确定删除单位“%1”吗？").arg(unit));
    QCOMPARE(m_messages->shown.last().defaultButton, MsgDefault::Second);
    QVERIFY(unitNode(tree(), unit));

    // For a refusal, Ok answers the refusal box that follows the Yes. A deletable unit shows only
    // the two confirmations.
    m_messages->expect(MsgResult::Yes);
    if (!refusal.isEmpty())
        m_messages->expect(MsgResult::Ok);
    action("mnuDeleteDept")->trigger();
    if (refusal.isEmpty()) {
        QVERIFY(!unitNode(tree(), unit));
        QCOMPARE(m_messages->shown.size(), 2);
    } else {
        QCOMPARE(m_messages->lastText(), refusal);
        QCOMPARE(m_messages->shown.last().title, QStringLiteral("删除单位"));
        QVERIFY(unitNode(tree(), unit));
    }
}

void TestPersonWindow::rightClickOnRootShowsNoMenu()
{
    // The root becomes current under a right click, but no context menu opens for it.
    clickUnit(QStringLiteral("推选单位列表"), Qt::RightButton);
    QCOMPARE(tree()->currentItem(), tree()->topLevelItem(0));
    QVERIFY(!child<QMenu>("mnuDeptInfo")->isVisible());
}

void TestPersonWindow::browseAndEditSubordinateUnit()
{
    // Fills the columns the unit dialog shows, so the dialog's address field can be checked.
    gcnnDatabase.execute(QStringLiteral("update B01 set B01002 = '医学路2号', B01004 = '100002', B01018 = '陈医生', "
                                        "B01007A = '010-2', B0157 = '08' where DmCod = '001002000000000'"));
    clickUnit(QStringLiteral("省医学科学院"), Qt::RightButton);
    child<QMenu>("mnuDeptInfo")->hide();
    QCOMPARE(tree()->currentItem()->text(0), QStringLiteral("省医学科学院"));
    QString shownName;
    // trigger blocks in the modal dialog's event loop. The zero-delay timer runs the lambda inside
    // that loop, and clicking 保存 ends it.
    QTimer::singleShot(0, m_window, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        QVERIFY(dialog);
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("txtB0101"));
        shownName = dialog->findChild<QLineEdit *>(QStringLiteral("txtB01002"))->text();
        dialog->findChild<QPushButton *>(QStringLiteral("cmdOk"))->click();  // 编辑
        // The name field was looked up before the first click; the click turns the dialog to
        // editing, and only then is the name changed.
        name->setText(QStringLiteral("省医学科学院（新）"));
        dialog->findChild<QPushButton *>(QStringLiteral("cmdOk"))->click();  // 保存
    });
    action("mnuBrowseDeptInfo")->trigger();
    QCOMPARE(shownName, QStringLiteral("医学路2号"));
    // The tree is rebuilt with the new name and the same node selected; the own unit stays the own unit.
    QCOMPARE(tree()->currentItem()->text(0), QStringLiteral("省医学科学院（新）"));
    QVERIFY(unitNode(tree(), QStringLiteral("作物研究所")));
    // Editing a subordinate unit leaves the own unit's globals and the edited unit's level code
    // unchanged.
    QCOMPARE(gstrUnitCode, QLatin1String(kOwnUnit));
    QCOMPARE(gstrUnitName, QStringLiteral("省科学技术厅"));
    Recordset rs = gcnnDatabase.openRecordset(
        QStringLiteral("select DmLevCod from B01 where DmCod = '001002000000000'"));
    QCOMPARE(rs.value(0).toString(), QStringLiteral("001002"));
}

// Saving the unit under a new name shows the name wherever the window shows the unit, with the same
// person current.
void TestPersonWindow::renamedUnitShowsInListAndStatusBar()
{
    // The two new persons have A01098 5 and 6, so M1 is row 0 and M2 is row 1.
    gcnnDatabase.execute(QStringLiteral("update B01 set B01004 = '100002', B01018 = '陈医生', B01007A = '010-2', "
                                        "B01002 = '医学路2号', B0157 = '08' where DmCod = '001002000000000'"));
    gcnnDatabase.execute(QStringLiteral("insert into A01 (A00,A0101,A01B00,A01098) values "
                                        "('M1','孙丽','001002000000000',5), ('M2','周杰','001002000000000',6)"));
    clickUnit(QStringLiteral("省医学科学院"));
    list()->selectRow(1);
    QCOMPARE(m_window->currentPersonId(), QStringLiteral("M2"));
    clickUnit(QStringLiteral("省医学科学院"), Qt::RightButton);
    child<QMenu>("mnuDeptInfo")->hide();
    // Captures nothing. A failing QVERIFY here returns from the lambda, so the later checks still
    // catch a dialog that never appeared.
    QTimer::singleShot(0, m_window, [] {
        QWidget *dialog = QApplication::activeModalWidget();
        QVERIFY(dialog);
        dialog->findChild<QPushButton *>(QStringLiteral("cmdOk"))->click();  // 编辑
        dialog->findChild<QLineEdit *>(QStringLiteral("txtB0101"))->setText(QStringLiteral("省医学科学院（新）"));
        dialog->findChild<QPushButton *>(QStringLiteral("cmdOk"))->click();  // 保存
    });
    action("mnuBrowseDeptInfo")->trigger();
    // Column 4 shows each person's unit name, which must follow the rename without a new click on
    // the tree.
    QCOMPARE(list()->rowText(0, 4), QStringLiteral("省医学科学院（新）"));
    QCOMPARE(list()->rowText(1, 4), QStringLiteral("省医学科学院（新）"));
    QCOMPARE(m_main->statusText(1), QStringLiteral("推选单位:省医学科学院（新）  地址:医学路2号  电话:010-2  联系人:陈医生"));
    QCOMPARE(child<QComboBox>("cmbUnit")->currentText(), QStringLiteral("省医学科学院（新）"));
    QCOMPARE(m_window->currentPersonId(), QStringLiteral("M2"));
    QCOMPARE(list()->currentRow(), 1);
}

// Person deletion and unit deletion ask for confirmation first; add and modify fail straight away.
void TestPersonWindow::readOnlyDatabaseRefusals_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<int>("answers");  // questions answered 是 before the failure
    QTest::newRow("delete person") << "Delete" << "不能删除人员“李娜”。" << 1;
    QTest::newRow("add person") << "AddNew" << "不能增加人员。" << 0;
    QTest::newRow("modify person") << "ModEdit" << "不能修改人员“李娜”。" << 0;
    QTest::newRow("delete unit") << "mnuDeleteDept" << "不能删除单位“省医学科学院”。" << 1;
}

// A database the clerk may not write: each command tells in Chinese what failed and why, names the
// log that holds SQLite's text, and changes nothing, the photo of a person included.
void TestPersonWindow::readOnlyDatabaseRefusals()
{
    QFETCH(QString, command);
    QFETCH(QString, sentence);
    QFETCH(int, answers);
    // The photo is written before writes are refused, so its survival shows that a failed deletion
    // leaves files alone.
    const QString photo = QDir(gstrPhotoPath).filePath(QStringLiteral("P2.jpg"));
    writeFile(photo, "photo");
    // A01 and B01 rows sorted by key, compared before and after the refused command.
    const auto state = [] {
        return queryRows(QStringLiteral("select A00,A0101,A0104,A01B00 from A01 order by A00")) +
               queryRows(QStringLiteral("select DmCod,DmCpt from B01 order by DmCod"));
    };
    const QStringList before = state();
    // The snapshot must come first: every later write fails, and the failure box must carry the
    // sentence and SQLite's own readonly text.
    RefuseDatabaseWrites();
    // Unit deletion acts on the current unit, which the right click sets.
    if (command == QLatin1String("mnuDeleteDept")) {
        clickUnit(QStringLiteral("省医学科学院"), Qt::RightButton);
        child<QMenu>("mnuDeptInfo")->hide();
    }
    for (int i = 0; i < answers; ++i)
        m_messages->expect(MsgResult::Yes);
    m_messages->expect(MsgResult::Ok);
    action(command.toLatin1().constData())->trigger();
    // The confirmations answered Yes plus the one failure box.
    QCOMPARE(m_messages->shown.size(), answers + 1);
    const QString problem =
        FailureBoxProblem(m_messages->lastText(), sentence, QStringLiteral("attempt to write a readonly database"));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY2(m_messages->lastText().contains(QStringLiteral("数据库文件是只读的")), qPrintable(m_messages->lastText()));
    QCOMPARE(m_messages->shown.last().icon, MsgIcon::Critical);
    QCOMPARE(state(), before);
    QVERIFY(QFile::exists(photo));
    QVERIFY(unitNode(tree(), QStringLiteral("省医学科学院")));
}

void TestPersonWindow::splitterStopsAtTheLeft()
{
    auto *bar = child<QFrame>("pictbar");
    // The left stop of the splitter bar in pixels; the bar starts at or right of it.
    const int stop = TwipsToPixelsX(3015);
    QVERIFY(bar->x() >= stop);
    // The move is sent to the bar in its own coordinates with the left button held, as during a
    // drag.
    const auto drag = [bar](int dx) {
        QMouseEvent move(QEvent::MouseMove, QPointF(dx, 5), bar->mapToGlobal(QPointF(dx, 5)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
    };
    // Forty moves of 7 pixels would carry the bar 280 pixels left. Ending less than 7 pixels past
    // the stop means the move that crossed it was applied and no later one.
    for (int i = 0; i < 40; ++i)
        drag(-7);
    const int stopped = bar->x();
    QVERIFY(stopped < stop && stopped >= stop - 7);
    auto *lstv = list();
    QCOMPARE(lstv->x(), bar->x() + bar->width());
    // Moving right works again from the stopped place; the tree's right edge and the list's left
    // edge follow the bar.
    drag(20);  // to the right it moves again
    QCOMPARE(bar->x(), stopped + 20);
    QCOMPARE(tree()->x() + tree()->width(), bar->x());
}

void TestPersonWindow::missingUnitLevelsEndTheProgram()
{
    // A window of its own: the one the main window made would really end this test program.
    frmPersonWh window;
    // With no level rows for B01, GetCodeLevels returns an empty list, shows a critical box and
    // asks once for the program to end.
    gcnnDatabase.execute(QStringLiteral("delete from s_CodeLevDefine where dmgrp = 'B01'"));
    QSignalSpy ending(&window, &frmPersonWh::programEndRequested);
    m_messages->expect(MsgResult::Ok);
    QVERIFY(window.GetCodeLevels(QStringLiteral("B01")).isEmpty());
    QCOMPARE(m_messages->lastText(), QStringLiteral("读取表 s_CodeLevelDefine 时出错，数据库中不存在代码类 B01"));
    QCOMPARE(m_messages->shown.last().icon, MsgIcon::Critical);
    QCOMPARE(ending.count(), 1);
}

// QTEST_MAIN makes the application object. The moc include is needed because the Q_OBJECT class
// lives in this .cpp file.
QTEST_MAIN(TestPersonWindow)
#include "tst_frmPersonWh.moc"
