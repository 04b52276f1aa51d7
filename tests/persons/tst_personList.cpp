// The person list as a clerk uses it on a desktop (a real X display with a window manager): sorting
// by a click on a column header, Enter and Delete on a row with the real message box, and the unit
// of a person added while a unit is chosen in the tree.
#include "TestSupport.h"

#include "app/DialogHandlers.h"
#include "app/FrmMain.h"
#include "app/MainModule.h"
#include "data/Database.h"
#include "editor/PersonEditor.h"
#include "persons/ReportList.h"
#include "persons/frmPersonWh.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

namespace {

const char kOwnUnit[] = "001000000000000";
const char kInstitute[] = "001001000000000";

struct EditorRun {
    int mode;
    QString id;
    QString unit;  // the unit a new person starts with
};

// Records each run; a new person is saved with 工作单位 left empty.
class RecordingEditor : public PersonEditor {
public:
    explicit RecordingEditor(QList<EditorRun> &runs) : m_runs(runs) {}
    int run() override
    {
        m_runs << EditorRun{m_editMode, m_personId, m_unitCode};
        if (m_editMode == 0)
            m_connection->execute(
                QStringLiteral("insert into A01 (A00,A0101,A01098) values ('%1','新专家',99)").arg(m_personId));
        return 1;
    }

private:
    QList<EditorRun> &m_runs;
};

QStringList listNames(const ReportListView *list)
{
    QStringList names;
    for (int row = 0; row < list->rowCount(); ++row)
        names << list->rowText(row, 1);
    return names;
}

QString unitOf(const QString &id)
{
    Recordset rs = gcnnDatabase.openRecordset(QStringLiteral("select A01B00 from A01 where A00 = '%1'").arg(id));
    return rs.eof() ? QString() : rs.value(0).toString();
}

} // namespace

class TestPersonList : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void headerClickSorts();
    void enterOpensAndDeleteAsksWithNoAsDefault();
    void newPersonJoinsTheChosenUnit();
    void personChooserDropDownListsTheNames();
    void programEditorShowsTheChosenUnit();
    void newOrderShowsWhenTheClerkReturns();

private:
    std::unique_ptr<ProgramFolderFixture> m_folder;
    std::unique_ptr<FrmMain> m_main;
    QList<EditorRun> m_runs;
    frmPersonWh *m_window = nullptr;

    ReportListView *list() { return m_window->findChild<ReportListView *>(QStringLiteral("lstvPerson")); }
    void clickHeader(int column);
    void clickButton(const char *key);
    void clickUnit(const QString &name);
    QMenu *openMenu(QMenuBar *bar, const char *menuName);
    void chooseWindowFromList(const QString &title);
};

void TestPersonList::init()
{
    m_folder = std::make_unique<ProgramFolderFixture>();
    m_folder->openAsInstallation(QLatin1String(kOwnUnit));
    gcnnDatabase.execute(QStringLiteral("insert into B01 (DmCod,DmLevCod,DmCpt) values ('%1','001','省科学技术厅'), "
                                        "('%2','001001','省农业科学院')")
                             .arg(QLatin1String(kOwnUnit), QLatin1String(kInstitute)));
    gcnnDatabase.execute(QStringLiteral("insert into A01 (A00,A0101,A01B00,A01098) values ('P1','张伟','%1',3), "
                                        "('P2','李娜','%1',1), ('P3','王强','%1',2), ('P4','陈静','%1',10)")
                             .arg(QLatin1String(kOwnUnit)));
    gblnShowUnitTree = true;
    gintListType = 1;
    gintOrderType = 2;
    gstrUnitName = QStringLiteral("省科学技术厅");
    m_runs.clear();
    setPersonEditorFactory([this] { return std::make_unique<RecordingEditor>(m_runs); });
    m_main = std::make_unique<FrmMain>();
    gfrmMain = m_main.get();
    m_main->resize(1200, 800);
    m_main->show();
    m_main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_main.get(), 10000));
    m_main->PersonDataEdit();
    m_window = qobject_cast<frmPersonWh *>(m_main->childWindows().value(0));
    QVERIFY(m_window);
    QTRY_COMPARE(QApplication::focusWidget(), list());
}

