// The main window: its menus, status bar, own-unit line, the open-child protocol, exit and placement.
#include "TestSupport.h"
#include "app/ChildWindow.h"
#include "app/FrmMain.h"
#include "app/MainModule.h"
#include "app/WidgetRoutines.h"
#include "data/Database.h"

#include <QAction>
#include <QApplication>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QDialog>

namespace {

// A child window that does no real loading: loadWindow only records that it ran and reports a
// failure when the probe was built with true, so runProtocol can be driven down both its success
// and its discard path.
class ProbeWindow : public ChildWindow {
public:
    explicit ProbeWindow(bool fail = false) : m_fail(fail) { setWindowTitle(QStringLiteral("probe")); }
    void loadWindow() override
    {
        loaded = true;
        // Occurerror is how the probe's load reports failure; openChildProtocol expects a probe
        // built with true to be thrown away and its menu item to stay enabled.
        Occurerror = m_fail;
    }
    bool loaded = false;

private:
    bool m_fail;
};

// The per-user settings store that the frame's placement is read from and written to; init clears
// it, so each test starts with no stored position.
QSettings placement()
{
    return QSettings(QSettings::UserScope, QStringLiteral("Welvarin"), QStringLiteral("WelvarinV1.0"));
}

// Object names of the menu's visible actions in menu order; named separators count as actions, and
// hidden items such as MnuUserUnitSet are left out.
QStringList visibleItems(QMenu *menu)
{
    QStringList names;
    for (QAction *a : menu->actions())
        if (a->isVisible())
            names << a->objectName();
    return names;
}

} // namespace

class TestFrmMain : public QObject {
    Q_OBJECT
    std::unique_ptr<ProgramFolderFixture> m_folder;

    // Replaces every B01 row with one own unit, code 001000000000000 at level 001; values must be
    // six SQL literals for DmCpt, B01002, B01007A, B01007B, B01007C and B01018, which the
    // ownUnitLine rows read as name, address, three telephones and person in charge.
    void setOwnUnit(const QString &values)
    {
        gcnnDatabase.execute(QStringLiteral("delete from B01"));
        gcnnDatabase.execute(QStringLiteral("insert into B01 (DmCod, DmLevCod, DmCpt, B01002, B01007A, B01007B, B01007C, B01018)"
                                            " values ('001000000000000', '001', %1)").arg(values));
    }

private slots:
    void initTestCase()
    {
        QApplication::setApplicationName(QStringLiteral("WelvarinV1.0"));
    }

    void init()
    {
        m_folder = std::make_unique<ProgramFolderFixture>();
        m_folder->openDatabase();
        // With no stored placement, loadWindow falls back to the frame's default position;
        // placementRoundTrip expects an x of 1000 twips and a width of 6500.
        placement().clear();
        // Edition 1 gives the 单位版 title and shows the unit commands; otherEditionsHideUnitCommands
        // switches to 2 and sets it back to 1.
        gintEdition = 1;
        setOwnUnit(QStringLiteral("'本单位', null, null, null, null, null"));
    }

    void cleanup() { m_folder.reset(); }

