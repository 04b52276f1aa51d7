// The own-unit settings window driven by object names: first setting of the own unit through the
// code picker, validation order, the save that replaces the row, key filters and abandoning.
#include "TestSupport.h"

#include "app/FrmMain.h"
#include "app/MainModule.h"
#include "data/Database.h"
#include "units/fmGrpCod.h"
#include "units/frmUserUnitSet.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

namespace {

const char kOwnUnit[] = "001000000000000";

void seedOwnUnit(Connection &db)
{
    db.execute(QStringLiteral(
        "insert into B01 (DmCod,DmLevCod,DmCpt,B00,B0101,B01002,B01004,B01018,B01007A,B0157,B0117,B01020) values "
        "('001000000000000','001','省科学技术厅','old-b00','省科学技术厅','解放路100号','100001','王立新','010-1','03',"
        "'11','备注')"));
}

QVariant unitValue(const QString &column)
{
    Recordset rs = gcnnDatabase.openRecordset(
        QStringLiteral("select %1 from B01 where DmCod = '%2'").arg(column, QLatin1String(kOwnUnit)));
    return rs.eof() ? QVariant(QStringLiteral("<no row>")) : rs.value(0);
}

// Runs the window modally; `drive` acts inside its event loop. Returns whether it was still open.
bool runWindow(frmUserUnitSet &window, const std::function<void()> &drive)
{
    bool open = false;
    QTimer::singleShot(0, &window, [&] {
        QVERIFY(QTest::qWaitForWindowActive(&window));
        drive();
        open = window.isVisible();
        if (open)
            window.done(QDialog::Rejected);
    });
    window.exec();
    return open;
}

// Double-clicks a coded box; `choose` acts in the code picker that opens.
void pickCode(QLineEdit *box, const std::function<void(fmGrpCod *)> &choose)
{
    QTimer::singleShot(0, box, [choose] { choose(qobject_cast<fmGrpCod *>(QApplication::activeModalWidget())); });
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), box->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &dbl);
}

void chooseInTree(fmGrpCod *picker, const QString &caption)
{
    auto *tree = picker->findChild<QTreeWidget *>(QStringLiteral("tvGrpCod"));
    tree->setCurrentItem(tree->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive).value(0));
    picker->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
}

} // namespace

class TestUserUnitSet : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void firstSettingCreatesOwnUnit();
    void viewModeAndReturn();
    void validationOrder_data();
    void validationOrder();
    void saveReplacesWholeRow();
    void failedSaveKeepsOldRow_data();
    void failedSaveKeepsOldRow();
    void pickerClearAndCancel();
    void keyFilters();
    void abandonOnNewInstallation();

private:
    std::unique_ptr<ProgramFolderFixture> m_folder;
    std::unique_ptr<MessageRecorder> m_messages;
    std::unique_ptr<FrmMain> m_main;
    std::unique_ptr<frmUserUnitSet> m_window;

    void openWindow(const QString &deptId)
    {
        m_window = std::make_unique<frmUserUnitSet>();
        m_window->DeptID = deptId;
        m_window->loadWindow();
        QVERIFY(!m_window->Occurerror);
    }
    QLineEdit *box(const char *column) { return m_window->findChild<QLineEdit *>(QStringLiteral("txt") + QLatin1String(column)); }
    QPushButton *button(const char *name) { return m_window->findChild<QPushButton *>(QLatin1String(name)); }
};

void TestUserUnitSet::init()
{
    m_folder = std::make_unique<ProgramFolderFixture>();
    m_folder->openDatabase();
    m_messages = std::make_unique<MessageRecorder>();
    m_main = std::make_unique<FrmMain>();
    gfrmMain = m_main.get();
    gintEdition = 1;
    gstrUnitCode.clear();
    gstrUnitName.clear();
}

void TestUserUnitSet::cleanup()
{
    m_window.reset();
    m_main.reset();
    gfrmMain = nullptr;
    QVERIFY(m_messages->verifyAndReset());
    m_messages.reset();
    m_folder.reset();
}