void TestPersonList::cleanup()
{
    m_main.reset();
    gfrmMain = nullptr;
    setPersonEditorFactory({});
    m_folder.reset();
}

void TestPersonList::clickHeader(int column)
{
    QHeaderView *header = list()->header();
    const QRect section(header->sectionViewportPosition(column), 0, header->sectionSize(column), header->height());
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, section.center());
}

void TestPersonList::clickButton(const char *key)
{
    auto *action = m_window->findChild<QAction *>(QLatin1String(key));
    QVERIFY(action);
    for (auto *bar : m_window->findChildren<QToolBar *>())
        if (QWidget *button = bar->widgetForAction(action))
            QTest::mouseClick(button, Qt::LeftButton);
}

void TestPersonList::clickUnit(const QString &name)
{
    auto *tree = m_window->findChild<QTreeWidget *>(QStringLiteral("TreeViewGkUnit"));
    const auto found = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    QVERIFY(!found.isEmpty());
    tree->scrollToItem(found.first());  // opens its superior units, as the clerk would
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(found.first()).center());
}

QMenu *TestPersonList::openMenu(QMenuBar *bar, const char *menuName)
{
    QAction *menuAction = nullptr;
    for (QAction *a : bar->actions())
        if (a->menu() && a->menu()->objectName() == QLatin1String(menuName))
            menuAction = a;
    if (!menuAction)
        return nullptr;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menuAction).center());
    if (!QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 5000))
        return nullptr;
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

// 帮助 in the person window's menu bar lists the open windows: click the one with the title.
void TestPersonList::chooseWindowFromList(const QString &title)
{
    auto *bar = m_main->findChild<QMenuBar *>(QStringLiteral("personMenuBar"));
    QVERIFY(bar && bar->isVisible());
    QMenu *help = openMenu(bar, "MnuHelpAbout");
    QVERIFY(help);
    QAction *entry = nullptr;
    for (QAction *a : help->actions())
        if (a->property("windowEntry").toBool() && a->text() == title)
            entry = a;
    QVERIFY(entry);
    QTest::mouseClick(help, Qt::LeftButton, {}, help->actionGeometry(entry).center());
}

void TestPersonList::headerClickSorts()
{
    const QStringList stored{"李娜", "王强", "张伟", "陈静"};  // by order number
    QCOMPARE(listNames(list()), stored);
    list()->selectRow(2);  // 张伟
    clickHeader(1);  // 姓名: in pinyin order
    QCOMPARE(listNames(list()), (QStringList{"陈静", "李娜", "王强", "张伟"}));
    QCOMPARE(m_window->currentPersonId(), QStringLiteral("P1"));  // the current person stays current
    QCOMPARE(list()->currentRow(), 3);
    clickHeader(1);  // again: the other way round
    QCOMPARE(listNames(list()), (QStringList{"张伟", "王强", "李娜", "陈静"}));
    QCOMPARE(list()->header()->sortIndicatorOrder(), Qt::DescendingOrder);

    // The person chooser follows the list, and a reload keeps the order the clerk chose.
    auto *chooser = m_window->findChild<QComboBox *>(QStringLiteral("cmbPerson"));
    QCOMPARE(chooser->itemText(0), QStringLiteral("张伟"));
    m_window->LoadPersonList(QString());
    QCOMPARE(listNames(list()), (QStringList{"张伟", "王强", "李娜", "陈静"}));

    // 序号 sorts by number (10 after 9), so a click there gives the stored order back.
    clickHeader(0);
    QCOMPARE(listNames(list()), stored);
    QCOMPARE(list()->rowText(3, 0), QStringLiteral("4"));

    // A first click on another column sorts it ascending too: the earliest birth date first.
    executeAll({QStringLiteral("update A01 set A0107 = '1965-03-08' where A00 = 'P2'"),
                QStringLiteral("update A01 set A0107 = '1949-02-03' where A00 = 'P3'"),
                QStringLiteral("update A01 set A0107 = '1958-11-20' where A00 = 'P1'"),
                QStringLiteral("update A01 set A0107 = '1971-06-01' where A00 = 'P4'")});
    m_window->LoadPersonList(QString());
    clickHeader(3);
    QCOMPARE(listNames(list()), (QStringList{"王强", "张伟", "李娜", "陈静"}));
    QCOMPARE(list()->header()->sortIndicatorOrder(), Qt::AscendingOrder);
}