    void menusMatchTheirLayout()
    {
        // Only constructed, not loaded, so the menus are checked as they are built.
        FrmMain frame;
        auto *bar = frame.findChild<QMenuBar *>(QStringLiteral("mainMenuBar"));
        QStringList top;
        for (QAction *a : bar->actions())
            if (a->isVisible())
                top << a->text();
        QCOMPARE(top, (QStringList{"系统管理(&S)", "信息管理(&M)", "打印输出(&R)", "帮助(&O)"}));
        QCOMPARE(visibleItems(bar->findChild<QMenu *>(QStringLiteral("MnuSystem"))),
                 (QStringList{"MnuBrowseOption", "Line1", "MnuDataSend", "a", "MnuDataBackup", "MnuResume", "b", "MnuSystemExit"}));
        QCOMPARE(visibleItems(bar->findChild<QMenu *>(QStringLiteral("MnuInfoManage"))),
                 (QStringList{"MnuDataEdit", "MnuPersonOrder", "line2", "MnuUnitCodEdit", "line21", "MnuDataEmport", "MnuDataImport"}));
        QCOMPARE(frame.menuItem(QStringLiteral("MnuAbout"))->text(), QString::fromUtf8("关于Welvarin(&A)"));
        QCOMPARE(frame.menuItem(QStringLiteral("MnuUnitCodEdit"))->text(), QString::fromUtf8("归口单位关系调整"));
        QVERIFY(!frame.menuItem(QStringLiteral("MnuUserUnitSet"))->isVisible());
        QVERIFY(!frame.menuItem(QStringLiteral("MnuUserUnitSet1"))->isVisible());

        ChildWindow owner;
        // The person menu bar is a separate copy for owner: its separators are named and ordered
        // differently (a before Line1, Line2, Line3), and MnuUserUnitSet1 is missing altogether
        // rather than hidden.
        QMenuBar *copy = frame.createPersonMenuBar(&owner);
        QCOMPARE(visibleItems(copy->findChild<QMenu *>(QStringLiteral("MnuSystem"))),
                 (QStringList{"MnuBrowseOption", "a", "MnuDataSend", "Line1", "MnuDataBackup", "MnuResume", "b", "MnuSystemExit"}));
        QCOMPARE(visibleItems(copy->findChild<QMenu *>(QStringLiteral("MnuInfoManage"))),
                 (QStringList{"MnuDataEdit", "MnuPersonOrder", "Line2", "MnuUnitCodEdit", "Line3", "MnuDataEmport", "MnuDataImport"}));
        QVERIFY(copy->findChild<QAction *>(QStringLiteral("MnuUserUnitSet1")) == nullptr);
    }