void TestUserUnitSet::firstSettingCreatesOwnUnit()
{
    openWindow(QString());
    const bool open = runWindow(*m_window, [&] {
        QVERIFY(m_window->isEditing());
        QCOMPARE(button("cmdOk")->text(), QStringLiteral("保存(&S)"));
        QCOMPARE(button("cmdExit")->text(), QStringLiteral("放弃(&C)"));
        box("B0101")->setText(QStringLiteral("O'Brien 研究所 "));
        box("B01002")->setText(QStringLiteral("解放路1号"));
        box("B01004")->setText(QStringLiteral("100001"));
        box("B01018")->setText(QStringLiteral("王立新"));
        box("B01007A")->setText(QStringLiteral("010-1"));
        box("B01007C")->setText(QStringLiteral("010-3"));
        pickCode(box("B0157"), [](fmGrpCod *picker) { chooseInTree(picker, QStringLiteral("政府系统")); });
        QCOMPARE(box("B0157")->text(), QStringLiteral("政府系统"));
        button("cmdOk")->click();
    });
    QVERIFY(!open);
    QCOMPARE(unitValue(QStringLiteral("DmLevCod")).toString(), QStringLiteral("001"));
    QCOMPARE(unitValue(QStringLiteral("DmCpt")).toString(), QStringLiteral("O'Brien 研究所 "));  // as typed
    QCOMPARE(unitValue(QStringLiteral("B0101")).toString(), QStringLiteral("O'Brien 研究所"));
    QCOMPARE(unitValue(QStringLiteral("B01001")).toString(), QStringLiteral("A01000"));
    QCOMPARE(unitValue(QStringLiteral("B0157")).toString(), QStringLiteral("03"));
    QCOMPARE(unitValue(QStringLiteral("B00")).toString().size(), 36);
    QCOMPARE(gstrUnitCode, QLatin1String(kOwnUnit));
    QCOMPARE(gstrUnitName, QStringLiteral("O'Brien 研究所"));
    // Only the third phone filled: the first and the third, joined by ",".
    QCOMPARE(m_main->statusText(1),
             QStringLiteral("单位:O'Brien 研究所  地址:解放路1号  电话:010-1,010-3  专家工作负责人:王立新"));
}

void TestUserUnitSet::viewModeAndReturn()
{
    seedOwnUnit(gcnnDatabase);
    gstrUnitCode = QLatin1String(kOwnUnit);
    gstrUnitName = QStringLiteral("省科学技术厅");
    openWindow(QLatin1String(kOwnUnit));
    const bool open = runWindow(*m_window, [&] {
        QVERIFY(!m_window->isEditing());
        // The buttons' mnemonics work; a button pressed by its key clicks a moment later.
        QTest::keyClick(m_window.get(), Qt::Key_E, Qt::AltModifier);
        QTRY_VERIFY(m_window->isEditing());
        QTest::keyClick(m_window.get(), Qt::Key_C, Qt::AltModifier);
        QTRY_VERIFY(!m_window->isEditing());
        QCOMPARE(button("cmdOk")->text(), QStringLiteral("编辑(&E)"));
        QCOMPARE(button("cmdExit")->text(), QStringLiteral("返回(&X)"));
        QVERIFY(!box("B0101")->isEnabled());
        QCOMPARE(box("B0157")->text(), QStringLiteral("政府系统"));
        QCOMPARE(box("B0127")->text(), QStringLiteral(" "));  // empty coded column: one blank
        QTest::keyClick(m_window.get(), Qt::Key_Escape);      // no way out but the buttons
        QVERIFY(m_window->isVisible());
        button("cmdExit")->click();
    });
    QVERIFY(!open);
    QCOMPARE(unitValue(QStringLiteral("B00")).toString(), QStringLiteral("old-b00"));
}

void TestUserUnitSet::validationOrder_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    QTest::newRow("unit category") << "B0157" << "" << "单位归口不能为空！";
    QTest::newRow("name") << "B0101" << "  " << "单位名称不能为空！";
    QTest::newRow("post code") << "B01004" << "" << "邮政编码不能为空！";
    QTest::newRow("post code of five digits") << "B01004" << "12345" << "邮政编码必须为六位数字编码！";
    QTest::newRow("address") << "B01002" << "" << "单位地址不能为空！";
    QTest::newRow("head of expert work") << "B01018" << "" << "专家工作负责人不能为空！";
    QTest::newRow("phone") << "B01007A" << "" << "联系电话不能为空！";
}

void TestUserUnitSet::validationOrder()
{
    QFETCH(QString, column);
    QFETCH(QString, value);
    QFETCH(QString, message);
    seedOwnUnit(gcnnDatabase);
    gstrUnitCode = QLatin1String(kOwnUnit);
    gstrUnitName = QStringLiteral("省科学技术厅");
    openWindow(QLatin1String(kOwnUnit));
    m_messages->expect(MsgResult::Ok);
    const bool open = runWindow(*m_window, [&] {
        button("cmdOk")->click();  // 编辑
        QLineEdit *target = m_window->findChild<QLineEdit *>(QStringLiteral("txt") + column);
        target->setText(value);
        if (column == QLatin1String("B0101"))
            box("B01002")->clear();  // a later rule does not speak first
        button("cmdOk")->click();
        QCOMPARE(QApplication::focusWidget(), target);
    });
    QVERIFY(open);
    QCOMPARE(m_messages->texts(), QStringList{message});
    QCOMPARE(m_messages->shown.first().title, QStringLiteral("系统初始化"));
    QCOMPARE(unitValue(QStringLiteral("B00")).toString(), QStringLiteral("old-b00"));  // nothing written
}