void TestPersonList::enterOpensAndDeleteAsksWithNoAsDefault()
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(m_window->currentPersonId(), QStringLiteral("P3"));  // 王强
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(m_runs.size(), 1);
    QCOMPARE(m_runs.first().mode, 3);
    QCOMPARE(m_runs.first().id, QStringLiteral("P3"));
    QCOMPARE(m_window->currentPersonId(), QStringLiteral("P3"));

    // Delete asks with the real message box; Enter there answers 否.
    DialogMessageHandler realBoxes;
    MessageHandler *previous = setMessageHandler(&realBoxes);
    QString asked;
    QString defaultAnswer;
    const auto answerWith = [&](bool yes) {
        QTimer::singleShot(0, this, [&, yes] {
            QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QTRY_VERIFY(box->isActiveWindow());
            asked = box->text();
            defaultAnswer = box->defaultButton() ? box->defaultButton()->text() : QString();
            if (yes)
                QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
            else
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        });
    };
    answerWith(false);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    QCOMPARE(asked, QStringLiteral("删除当前人员“王强”吗？"));
    QCOMPARE(defaultAnswer, QStringLiteral("否(&N)"));
    QCOMPARE(list()->rowCount(), 4);
    QCOMPARE(m_window->currentPersonId(), QStringLiteral("P3"));  // 否 leaves the clerk where they were
    QCOMPARE(list()->currentRow(), 1);

    QTRY_COMPARE(QApplication::focusWidget(), list());
    answerWith(true);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    setMessageHandler(previous);
    QCOMPARE(listNames(list()), (QStringList{"李娜", "张伟", "陈静"}));
    QVERIFY(unitOf(QStringLiteral("P3")).isEmpty());
}

void TestPersonList::newPersonJoinsTheChosenUnit()
{
    clickUnit(QStringLiteral("省农业科学院"));
    QCOMPARE(m_window->currentUnitCode(), QLatin1String(kInstitute));
    QCOMPARE(list()->rowCount(), 0);
    clickButton("AddNew");
    QCOMPARE(m_runs.size(), 1);
    QCOMPARE(m_runs.last().unit, QLatin1String(kInstitute));
    QCOMPARE(unitOf(m_runs.last().id), QLatin1String(kInstitute));
    QCOMPARE(listNames(list()), QStringList{"新专家"});  // in the list the clerk is looking at

    // With nothing but the root chosen, the own unit.
    clickUnit(QStringLiteral("推选单位列表"));
    clickButton("AddNew");
    QCOMPARE(m_runs.size(), 2);
    QCOMPARE(m_runs.last().unit, QLatin1String(kOwnUnit));
    QCOMPARE(unitOf(m_runs.last().id), QLatin1String(kOwnUnit));
}

void TestPersonList::personChooserDropDownListsTheNames()
{
    auto *chooser = m_window->findChild<QComboBox *>(QStringLiteral("cmbPerson"));
    QStyleOptionComboBox option;
    option.initFrom(chooser);
    option.editable = true;
    const QRect arrow =
        chooser->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, chooser);
    QTest::mouseClick(chooser, Qt::LeftButton, {}, arrow.center());
    QAbstractItemView *names = chooser->view();
    QTRY_VERIFY(names->isVisible());
    // Every name has its line: the drop-down is not a sliver.
    const QRect first = names->visualRect(names->model()->index(0, 1));
    QVERIFY(first.height() > 5);
    QVERIFY(names->height() >= 4 * first.height());
    QCOMPARE(names->model()->index(0, 1).data().toString(), QStringLiteral("李娜"));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(!names->isVisible());
    QCOMPARE(m_window->currentPersonId(), QStringLiteral("P3"));  // 王强, the second
    QCOMPARE(list()->currentRow(), 1);
}