    void loadWithoutOwnUnit()
    {
        // An empty B01 means there is no own unit, which makes loadWindow ask for one first.
        gcnnDatabase.execute(QStringLiteral("delete from B01"));
        MessageRecorder messages;
        FrmMain frame;
        QString modal;
        bool personWindowOpenFirst = true;
        // The zero-delay timer fires inside the modal loop that loadWindow starts. The lambda
        // records the dialog's name and whether any child window is already open, then rejects the
        // dialog so loadWindow can go on.
        QTimer::singleShot(0, this, [&] {
            // the own-unit settings open first, before the person window
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            modal = dialog ? dialog->objectName() : QString();
            personWindowOpenFirst = !frame.childWindows().isEmpty();
            if (dialog)
                dialog->done(QDialog::Rejected);
        });
        frame.loadWindow();
        QCOMPARE(modal, QStringLiteral("frmUserUnitSet"));
        QVERIFY(!personWindowOpenFirst);
        // After the own-unit dialog is rejected, exactly one child window is open.
        QCOMPARE(frame.childWindows().size(), 1);
        QCOMPARE(frame.windowTitle(), QString::fromUtf8("WelvarinV1.0（单位版）"));
        // Panel 1 holds the own-unit line; with no unit row it stays empty and gstrUnitCode is
        // empty too.
        QCOMPARE(frame.statusText(1), QString());
        QCOMPARE(gstrUnitCode, QString());
        QCOMPARE(gstrPhotoPath, m_folder->file(QStringLiteral("ExpertPhotos")));
        // Panel 3 shows today's date as yyyy-MM-dd.
        QCOMPARE(frame.statusText(3), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        QVERIFY(messages.verifyAndReset());
    }

    // In the telephones column, null shows as one blank and empty as nothing, while the second and
    // third join with a comma when not empty. For example, '111', null, '' gives "111, " and null,
    // '', '333' gives " ,333". A null address or person shows as one blank, and the unit name is
    // trimmed.
    void ownUnitLine_data()
    {
        QTest::addColumn<QString>("values");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one telephone") << "' 本单位 ', '地址', '111', '', '', '王'"
                                       << "单位:本单位  地址:地址  电话:111  专家工作负责人:王";
        QTest::newRow("three telephones") << "'本单位', null, '111', '222', '333', null"
                                          << "单位:本单位  地址:   电话:111,222,333  专家工作负责人: ";
        QTest::newRow("first and second") << "'本单位', '', '111', '222', '', '王'"
                                          << "单位:本单位  地址:   电话:111,222  专家工作负责人:王";
        QTest::newRow("null second leads to third") << "'本单位', 'x', '111', null, '', '王'"
                                                    << "单位:本单位  地址:x  电话:111,   专家工作负责人:王";
        QTest::newRow("first and third") << "'本单位', 'x', null, '', '333', '王'"
                                         << "单位:本单位  地址:x  电话: ,333  专家工作负责人:王";
    }

    void ownUnitLine()
    {
        QFETCH(QString, values);
        QFETCH(QString, expected);
        setOwnUnit(values);
        FrmMain frame;
        frame.loadWindow();
        QCOMPARE(frame.statusText(1), expected);
        // loadWindow also sets the global unit code and the trimmed name from the B01 row.
        QCOMPARE(gstrUnitCode, QStringLiteral("001000000000000"));
        QCOMPARE(gstrUnitName, QString::fromUtf8("本单位"));
    }

    void otherEditionsHideUnitCommands()
    {
        // Edition 2 gives the 个人版 title and hides the four unit commands checked below.
        gintEdition = 2;
        FrmMain frame;
        frame.loadWindow();
        QCOMPARE(frame.windowTitle(), QString::fromUtf8("WelvarinV1.0（个人版）"));
        for (const char *name : {"MnuDataImport", "MnuBrowseOption", "MnuUnitCodEdit", "MnuDataSend"})
            QVERIFY2(!frame.menuItem(QLatin1String(name))->isVisible(), name);
        gintEdition = 1;
    }

    void openChildProtocol()
    {
        FrmMain frame;
        frame.show();
        auto first = std::make_unique<ProbeWindow>();
        // The QPointer follows the probe after ownership moves into runProtocol, and becomes null
        // once the frame deletes the window.
        QPointer<ProbeWindow> a = first.get();
        frame.runProtocol(std::move(first), QStringLiteral("MnuPersonOrder"));
        QVERIFY(a && a->loaded && a->isVisible());
        // A successfully opened window disables the menu item that opened it, so the command
        // cannot open it twice.
        QVERIFY(!frame.menuItem(QStringLiteral("MnuPersonOrder"))->isEnabled());

        auto second = std::make_unique<ProbeWindow>();
        QPointer<ProbeWindow> b = second.get();
        // Opening a second window replaces the first: the first is deleted and its item enabled
        // again, the new item is disabled, and one child remains.
        frame.runProtocol(std::move(second), QStringLiteral("MnuUnitCodEdit"));
        QVERIFY(a.isNull());
        QVERIFY(frame.menuItem(QStringLiteral("MnuPersonOrder"))->isEnabled());
        QVERIFY(!frame.menuItem(QStringLiteral("MnuUnitCodEdit"))->isEnabled());
        QCOMPARE(frame.childWindows().size(), 1);

        // a window that cannot load is discarded, and its item stays enabled
        frame.runProtocol(std::make_unique<ProbeWindow>(true), QStringLiteral("MnuDataEmport"));
        // A failing load still closes the window it was meant to replace, so no child is left and
        // both items are enabled.
        QVERIFY(b.isNull());
        QVERIFY(frame.menuItem(QStringLiteral("MnuDataEmport"))->isEnabled());
        QVERIFY(frame.menuItem(QStringLiteral("MnuUnitCodEdit"))->isEnabled());
        QCOMPARE(frame.childWindows().size(), 0);
    }

    void personMenuReplacesTheFramesWhileActive()
    {
        class PersonProbe : public ProbeWindow {
        public:
            // Claiming the person menu makes the frame show this child's copy of the menu bar
            // while the child is active.
            bool usesPersonMenu() const override { return true; }
        };
        FrmMain frame;
        frame.show();
        auto child = std::make_unique<PersonProbe>();
        // The copy is built for the child before ownership passes to runProtocol, while
        // child.get() is still valid.
        QMenuBar *copy = frame.createPersonMenuBar(child.get());
        frame.runProtocol(std::move(child), QStringLiteral("MnuPersonOrder"));
        QVERIFY(copy->isVisible());
        QVERIFY(!frame.findChild<QMenuBar *>(QStringLiteral("mainMenuBar"))->isVisible());
        // Once no child window is left, the frame's own menu bar is shown again.
        frame.CloseChildWindows();
        QVERIFY(frame.findChild<QMenuBar *>(QStringLiteral("mainMenuBar"))->isVisible());
    }

    void exitAsksAndSavesPlacement()
    {
        MessageRecorder messages;
        FrmMain frame;
        frame.loadWindow();
        frame.show();
        // The exit question is answered No; the frame stays open and no placement is written.
        messages.expect(MsgResult::No);
        frame.runCommand(QStringLiteral("MnuSystemExit"));
        QCOMPARE(messages.shown.value(0).text, QString::fromUtf8("要退出系统吗？"));
        QCOMPARE(messages.shown.value(0).title, QString::fromUtf8("请确认"));
        QVERIFY(frame.isVisible());
        QVERIFY(!placement().contains(QStringLiteral("Settings/MainLeft")));

        // the person window's exit ends the program without storing the placement
        messages.expect(MsgResult::Yes);
        // The second argument runs exit as from the person window; even when answered Yes, nothing
        // is stored.
        frame.runCommand(QStringLiteral("MnuSystemExit"), true);
        QVERIFY(!placement().contains(QStringLiteral("Settings/MainLeft")));
        QVERIFY(messages.verifyAndReset());
    }

    // A placement stored for a screen no longer there puts the frame back on this one.
    void offScreenPlacementIsBroughtBack()
    {
        QSettings s = placement();
        // Coordinates far outside any screen, stored as strings.
        s.setValue(QStringLiteral("Settings/MainLeft"), QStringLiteral("900000"));
        s.setValue(QStringLiteral("Settings/MainTop"), QStringLiteral("-500000"));
        s.sync();
        MessageRecorder messages;
        FrmMain frame;
        frame.loadWindow();
        const QRect area = AvailableScreenArea(&frame);
        QVERIFY2(area.contains(frame.geometry().topLeft()), qPrintable(QStringLiteral("%1,%2").arg(frame.x()).arg(frame.y())));
        // Only left and top were stored, so the width stays at the default of 6500 twips.
        QCOMPARE(frame.geometry().width(), TwipsToPixelsX(6500));
        QVERIFY(messages.verifyAndReset());
    }

    void placementRoundTrip()
    {
        {
            MessageRecorder messages;
            FrmMain frame;
            frame.loadWindow();
            QCOMPARE(frame.geometry().width(), TwipsToPixelsX(6500));
            QCOMPARE(frame.geometry().x(), TwipsToPixelsX(1000));
            frame.show();
            frame.setGeometry(TwipsToPixelsX(2000), TwipsToPixelsY(1500), TwipsToPixelsX(15000), TwipsToPixelsY(11000));
            messages.expect(MsgResult::Yes);
            frame.runCommand(QStringLiteral("MnuSystemExit"));
            QVERIFY(messages.verifyAndReset());
        }
        QSettings s = placement();
        // The width is stored in twips; the tolerance of 30 allows for rounding in the
        // twips-to-pixels conversion and back.
        QVERIFY(qAbs(s.value(QStringLiteral("Settings/MainWidth")).toString().toInt() - 15000) < 30);
        FrmMain again;
        again.loadWindow();
        QCOMPARE(again.geometry().width(), TwipsToPixelsX(s.value(QStringLiteral("Settings/MainWidth")).toInt()));
    }
};

QTEST_MAIN(TestFrmMain)
#include "tst_frmmain.moc"