void TestUserUnitSet::saveReplacesWholeRow()
{
    seedOwnUnit(gcnnDatabase);
    gstrUnitCode = QLatin1String(kOwnUnit);
    gstrUnitName = QStringLiteral("省科学技术厅");
    QStringList b00s;
    for (int i = 0; i < 2; ++i) {
        openWindow(QLatin1String(kOwnUnit));
        runWindow(*m_window, [&] {
            button("cmdOk")->click();
            button("cmdOk")->click();
        });
        b00s << unitValue(QStringLiteral("B00")).toString();
    }
    QVERIFY(b00s[0] != QLatin1String("old-b00") && b00s[0] != b00s[1]);
    QVERIFY(unitValue(QStringLiteral("B01020")).isNull());               // not carried over
    QCOMPARE(unitValue(QStringLiteral("B0127")).toString(), QStringLiteral(" "));  // loaded blank, kept
    QCOMPARE(unitValue(QStringLiteral("B0157")).toString(), QStringLiteral("03"));
}

void TestUserUnitSet::failedSaveKeepsOldRow_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("detail");  // what SQLite says: for the log, not for the clerk
    QTest::newRow("insert refused") << false << "B01 refused the row";
    QTest::newRow("read-only database") << true << "attempt to write a readonly database";
}

void TestUserUnitSet::failedSaveKeepsOldRow()
{
    QFETCH(bool, readOnly);
    QFETCH(QString, detail);
    seedOwnUnit(gcnnDatabase);
    gstrUnitCode = QLatin1String(kOwnUnit);
    gstrUnitName = QStringLiteral("省科学技术厅");
    gcnnDatabase.execute(
        QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON B01 BEGIN SELECT RAISE(ABORT, 'B01 refused the row'); END"));
    if (readOnly)
        RefuseDatabaseWrites();
    openWindow(QLatin1String(kOwnUnit));
    m_messages->expect(MsgResult::Ok);
    const bool open = runWindow(*m_window, [&] {
        button("cmdOk")->click();
        button("cmdOk")->click();
        QVERIFY(m_window->isEditing());
    });
    QVERIFY(open);
    const QString problem =
        FailureBoxProblem(m_messages->lastText(), QStringLiteral("不能保存单位“省科学技术厅”的信息。"), detail);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(unitValue(QStringLiteral("B00")).toString(), QStringLiteral("old-b00"));
}

void TestUserUnitSet::pickerClearAndCancel()
{
    seedOwnUnit(gcnnDatabase);
    gstrUnitCode = QLatin1String(kOwnUnit);
    gstrUnitName = QStringLiteral("省科学技术厅");
    openWindow(QLatin1String(kOwnUnit));
    const QString before = QStringLiteral("北京市");
    runWindow(*m_window, [&] {
        QCOMPARE(box("B0117")->text(), before);
        pickCode(box("B0117"), [](fmGrpCod *) {});  // double click in view mode: nothing opens
        button("cmdOk")->click();
        pickCode(box("B0117"), [](fmGrpCod *picker) {
            picker->findChild<QPushButton *>(QStringLiteral("cmdCancel"))->click();
        });
        QCOMPARE(box("B0117")->text(), before);
        pickCode(box("B0117"), [](fmGrpCod *picker) {
            picker->findChild<QPushButton *>(QStringLiteral("cmdDel"))->click();
        });
        QCOMPARE(box("B0117")->text(), QString());
        button("cmdOk")->click();
    });
    QCOMPARE(unitValue(QStringLiteral("B0117")).toString(), QString());
}

void TestUserUnitSet::keyFilters()
{
    openWindow(QString());
    runWindow(*m_window, [&] {
        QTest::keyClicks(box("B01004"), QStringLiteral("12ab34"));
        QCOMPARE(box("B01004")->text(), QStringLiteral("1234"));
        QTest::keyClicks(box("B01007A"), QStringLiteral("010-6a.8 9"));
        QCOMPARE(box("B01007A")->text(), QStringLiteral("010-6.8 9"));
        QTest::keyClicks(box("B01007B"), QStringLiteral("ext 1"));  // the other boxes take any key
        QCOMPARE(box("B01007B")->text(), QStringLiteral("ext 1"));
        box("B01018")->setFocus();
        QTest::keyClick(box("B01018"), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), button("cmdOk"));
        m_messages->expect(MsgResult::Yes);
        button("cmdExit")->click();  // leave: the next test starts afresh
    });
}

void TestUserUnitSet::abandonOnNewInstallation()
{
    openWindow(QString());
    QSignalSpy ending(m_window.get(), &frmUserUnitSet::programEndRequested);
    m_messages->expect(MsgResult::No);
    bool open = runWindow(*m_window, [&] {
        box("B0101")->setText(QStringLiteral("未保存"));
        button("cmdExit")->click();
        QCOMPARE(box("B0101")->text(), QString());  // the changes are discarded
        QVERIFY(m_window->isEditing());
    });
    QVERIFY(open);
    QCOMPARE(ending.count(), 0);
    QCOMPARE(m_messages->lastText(), QStringLiteral("单位推选版必须设置本单位信息！否则，不能进入该系统。放弃进入吗？"));

    m_messages->expect(MsgResult::Yes);
    open = runWindow(*m_window, [&] { button("cmdExit")->click(); });
    QVERIFY(!open);
    QCOMPARE(ending.count(), 1);
}

QTEST_MAIN(TestUserUnitSet)
#include "tst_frmUserUnitSet.moc"