// The clerk reorders the persons while the person window stays open behind; back in the person window
// the list shows the new order, with the same person current.
void TestPersonList::newOrderShowsWhenTheClerkReturns()
{
    MessageRecorder messages;
    list()->selectRow(1);  // 王强
    QCOMPARE(m_window->currentPersonId(), QStringLiteral("P3"));
    // 人员排序 from the person window's menu closes it; the clerk opens the person window again.
    auto *bar = m_main->findChild<QMenuBar *>(QStringLiteral("personMenuBar"));
    QTest::keyClick(bar->window(), Qt::Key_M, Qt::AltModifier);
    QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
    QTest::keyClick(qobject_cast<QMenu *>(QApplication::activePopupWidget()), Qt::Key_O);
    QTRY_VERIFY(m_main->findChild<QTableWidget *>(QStringLiteral("FlexGrdPerson")));
    QTRY_VERIFY(!m_main->findChild<frmPersonWh *>());
    m_main->PersonDataEdit();
    m_window = m_main->findChild<frmPersonWh *>();
    QVERIFY(m_window);
    QTRY_COMPARE(QApplication::focusWidget(), list());
    list()->selectRow(1);
    QCOMPARE(m_window->currentPersonId(), QStringLiteral("P3"));

    chooseWindowFromList(QStringLiteral("人员排序"));
    auto *grid = m_main->findChild<QTableWidget *>(QStringLiteral("FlexGrdPerson"));
    QTRY_VERIFY(grid->isVisible() && grid->window()->isActiveWindow());
    // 陈静, the last, moves to the top and the order is saved.
    grid->scrollToBottom();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(3, 1)).center());
    auto *up = m_main->findChild<QPushButton *>(QStringLiteral("cmdUp"));
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(up, Qt::LeftButton);
    messages.expect(MsgResult::Ok);
    QTest::mouseClick(m_main->findChild<QPushButton *>(QStringLiteral("cmdSave")), Qt::LeftButton);
    QCOMPARE(messages.lastText(), QStringLiteral("保存成功！"));

    QMdiSubWindow *personSub = qobject_cast<QMdiSubWindow *>(m_window->parentWidget());
    QVERIFY(personSub);
    // The ordering window fills the frame now: the clerk goes back with Ctrl+Tab.
    QVERIFY(personSub->isMaximized());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    QTRY_VERIFY(personSub->isVisible() && m_main->childWindows().size() == 2);
    QTRY_COMPARE(listNames(list()), (QStringList{"陈静", "李娜", "王强", "张伟"}));
    QCOMPARE(m_window->currentPersonId(), QStringLiteral("P3"));
    QCOMPARE(list()->currentRow(), 2);
}

void TestPersonList::programEditorShowsTheChosenUnit()
{
    setPersonEditorFactory({});  // the program's own editor
    clickUnit(QStringLiteral("省农业科学院"));
    QString shownUnit;
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(QApplication::activeModalWidget());
        QWidget *editor = QApplication::activeModalWidget();
        auto *unit = editor->findChild<QComboBox *>(QStringLiteral("cmbA01B00"));
        QVERIFY(unit);
        shownUnit = unit->currentData().toString();
        // Nothing typed: 关闭 closes without asking and adds nobody.
        QTest::mouseClick(editor->findChild<QPushButton *>(QStringLiteral("cmdCancel")), Qt::LeftButton);
    });
    clickButton("AddNew");
    QCOMPARE(shownUnit, QLatin1String(kInstitute));
    QCOMPARE(list()->rowCount(), 0);
}

QTEST_MAIN(TestPersonList)
#include "tst_personList.moc"
