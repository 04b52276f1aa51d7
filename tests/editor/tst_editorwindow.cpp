// The person editor on a real display with a window manager, used by mouse and keyboard: opened from
// the person window it is ready for the name, the list of pages shows every page at once and takes
// clicks, Ctrl+PgDn/PgUp move between pages, and saving by a click on 保存 says so and leaves the
// focus where the clerk was typing.
#include "TestSupport.h"

#include "app/FrmMain.h"
#include "app/MainModule.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "editor/FrmPersonEditor.h"
#include "editor/PersonData.h"
#include "editor/RecordForm.h"
#include "editor/SetGrid.h"
#include "persons/ReportList.h"
#include "persons/frmPersonWh.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

class TestEditorWindow : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_folder = std::make_unique<ProgramFolderFixture>();
        m_folder->openDatabase();
        m_messages = std::make_unique<MessageRecorder>();
        m_editor = std::make_unique<FrmPersonEditor>(gcnnDatabase, 0, QStringLiteral("00000000-0000-0000-0000-000000000001"),
                                                     m_folder->file(QStringLiteral("ExpertPhotos")));
        QVERIFY(m_editor->load());
        m_editor->show();
        QVERIFY(QTest::qWaitForWindowActive(m_editor.get()));
    }
    void cleanup()
    {
        m_editor.reset();
        QVERIFY(m_messages->verifyAndReset());
        m_messages.reset();
        m_folder.reset();
    }

    // 增 加 by its key in the person window opens the editor with the focus in 姓名: the name typed at
    // once lands there and is saved. 修 改 starts there too.
    void addAndModifyStartInTheName()
    {
        m_editor.reset();
        const PersonWindowFixture program(*m_folder, QStringLiteral("省科学技术厅"));
        QVERIFY(QTest::qWaitForWindowActive(&program.main()));
        frmPersonWh *window = program.window();
        QVERIFY(window);
        QTRY_VERIFY(QApplication::focusWidget() && window->isAncestorOf(QApplication::focusWidget()));

        QString focusedOnAdd;
        whenModalWindowIsActive([&](QWidget *editor) {
            focusedOnAdd = QApplication::focusWidget()->objectName();
            typeTextAsKeys(QApplication::focusWidget(), QStringLiteral("李四"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QVERIFY(!editor->isVisible());
        });
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);
        QCOMPARE(focusedOnAdd, QStringLiteral("txtA0101"));
        QCOMPARE(gcnnDatabase.openRecordset(QStringLiteral("select A0101 from A01")).value(0).toString(), QStringLiteral("李四"));
        auto *list = window->findChild<ReportListView *>(QStringLiteral("lstvPerson"));
        QCOMPARE(list->rowText(0, 1), QStringLiteral("李四"));

        QString focusedOnModify;
        whenModalWindowIsActive([&](QWidget *) {
            focusedOnModify = QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        });
        QTRY_VERIFY(QApplication::activeWindow() == &program.main());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::AltModifier);
        QCOMPARE(focusedOnModify, QStringLiteral("txtA0101"));
    }

    void everyPageIsInSightAndTakesAClick()
    {
        QListWidget *nav = m_editor->navigation();
        QCOMPARE(nav->count(), 3 + int(InformationSets().size()));
        const QRect room = nav->viewport()->rect();
        for (int i = 0; i < nav->count(); ++i) {
            const QRect rect = nav->visualItemRect(nav->item(i));
            QVERIFY2(room.contains(rect), qPrintable(nav->item(i)->text()));  // no scrolling needed
            QVERIFY2(nav->fontMetrics().horizontalAdvance(nav->item(i)->text() + QStringLiteral("（99）")) < room.width(),
                     qPrintable(nav->item(i)->text()));
        }
        SetGrid *honours = m_editor->setGrid(QStringLiteral("A91"));
        QTest::mouseClick(nav->viewport(), Qt::LeftButton, Qt::NoModifier,
                          nav->visualItemRect(nav->item(m_editor->pages()->indexOf(honours))).center());
        QCOMPARE(m_editor->pages()->currentWidget(), honours);
        QVERIFY(honours->isVisible());
    }

    void ctrlPageKeysMoveBetweenPages()
    {
        QWidget *name = m_editor->basicForm()->field(QStringLiteral("A0101"));
        name->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(m_editor->pages()->currentIndex(), 1);
        QVERIFY(m_editor->contactForm()->isAncestorOf(QApplication::focusWidget()));  // ready for typing
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ControlModifier);
        SetGrid *first = m_editor->setGrid(InformationSets().first()->name);
        QCOMPARE(m_editor->pages()->currentWidget(), first);
        QCOMPARE(QApplication::focusWidget(), first->grid());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
        QCOMPARE(m_editor->pages()->currentIndex(), 2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(m_editor->pages()->currentIndex(), 3);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(m_editor->pages()->currentIndex(), 2);
        // From the first page back to the last.
        m_editor->pages()->setCurrentIndex(0);
        name->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
        QCOMPARE(m_editor->pages()->currentIndex(), m_editor->pages()->count() - 1);
        QCOMPARE(m_editor->navigation()->currentRow(), m_editor->pages()->count() - 1);
    }

    void clickOnSaveSaysSoAndKeepsTheFocus()
    {
        auto *name = static_cast<QLineEdit *>(m_editor->basicForm()->field(QStringLiteral("A0101")));
        name->setFocus();
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Wang"));
        auto *save = m_editor->findChild<QPushButton *>(QStringLiteral("cmdSave"));
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(gcnnDatabase.openRecordset(QStringLiteral("select A0101 from A01")).value(0).toString(), QStringLiteral("Wang"));
        QVERIFY(m_editor->statusNote()->isVisible());
        QVERIFY(m_editor->statusNote()->text().startsWith(QStringLiteral("已于 ")));
        QCOMPARE(QApplication::focusWidget(), name);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("er"));  // goes on typing where it was
        QCOMPARE(name->text(), QStringLiteral("Wanger"));
        QCOMPARE(m_editor->statusNote()->text(), QString());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        QVERIFY(!m_editor->statusNote()->text().isEmpty());
        QCOMPARE(QApplication::focusWidget(), name);
    }

    // Text copied from a word processor carries vertical tabs (manual line breaks) and form feeds (page
    // breaks): pasted, they become line breaks in long texts and spaces in one-line fields.
    void pastedBreaksBecomeLineBreaks()
    {
        m_editor->basicForm()->setValue(QStringLiteral("A0101"), QStringLiteral("许文"));
        bool pasted = false;
        QTimer::singleShot(0, m_editor.get(), [&] {
            auto *row = qobject_cast<FrmSetRow *>(QApplication::activeModalWidget());
            QVERIFY(row);
            const auto closeRow = qScopeGuard([row] {
                if (row->isVisible())
                    row->reject();  // a failed step must not leave the form waiting
            });
            QWidget *memo = row->form()->field(QStringLiteral("A1701"));
            memo->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), memo);  // once the window manager has activated the form
            QGuiApplication::clipboard()->setText(QStringLiteral("第一段\v第二行\f第二页"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
            pasted = row->form()->value(QStringLiteral("A1701")).toString() == QStringLiteral("第一段\n第二行\n第二页");
            QTest::mouseClick(row->findChild<QPushButton *>(QStringLiteral("cmdOk")), Qt::LeftButton);
        });
        QTest::mouseClick(m_editor->setGrid(QStringLiteral("A17"))->findChild<QPushButton *>(QStringLiteral("cmdAdd")),
                          Qt::LeftButton);
        QVERIFY(pasted);
        auto *unitAddress = static_cast<QLineEdit *>(m_editor->contactForm()->field(QStringLiteral("A3701")));
        ShowAndFocus(unitAddress);
        QTRY_COMPARE(QApplication::focusWidget(), unitAddress);
        QGuiApplication::clipboard()->setText(QStringLiteral("某路\v1 号"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(unitAddress->text(), QStringLiteral("某路 1 号"));
        QVERIFY(m_editor->save());
        const auto stored = [](const char *sql) { return gcnnDatabase.openRecordset(QLatin1String(sql)).value(0).toString(); };
        QCOMPARE(stored("select A1701 from A17"), QStringLiteral("第一段\n第二行\n第二页"));
        QCOMPARE(stored("select A3701 from A37"), QStringLiteral("某路 1 号"));
    }

    // A year kept as text takes four digits or nothing: typed letters are refused when the row is
    // confirmed, named in the message, with the focus back in the field.
    void yearTakesFourDigits()
    {
        QString refused;
        QWidget *focusAfter = nullptr;
        QWidget *yearField = nullptr;
        QTimer::singleShot(0, m_editor.get(), [&] {
            auto *row = qobject_cast<FrmSetRow *>(QApplication::activeModalWidget());
            QVERIFY(row);
            const auto closeRow = qScopeGuard([row] {
                if (row->isVisible())
                    row->reject();
            });
            yearField = row->form()->field(QStringLiteral("A2407"));
            yearField->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), yearField);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("20a1"));
            row->form()->field(QStringLiteral("A2411"))->setFocus();
            m_messages->expect(MsgResult::Ok);
            QTest::mouseClick(row->findChild<QPushButton *>(QStringLiteral("cmdOk")), Qt::LeftButton);
            QVERIFY(row->isVisible());
            refused = m_messages->lastText();
            focusAfter = QApplication::focusWidget();
            static_cast<QLineEdit *>(yearField)->clear();
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2021"));
            QTest::mouseClick(row->findChild<QPushButton *>(QStringLiteral("cmdOk")), Qt::LeftButton);
        });
        QTest::mouseClick(m_editor->setGrid(QStringLiteral("A24"))->findChild<QPushButton *>(QStringLiteral("cmdAdd")),
                          Qt::LeftButton);
        QCOMPARE(refused, QStringLiteral("“授予年度”应为 4 位数字的年份，例如 2021。"));
        QCOMPARE(focusAfter, yearField);
        QCOMPARE(m_editor->setGrid(QStringLiteral("A24"))->rows().size(), 1);
        QCOMPARE(m_editor->setGrid(QStringLiteral("A24"))->rows().first().value(QStringLiteral("A2407")).toString(),
                 QStringLiteral("2021"));
    }

private:
    std::unique_ptr<ProgramFolderFixture> m_folder;
    std::unique_ptr<MessageRecorder> m_messages;
    std::unique_ptr<FrmPersonEditor> m_editor;
};

QTEST_MAIN(TestEditorWindow)
#include "tst_editorwindow.moc"
