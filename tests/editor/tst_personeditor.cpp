// The person editor driven offscreen through its object names, on a copy of the shipped database:
// saving a new person with rows in several sets, cancelling, the checks, the duplicate warning,
// a failing save, the order of set rows, the photo, the code picker and the keyboard.
#include "TestSupport.h"

#include "app/FrmMain.h"
#include "app/MainModule.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "editor/FrmPersonEditor.h"
#include "editor/PersonChecks.h"
#include "editor/PhotoPage.h"
#include "editor/PinyinInitials.h"
#include "editor/RecordForm.h"
#include "editor/SetGrid.h"
#include "persons/ReportList.h"
#include "persons/frmPersonWh.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QStackedWidget>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Each test gets a fresh program folder with an open database, a recorder that gives queued
// answers to message boxes, and a queue of file names for file dialogs; cleanup then has the
// recorder check the answers. The rule functions for identity numbers, typed dates, postcodes,
// e-mail, initials and date plausibility are tested on their own through data-driven slots. The
// window tests build an FrmPersonEditor through editor() and work it through its forms, set grids
// and named child widgets. A modal dialog is answered by a callback that onNextModal queues before
// the call that opens it, and such calls nest, as when a row form is opened from inside the
// editor's own loop. Results are read straight from the database with count() and scalar().
QString personId(int n)
{
    // Pads n with zeros to 12 digits after a fixed prefix, so personId(5) gives
    // "00000000-0000-0000-0000-000000000005" and each test has its own stable id.
    return QStringLiteral("00000000-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

// Reads the first column of the first row as an int. The queries here are all select count(*), so
// they always return one row.
int count(const QString &sql)
{
    // gcnnDatabase is the global connection that the fixture opened in init(). The tests and the
    // editor share it, so what the editor writes shows up here at once.
    return gcnnDatabase.openRecordset(sql).value(0).toInt();
}

// Unlike count(), this copes with no rows: it returns a null QVariant, so toString() gives an
// empty string and toDate() gives an invalid date.
QVariant scalar(const QString &sql)
{
    Recordset rs = gcnnDatabase.openRecordset(sql);
    return rs.eof() ? QVariant() : rs.value(0);
}

// Runs `drive` on the modal window the next call opens, from inside its event loop. A window the
// drive leaves open is hidden (which ends its loop) and noted, so that a test fails instead of hanging.
void onNextModal(const std::function<void(QWidget *)> &drive, bool *leftOpen = nullptr)
{
    // The zero-delay timer is queued at once. It only fires once the caller has gone on into the
    // call that runs a dialog's event loop (exec or a modal run), so this must be called before
    // that call, never after.
    QTimer::singleShot(0, qApp, [drive, leftOpen] {
        // This is whichever modal widget is active when the timer fires. With nested dialogs it is
        // the innermost one, which is why a drive can itself call addSetRow.
        QWidget *window = QApplication::activeModalWidget();
        // If the next call opened no dialog, the drive is skipped and only a warning is logged.
        // The test's own checks then have to show the failure.
        if (!window) {
            qWarning("no modal window opened");
            return;
        }
        // A QVERIFY or QCOMPARE inside the drive only returns from this lambda, not from the test
        // slot. The leftOpen flag and the checks after the dialog closes are what catch that case.
        drive(window);
        // A drive that ended its dialog properly, for example by clicking OK, leaves it hidden, so
        // this branch only runs when the drive stopped early.
        if (window->isVisible()) {
            if (leftOpen)
                *leftOpen = true;
            // Hiding a modal dialog ends its event loop, so the call that opened it returns and
            // the test goes on instead of blocking.
            window->hide();
        }
    });
}

// Looks up a descendant widget by object name. findChild searches all levels below the parent, not
// just direct children.
template <class T>
T *child(QWidget *parent, const QString &name)
{
    // When the name is not found this returns nullptr after the warning. Callers that dereference
    // the result straight away depend on the editor keeping these object names.
    T *found = parent->findChild<T *>(name);
    if (!found)
        qWarning("no child %s", qPrintable(name));
    return found;
}

// Clicks a named button. A missing button only logs a warning and clicks nothing.
void click(QWidget *parent, const QString &button)
{
    // QAbstractButton::click emits clicked at once, so if the button opens a modal dialog this
    // call blocks until that dialog closes.
    if (auto *b = child<QAbstractButton>(parent, button))
        b->click();
}

// Adds a row to a set grid through its row form.
void addSetRow(SetGrid *grid, const RowValues &values)
{
    // The drive is queued before the click below, because the click opens the FrmSetRow dialog and
    // only returns once it closes.
    onNextModal([values](QWidget *window) {
        auto *row = qobject_cast<FrmSetRow *>(window);
        // RowValues maps column names to values. Each entry goes through the row form's setValue,
        // the same way a user's input reaches the form.
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            row->form()->setValue(it.key(), it.value());
        // OK only closes the row form if the row passes its checks. If it does not, the form stays
        // open and onNextModal hides it.
        click(row, QStringLiteral("cmdOk"));
    });
    // Opening the row form from the grid's add button follows the user's path, so the grid adds
    // the row itself when OK is accepted.
    click(grid, QStringLiteral("cmdAdd"));
}

// The caption beside a field of a form.
QString fieldCaption(RecordForm *form, const char *column)
{
    // The form's field for a column may be the editor itself or a container that holds it, which
    // is why the loop below also accepts a buddy that is an ancestor of the field.
    QWidget *field = form->field(QLatin1String(column));
    // The first label whose buddy matches is used. If no label matches, the caption is an empty
    // string.
    for (QLabel *label : form->findChildren<QLabel *>())
        if (label->buddy() && (label->buddy() == field || label->buddy()->isAncestorOf(field)))
            return label->text();
    return QString();
}

} // namespace

// The private slots are run by QtTest in the order they are declared. init runs before each one
// and cleanup after each one, so no database state passes from one test to the next.
class TestPersonEditor : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void idCardNumbers_data();
    void idCardNumbers();
    void typedValues();
    void emailAddresses_data();
    void emailAddresses();
    void pinyinInitials_data();
    void pinyinInitials();

    void newPersonWithSetsIsSavedAndReadBack();
    void closingWithoutSavingCreatesNothing();
    void unsavedChangesQuestion();
    void checksNameTheFieldAndFocusIt_data();
    void checksNameTheFieldAndFocusIt();
    void dateOrderInARowForm();
    void idCardFillsBirthDateAndSexAndTellsDisagreement();
    void duplicateWarningMayBeOverridden();
    void failedSaveChangesNothing();
    void setRowsKeepTheirOrder();
    void photoIsCutSavedAndRemoved();
    void initialsFollowTheNameUntilTyped();
    void codeFieldUsesThePicker();
    void keyboard();
    void idNumberCheckedWhateverTheKind_data();
    void idNumberCheckedWhateverTheKind();
    void plausibleDates_data();
    void plausibleDates();
    void yearsKeptAsText();
    void implausibleDatesInTheWindow();
    void requiredSetIsMarkedAndSaveTellsWhatIsMissing();
    void partyDatesSayWhichParty();
    void datesShowInOneForm();
    void addEditDeleteFromThePersonWindow();

private:
    // Builds and loads an editor on the fixture's database and photo folder. The tests pass mode 0
    // for ids not yet stored and mode 3 for stored persons.
    std::unique_ptr<FrmPersonEditor> editor(int mode, const QString &id);
    // Writes a person straight to the database, skipping the editor, so that tests can start from
    // stored data.
    void storePerson(int n, const QString &name);

    // Owns the copy of the program folder and its database. It is reset last in cleanup, after the
    // helpers that may refer to it.
    std::unique_ptr<ProgramFolderFixture> m_folder;
    // Answers the message boxes shown during a test with the results queued by expect(), and
    // records their texts for lastText() and texts().
    std::unique_ptr<MessageRecorder> m_messages;
    // Gives the file dialogs the names queued by enqueue(), so the photo can be chosen without any
    // user input.
    std::unique_ptr<FileDialogQueue> m_files;
};

void TestPersonEditor::init()
{
    // The folder is created and the database opened before the recorders exist, so that each test
    // starts from the shipped database.
    m_folder = std::make_unique<ProgramFolderFixture>();
    m_folder->openDatabase();
    m_messages = std::make_unique<MessageRecorder>();
    m_files = std::make_unique<FileDialogQueue>();
}

void TestPersonEditor::cleanup()
{
    // Runs before anything is torn down. The test fails if the recorder's verifyAndReset reports
    // false, for instance after an expected answer was never used.
    QVERIFY(m_messages->verifyAndReset());
    // Resets happen in the reverse order of init().
    m_files.reset();
    m_messages.reset();
    m_folder.reset();
}

std::unique_ptr<FrmPersonEditor> TestPersonEditor::editor(int mode, const QString &id)
{
    // The photo folder is the ExpertPhotos folder inside the fixture, so photo files land in the
    // copy and are deleted along with it.
    auto w = std::make_unique<FrmPersonEditor>(gcnnDatabase, mode, id, m_folder->file(QStringLiteral("ExpertPhotos")));
    // A failed load only logs a warning and still returns the window, so later checks in the test
    // are the ones that fail.
    if (!w->load())
        qWarning("the editor did not load");
    return w;
}

// A stored person with two work-history rows.
void TestPersonEditor::storePerson(int n, const QString &name)
{
    // The editor only sees this person through the database, so id, name, sex "1", birth date
    // 1970-05-06 and A01098 = n are the values later tests depend on.
    const QString id = personId(n);
    gcnnDatabase.execute(QStringLiteral("insert into A01 (A00, A0101, A0104, A0107, A01098) values ('%1', '%2', '1', "
                                        "'1970-05-06', %3)").arg(id, name).arg(n));
    // The row with A1699 = 2 is inserted before the row with A1699 = 1. Reading back in order 第一家,
    // 第二家 therefore shows that the order comes from A1699 and not from insertion.
    gcnnDatabase.execute(QStringLiteral("insert into A16 (A00, A1601, A1607, A1699) values ('%1', '1990-07-01', '第二家', 2)").arg(id));
    gcnnDatabase.execute(QStringLiteral("insert into A16 (A00, A1601, A1607, A1699) values ('%1', '1988-07-01', '第一家', 1)").arg(id));
}

// ---------------------------------------------------------------- the rules on their own

void TestPersonEditor::idCardNumbers_data()
{
    // Expected values for CheckIdCard. The kept, birth and sex columns are only compared when
    // valid is true.
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QDate>("birth");
    QTest::addColumn<QString>("sex");
    // A lower-case x in the last place is stored in upper case, and leading or trailing spaces are
    // dropped, as the kept column of the next two rows shows.
    QTest::newRow("check digit X") << "11010519491231002X" << true << "11010519491231002X" << QDate(1949, 12, 31) << "2";
    QTest::newRow("small x") << "11010519491231002x" << true << "11010519491231002X" << QDate(1949, 12, 31) << "2";
    QTest::newRow("male") << " 440306198001011231 " << true << "440306198001011231" << QDate(1980, 1, 1) << "1";
    QTest::newRow("wrong check digit") << "440306198001011232" << false << "" << QDate() << "";
    QTest::newRow("17 characters") << "44030619800101123" << false << "" << QDate() << "";
    QTest::newRow("letter inside") << "4403061980010A1231" << false << "" << QDate() << "";
    QTest::newRow("30 February") << "110105199902300023" << false << "" << QDate() << "";
    // A 2030 birth date is only in the future because the test passes the fixed date 2026-01-01 as
    // today, so this row does not depend on the clock.
    QTest::newRow("born in the future") << "110101203001010014" << false << "" << QDate() << "";
    // Old 15-digit numbers carry a two-digit year, and 49 and 80 are expected to read as 1949 and
    // 1980.
    QTest::newRow("old 15 digits, man") << "110105491231003" << true << "110105491231003" << QDate(1949, 12, 31) << "1";
    QTest::newRow("old 15 digits, woman") << "440306800101124" << true << "440306800101124" << QDate(1980, 1, 1) << "2";
    QTest::newRow("old 15 digits, 31 April") << "110105490431003" << false << "" << QDate() << "";
    QTest::newRow("old 15 digits, letter") << "11010549123100X" << false << "" << QDate() << "";
}

void TestPersonEditor::idCardNumbers()
{
    QFETCH(QString, number);
    QFETCH(bool, valid);
    // The second argument plays the part of today, so "born in the future" is judged against
    // 2026-01-01.
    const IdCardInfo info = CheckIdCard(number, QDate(2026, 1, 1));
    QCOMPARE(info.valid, valid);
    // An error text is present exactly when the number is invalid, in both directions.
    QCOMPARE(info.error.isEmpty(), valid);
    if (valid) {
        QFETCH(QString, kept);
        QFETCH(QDate, birth);
        QFETCH(QString, sex);
        QCOMPARE(info.number, kept);
        QCOMPARE(info.birthDate, birth);
        QCOMPARE(info.sexCode, sex);
    }
}

void TestPersonEditor::typedValues()
{
    const struct {
        const char *text;
        QDate date;
    } dates[] = {
        {"1965-03-08", {1965, 3, 8}}, {"1965.3.8", {1965, 3, 8}}, {"19650308", {1965, 3, 8}},
        {"1965/03/08", {1965, 3, 8}}, {"1965.03", {1965, 3, 1}},  {"1965-02-30", {}},
        {"65-03-08", {}},             {"abc", {}},                {"", {}},
    };
    // The invalid QDate in the table means the text is refused. So "65-03-08" (two-digit year) and
    // "1965-02-30" (no such day) must both give invalid dates, while "1965.03" gives the first of
    // the month.
    for (const auto &d : dates)
        QVERIFY2(ParseDateText(QLatin1String(d.text)) == d.date, d.text);
    // A postcode is exactly six digits. Five, seven, a letter or an empty string are all refused.
    for (const char *good : {"100083", "000000"})
        QVERIFY2(IsPostcode(QLatin1String(good)), good);
    for (const char *bad : {"10008", "1000830", "10008a", ""})
        QVERIFY2(!IsPostcode(QLatin1String(bad)), bad);
}

void TestPersonEditor::emailAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("accepted");
    const char *const good[] = {
        "zhang.san@example.com", "li_si+cv@mail.pku.edu.cn", "o'brien@example.com", "ZHANG@EXAMPLE.COM",
        "a!#$%&'*+/=?^_`{|}~-z@example.org", "x@sub-domain.example.cn", "1234567@qq.com", "x@mail.example.xn--fiqs8s",
        "张三@例子.中国",
    };
    const char *const bad[] = {
        "zhangsan", "zhang@", "@example.com", "zhang san@example.com", "a@b", "a@@b.cn", "a@b@c.cn",
        ".zhang@example.com", "zhang.@example.com", "zhang..san@example.com", "a@-example.com", "a@example-.com",
        "a@example..com", "a@.example.com", "a@example.com.", "a@example.c", "a@example.123", "a,b@example.com",
        "a(b)@example.com", "\"a\"@example.com", "zhang＠example.com", "zhang@example。com", "ｚｈａｎｇ@example.com",
        "zhang@example．com", "a@exa mple.com", "zhang@example.com 李四",
    };
    // Each address is also its data tag, so a failing row reports the address itself.
    for (const char *address : good)
        QTest::newRow(address) << QString::fromUtf8(address) << true;
    for (const char *address : bad)
        QTest::newRow(address) << QString::fromUtf8(address) << false;
    // 64 characters before the @ are accepted and 65 are not, so the limit is tested on both
    // sides.
    QTest::newRow("local part of 64") << QString(64, QLatin1Char('a')) + QStringLiteral("@example.com") << true;
    QTest::newRow("local part of 65") << QString(65, QLatin1Char('a')) + QStringLiteral("@example.com") << false;
}

void TestPersonEditor::emailAddresses()
{
    QFETCH(QString, address);
    QFETCH(bool, accepted);
    QCOMPARE(IsPlausibleEmail(address), accepted);
}

void TestPersonEditor::pinyinInitials_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initials");
    // A polyphonic character takes its surname reading only when it is the first character, as 重
    // in 重耳 versus 王重阳 shows. A known two-character surname such as 尉迟 is treated as one.
    QTest::newRow("plain") << "张三丰" << "ZSF";
    QTest::newRow("曾 as surname") << "曾国藩" << "ZGF";
    QTest::newRow("单 as surname") << "单田芳" << "STF";
    QTest::newRow("区 as surname") << "区永" << "OY";
    QTest::newRow("仇 as surname") << "仇英" << "QY";
    QTest::newRow("解 as surname") << "解缙" << "XJ";
    QTest::newRow("only the first is a surname") << "王解" << "WJ";
    QTest::newRow("two-character surname") << "尉迟恭" << "YCG";
    QTest::newRow("万俟") << "万俟卨" << "MQX";
    QTest::newRow("重 as surname") << "重耳" << "CE";
    QTest::newRow("重 inside a name") << "王重阳" << "WZY";
    QTest::newRow("种 as surname") << "种师道" << "CSD";
    QTest::newRow("查 as surname") << "查良镛" << "ZLY";
    QTest::newRow("朴 as surname") << "朴树" << "PS";
    QTest::newRow("盖 as surname") << "盖叫天" << "GJT";
    QTest::newRow("缪 as surname") << "缪荃孙" << "MQS";
    QTest::newRow("秘 as surname") << "秘丽" << "BL";
    QTest::newRow("乐 as surname") << "乐嘉" << "YJ";
    QTest::newRow("extension A: 䶮") << "刘䶮" << "LY";
    // The separator · is dropped, and Latin letters are upper-cased and kept whole, so 李 Anna
    // gives LANNA.
    QTest::newRow("transcribed name") << "买买提·艾力" << "MMTAL";
    QTest::newRow("Latin letters kept") << "李 Anna" << "LANNA";
    QTest::newRow("empty") << "" << "";
}

void TestPersonEditor::pinyinInitials()
{
    QFETCH(QString, name);
    QFETCH(QString, initials);
    QCOMPARE(PinyinInitials(name), initials);
}

// ---------------------------------------------------------------- the window

void TestPersonEditor::newPersonWithSetsIsSavedAndReadBack()
{
    // Stores a person with A01098 = 40, so the new person's A01098 has a known value to follow.
    storePerson(40, QStringLiteral("已有人员"));
    const QString id = personId(1);
    // Goes through the component interface instead of FrmPersonEditor directly. run() opens the
    // editor modally, so the drive below is queued first.
    std::unique_ptr<PersonEditor> component = CreatePersonEditor();
    component->setConnection(&gcnnDatabase);
    component->setEditMode(0);
    component->setPersonID(id);
    component->setPhotoPath(m_folder->file(QStringLiteral("ExpertPhotos")));
    bool leftOpen = false;
    onNextModal([](QWidget *window) {
        auto *w = qobject_cast<FrmPersonEditor *>(window);
        // The name is typed as key presses rather than set, so the initials field fills itself and
        // A0102 is expected to become WXM without the test setting it.
        typeTextAsKeys(child<QLineEdit>(w, QStringLiteral("txtA0101")), QStringLiteral("王小明"));
        RecordForm *basic = w->basicForm();
        basic->setValue(QStringLiteral("A0104"), QStringLiteral("1"));
        basic->setValue(QStringLiteral("A0107"), QDate(1968, 4, 2));
        basic->setValue(QStringLiteral("A0117"), QStringLiteral("01"));
        child<QCheckBox>(w, QStringLiteral("chkA01028"))->setChecked(true);
        w->contactForm()->setValue(QStringLiteral("A3704"), QStringLiteral("100083"));
        w->contactForm()->setValue(QStringLiteral("A3708"), QStringLiteral("wxm@example.com"));
        // Each addSetRow here queues its own drive and opens a row form from inside the editor's
        // loop, so that row form is the innermost modal when its timer fires.
        addSetRow(w->setGrid(QStringLiteral("A16")), {{QStringLiteral("A1601"), QDate(1990, 7, 1)},
                                                      {QStringLiteral("A1607"), QStringLiteral("某研究所")},
                                                      {QStringLiteral("A1621"), QStringLiteral("1")}});
        addSetRow(w->setGrid(QStringLiteral("A24")), {{QStringLiteral("A2411"), QStringLiteral("人事部")}});
        // A text with a line break checks that memo values are stored with the break intact.
        addSetRow(w->setGrid(QStringLiteral("A17")), {{QStringLiteral("A1701"), QStringLiteral("第一行\n第二行")}});
        click(w, QStringLiteral("cmdOk"));
    }, &leftOpen);
    // Blocks until the editor closes. If the drive left it open, leftOpen is set and the next
    // check fails.
    component->run();
    QVERIFY(!leftOpen);

    Recordset a01 = gcnnDatabase.openRecordset(QStringLiteral("select * from A01 where A00 = '%1'").arg(id));
    QCOMPARE(a01.recordCount(), 1);
    QCOMPARE(a01.value("A0101").toString(), QStringLiteral("王小明"));
    QCOMPARE(a01.value("A0102").toString(), QStringLiteral("WXM"));
    QCOMPARE(a01.value("A0104").toString(), QStringLiteral("1"));
    QCOMPARE(a01.value("A0107").toDate(), QDate(1968, 4, 2));
    QCOMPARE(a01.value("A0117").toString(), QStringLiteral("01"));
    // A01028 was checked in the window while A01024 was left alone, so an untouched check box is
    // expected to be stored as false.
    QCOMPARE(a01.value("A01028").toBool(), true);
    QCOMPARE(a01.value("A01024").toBool(), false);
    QCOMPARE(a01.value("A01098").toInt(), 41);  // one above the highest in use
    QVERIFY(a01.value("A01B00").isNull());      // the unit edition assigns the own unit afterwards
    QCOMPARE(scalar(QStringLiteral("select A3708 from A37 where A00 = '%1'").arg(id)).toString(), QStringLiteral("wxm@example.com"));
    Recordset a16 = gcnnDatabase.openRecordset(QStringLiteral("select A1601, A1607, A1621, A1699 from A16 where A00 = '%1'").arg(id));
    QCOMPARE(a16.recordCount(), 1);
    QCOMPARE(a16.value("A1601").toDate(), QDate(1990, 7, 1));
    QCOMPARE(a16.value("A1607").toString(), QStringLiteral("某研究所"));
    QCOMPARE(a16.value("A1699").toInt(), 1);
    QCOMPARE(scalar(QStringLiteral("select A1701 from A17 where A00 = '%1'").arg(id)).toString(), QStringLiteral("第一行\n第二行"));
    QCOMPARE(count(QStringLiteral("select count(*) from A24 where A00 = '%1'").arg(id)), 1);

    // Read back by a second editor: the fields and the grid show what was stored.
    auto again = editor(3, id);
    // The title is built from the stored name, so a second editor on the same id shows it as soon
    // as it loads.
    QCOMPARE(again->windowTitle(), QStringLiteral("人员信息 - 王小明"));
    // The code field shows the caption from its code list, here 汉族, while the value stored in the
    // database is the code "01".
    QCOMPARE(child<QLineEdit>(again.get(), QStringLiteral("txtA0117"))->text(), QStringLiteral("汉族"));
    QTableWidget *grid = again->setGrid(QStringLiteral("A16"))->grid();
    QCOMPARE(grid->rowCount(), 1);
    QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("1990-07-01"));
    // Loading stored values must not count as a change, or closing the window would ask about
    // saving.
    QVERIFY(!again->isModified());
}

void TestPersonEditor::closingWithoutSavingCreatesNothing()
{
    const int before = count(QStringLiteral("select count(*) from A01"));
    auto w = editor(0, personId(2));
    // setValue and the new A24 row change only the window. Nothing reaches the database until a
    // save.
    w->basicForm()->setValue(QStringLiteral("A0101"), QStringLiteral("赵六"));
    addSetRow(w->setGrid(QStringLiteral("A24")), {{QStringLiteral("A2411"), QStringLiteral("人事部")}});
    m_messages->expect(MsgResult::No);  // "是否保存？" — discard
    // reject() asks about unsaved changes, and the queued No discards them, so both counts below
    // stay as they were.
    w->reject();
    QCOMPARE(m_messages->lastText(), QStringLiteral("人员信息已修改，是否保存？"));
    QCOMPARE(count(QStringLiteral("select count(*) from A01")), before);
    QCOMPARE(count(QStringLiteral("select count(*) from A24")), 0);
}

void TestPersonEditor::unsavedChangesQuestion()
{
    storePerson(3, QStringLiteral("孙七"));
    auto w = editor(3, personId(3));
    w->show();
    // With no changes, reject() closes without a box. Expecting no answer here is what keeps
    // cleanup passing.
    w->reject();  // nothing changed: closes without asking
    QVERIFY(!w->isVisible());

    w->show();
    w->basicForm()->setValue(QStringLiteral("A0101"), QStringLiteral("孙七七"));
    // Cancel leaves the window open and keeps the change, so the same reject() can be tried again
    // with another answer.
    m_messages->expect(MsgResult::Cancel);  // go back
    w->reject();
    QVERIFY(w->isVisible());
    // Yes saves and then closes, which the stored name below confirms.
    m_messages->expect(MsgResult::Yes);  // save
    w->reject();
    QVERIFY(!w->isVisible());
    QCOMPARE(scalar(QStringLiteral("select A0101 from A01 where A00 = '%1'").arg(personId(3))).toString(), QStringLiteral("孙七七"));
}

void TestPersonEditor::checksNameTheFieldAndFocusIt_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::newRow("no name") << "A0101" << QVariant() << "请输入姓名。" << "txtA0101";
    QTest::newRow("check digit") << "A0184" << QVariant(QStringLiteral("440306198001011232"))
                                 << "证件号码有误：身份号码的校验位不正确。" << "txtA0184";
    QTest::newRow("short card") << "A0184" << QVariant(QStringLiteral("4403061980"))
                                << "证件号码有误：身份号码应为 18 位（旧号码 15 位），现为 10 位。" << "txtA0184";
    QTest::newRow("bad date") << "A0134" << QVariant(QStringLiteral("1990-13-01"))
                              << "“参加工作时间”不是有效的日期，请按“年-月-日”输入，例如 1965-03-08。" << "txtA0134";
    QTest::newRow("born tomorrow") << "A0107" << QVariant(QDate::currentDate().addDays(1))
                                   << "“出生日期”不能晚于今天。" << "txtA0107";
    QTest::newRow("postcode") << "A3714" << QVariant(QStringLiteral("10008")) << "“家庭住址邮政编码”应为 6 位数字。" << "txtA3714";
    QTest::newRow("e-mail") << "A3708" << QVariant(QStringLiteral("wang@"))
                            << "“电子邮箱”的格式不正确，应形如 zhangsan@example.com。" << "txtA3708";
}

void TestPersonEditor::checksNameTheFieldAndFocusIt()
{
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    auto w = editor(0, personId(4));
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->basicForm()->setValue(QStringLiteral("A0101"), QStringLiteral("周八"));
    // Sets the document kind to "01", so that A0184 is checked as a resident identity card number.
    // The check digit and short card rows depend on this.
    w->basicForm()->setValue(QStringLiteral("A0183"), QStringLiteral("01"));  // resident identity card
    // Columns of the A37 table live on the contact form and all others on the basic form.
    RecordForm *form = column.startsWith(QLatin1String("A37")) ? w->contactForm() : w->basicForm();
    // String values are typed straight into the line edit, so the check sees the raw text, such as
    // "1990-13-01", which setValue could not hold as a date.
    if (value.typeId() == QMetaType::QString)
        static_cast<QLineEdit *>(form->field(column))->setText(value.toString());  // as typed
    else
        form->setValue(column, value);
    m_messages->expect(MsgResult::Ok);
    // Each row breaks exactly one check, so save() stops at that check, shows its message, moves
    // the focus to that field and writes nothing.
    QVERIFY(!w->save());
    QCOMPARE(m_messages->lastText(), message);
    // The focus only means something when the window is active, which the wait above ensures.
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    QCOMPARE(count(QStringLiteral("select count(*) from A01")), 0);
    w->hide();
}

void TestPersonEditor::dateOrderInARowForm()
{
    auto w = editor(0, personId(5));
    bool leftOpen = false;
    // The drive captures this so that it can queue a message answer on m_messages while inside the
    // row form's loop.
    onNextModal([this](QWidget *window) {
        auto *row = qobject_cast<FrmSetRow *>(window);
        row->form()->setValue(QStringLiteral("A1601"), QDate(2001, 1, 1));
        row->form()->setValue(QStringLiteral("A1604"), QDate(2000, 1, 1));
        m_messages->expect(MsgResult::Ok);
        // The end date is earlier than the start date, so OK shows the message and leaves the row
        // form open.
        click(row, QStringLiteral("cmdOk"));
        QVERIFY(row->isVisible());  // the form stays open on the bad row
        QCOMPARE(m_messages->lastText(), QStringLiteral("“起始日期”不能晚于“终止日期”。"));
        // Start and end on the same day pass, so the second OK closes the form and the row is
        // added.
        row->form()->setValue(QStringLiteral("A1604"), QDate(2001, 1, 1));  // the same day is allowed
        click(row, QStringLiteral("cmdOk"));
    }, &leftOpen);
    click(w->setGrid(QStringLiteral("A16")), QStringLiteral("cmdAdd"));
    QVERIFY(!leftOpen);
    // Only the accepted row is in the grid. The refused attempt adds nothing.
    QCOMPARE(w->setGrid(QStringLiteral("A16"))->rows().size(), 1);
}

void TestPersonEditor::idCardFillsBirthDateAndSexAndTellsDisagreement()
{
    auto w = editor(0, personId(6));
    RecordForm *basic = w->basicForm();
    basic->setValue(QStringLiteral("A0101"), QStringLiteral("吴九"));
    basic->setValue(QStringLiteral("A0183"), QStringLiteral("01"));
    basic->setValue(QStringLiteral("A0184"), QStringLiteral("11010519491231002x"));
    // The number 11010519491231002x gives birth date 1949-12-31 and sex code "2", and both are
    // written because those fields were still empty.
    QVERIFY(w->save());  // birth date and sex still empty: taken from the number
    Recordset a01 = gcnnDatabase.openRecordset(QStringLiteral("select A0104, A0107, A0184 from A01 where A00 = '%1'").arg(personId(6)));
    QCOMPARE(a01.value("A0107").toDate(), QDate(1949, 12, 31));
    QCOMPARE(a01.value("A0104").toString(), QStringLiteral("2"));
    QCOMPARE(a01.value("A0184").toString(), QStringLiteral("11010519491231002X"));

    basic->setValue(QStringLiteral("A0104"), QStringLiteral("1"));
    basic->setValue(QStringLiteral("A0107"), QDate(1950, 1, 1));
    m_messages->expect(MsgResult::No);
    // With sex "1" and birth 1950-01-01 now filled in, the number no longer agrees. Answering No
    // leaves the stored row as it was, with sex still "2".
    QVERIFY(!w->save());
    QCOMPARE(m_messages->lastText(), QStringLiteral("按身份证号码，出生日期应为 1949-12-31，性别应为女，与填写的不一致。\n\n仍然保存吗？"));
    QCOMPARE(scalar(QStringLiteral("select A0104 from A01 where A00 = '%1'").arg(personId(6))).toString(), QStringLiteral("2"));
    m_messages->expect(MsgResult::Yes);
    QVERIFY(w->save());
    QCOMPARE(scalar(QStringLiteral("select A0104 from A01 where A00 = '%1'").arg(personId(6))).toString(), QStringLiteral("1"));

    // Another kind of document: the number is not read as an identity card number.
    basic->setValue(QStringLiteral("A0183"), QStringLiteral("03"));
    basic->setValue(QStringLiteral("A0184"), QStringLiteral("军字第 123 号"));
    QVERIFY(w->save());
}

void TestPersonEditor::duplicateWarningMayBeOverridden()
{
    storePerson(7, QStringLiteral("郑十"));  // sex 1, born 1970-05-06
    auto w = editor(0, personId(8));
    w->basicForm()->setValue(QStringLiteral("A0101"), QStringLiteral("郑十"));
    w->basicForm()->setValue(QStringLiteral("A0104"), QStringLiteral("1"));
    w->basicForm()->setValue(QStringLiteral("A0107"), QDate(1970, 5, 6));
    m_messages->expect(MsgResult::No);
    QVERIFY(!w->save());
    // The duplicate key is name, sex and birth date, all equal to the person stored as number 7,
    // so the box names that person.
    QCOMPARE(m_messages->lastText(), QStringLiteral("数据库中已有姓名、性别和出生日期都相同的人员：\n郑十\n\n可能是同一个人。仍然保存吗？"));
    QCOMPARE(count(QStringLiteral("select count(*) from A01 where A0101 = '郑十'")), 1);
    m_messages->expect(MsgResult::Yes);
    // Yes saves a second person with the same name, so the count becomes 2.
    QVERIFY(w->save());
    QCOMPARE(count(QStringLiteral("select count(*) from A01 where A0101 = '郑十'")), 2);
    // No answer is queued here. A third box would have no answer to take, so passing shows the key
    // is remembered once confirmed.
    QVERIFY(w->save());  // asked once; the same key is not asked about again

    // Another birth date is another person.
    auto other = editor(0, personId(9));
    other->basicForm()->setValue(QStringLiteral("A0101"), QStringLiteral("郑十"));
    other->basicForm()->setValue(QStringLiteral("A0104"), QStringLiteral("1"));
    other->basicForm()->setValue(QStringLiteral("A0107"), QDate(1971, 5, 6));
    // Only the birth date differs, so no duplicate box is shown and no answer is queued.
    QVERIFY(other->save());
}

void TestPersonEditor::failedSaveChangesNothing()
{
    storePerson(10, QStringLiteral("钱一"));
    const QString id = personId(10);
    auto w = editor(3, id);
    w->basicForm()->setValue(QStringLiteral("A0101"), QStringLiteral("钱一一"));
    w->contactForm()->setValue(QStringLiteral("A3701"), QStringLiteral("某路 1 号"));
    addSetRow(w->setGrid(QStringLiteral("A24")), {{QStringLiteral("A2411"), QStringLiteral("人事部")}});
    addSetRow(w->setGrid(QStringLiteral("A91")), {{QStringLiteral("A9101"), QStringLiteral("劳动模范")}});
    QImage picture(400, 500, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const QString png = m_folder->file(QStringLiteral("picture.png"));
    QVERIFY(picture.save(png));
    m_files->enqueue(png);
    // Choosing a photo only marks it in the window. The file is written during a save.
    QVERIFY(w->photoPage()->choosePhoto());
    // The grid still holds an A91 row, so writing A91 is the step that fails, after the other
    // tables have been written in the same save.
    gcnnDatabase.execute(QStringLiteral("drop table A91"));  // the last set written fails

    m_messages->expect(MsgResult::Ok);
    QVERIFY(!w->save());
    // The message promises no change in the database, and the checks below confirm that A01, A37,
    // A24 and A16 are all as before.
    QVERIFY(m_messages->lastText().startsWith(QStringLiteral("保存人员信息时出错，数据库中的信息没有改动：\n")));
    QCOMPARE(scalar(QStringLiteral("select A0101 from A01 where A00 = '%1'").arg(id)).toString(), QStringLiteral("钱一"));
    QCOMPARE(count(QStringLiteral("select count(*) from A37")), 0);
    QCOMPARE(count(QStringLiteral("select count(*) from A24")), 0);
    QCOMPARE(count(QStringLiteral("select count(*) from A16 where A00 = '%1'").arg(id)), 2);
    // No photo file was left behind either, so the photo is only written once the database write
    // has succeeded.
    QCOMPARE(QDir(m_folder->file(QStringLiteral("ExpertPhotos"))).entryList(QDir::Files), QStringList());
    QVERIFY(w->isModified());  // what the user typed is still there to save again
}

void TestPersonEditor::setRowsKeepTheirOrder()
{
    storePerson(11, QStringLiteral("冯二"));
    const QString id = personId(11);
    auto w = editor(3, id);
    SetGrid *grid = w->setGrid(QStringLiteral("A16"));
    // rows() follows A1699, so 第一家 comes first even though it was inserted second.
    QCOMPARE(grid->rows().value(0).value(QStringLiteral("A1607")).toString(), QStringLiteral("第一家"));  // by A1699
    addSetRow(grid, {{QStringLiteral("A1607"), QStringLiteral("第三家")}});
    grid->moveUp();  // the new row is current: 第一家, 第三家, 第二家
    grid->grid()->selectRow(0);
    grid->moveUp();  // nothing above the first row
    grid->grid()->selectRow(2);
    m_messages->expect(MsgResult::Yes);
    // Row 2 is 第二家. With Yes the order becomes 第一家, 第三家. Adding 第四家 then appends it: 第一家, 第三家,
    // 第四家.
    grid->deleteRow();  // 第二家
    addSetRow(grid, {{QStringLiteral("A1607"), QStringLiteral("第四家")}});
    grid->grid()->selectRow(0);
    grid->moveDown();  // 第三家, 第一家, 第四家
    QVERIFY(w->save());

    QStringList stored;
    Recordset rs = gcnnDatabase.openRecordset(QStringLiteral("select A1607, A1699 from A16 where A00 = '%1' order by A1699").arg(id));
    // A1699 must run 1, 2, 3 with no gap from the deleted row, so saving renumbers the rows in
    // grid order.
    for (int expected = 1; !rs.eof(); rs.moveNext(), ++expected) {
        QCOMPARE(rs.value(1).toInt(), expected);
        stored << rs.value(0).toString();
    }
    QCOMPARE(stored, (QStringList{QStringLiteral("第三家"), QStringLiteral("第一家"), QStringLiteral("第四家")}));
    // A second editor shows the same order, so the numbers written are the ones it reads back.
    QCOMPARE(editor(3, id)->setGrid(QStringLiteral("A16"))->rows().value(1).value(QStringLiteral("A1607")).toString(),
             QStringLiteral("第一家"));
}

void TestPersonEditor::photoIsCutSavedAndRemoved()
{
    storePerson(12, QStringLiteral("陈三"));
    // The stored photo is named after the person id with a .jpg suffix, inside the editor's photo
    // folder.
    const QString photo = QDir(m_folder->file(QStringLiteral("ExpertPhotos"))).filePath(personId(12) + QStringLiteral(".jpg"));
    // A landscape picture: red middle, green sides that the cut removes.
    QImage picture(1000, 500, QImage::Format_RGB32);
    picture.fill(Qt::green);
    for (int x = 300; x < 700; ++x)
        for (int y = 0; y < 500; ++y)
            picture.setPixel(x, y, qRgb(255, 0, 0));
    const QString png = m_folder->file(QStringLiteral("wide.png"));
    QVERIFY(picture.save(png));

    auto w = editor(3, personId(12));
    m_files->enqueue(png);
    // The photo button takes the queued png name from the file dialog.
    click(w->photoPage(), QStringLiteral("cmdPhoto"));
    QVERIFY(!QFile::exists(photo));  // nothing is written before the person is saved
    QVERIFY(w->save());
    const QImage stored(photo);
    // The result has kPortraitSize whatever the source's shape, and the red pixel at (5, 220)
    // shows the green sides were cut off.
    QCOMPARE(stored.size(), kPortraitSize);
    QVERIFY(qRed(stored.pixel(5, 220)) > 200 && qGreen(stored.pixel(5, 220)) < 60);
    // No file with .new added is left next to the photo after the save.
    QVERIFY(!QFile::exists(photo + QStringLiteral(".new")));

    // Not a picture: refused with a message, the photo stays.
    const QString text = m_folder->file(QStringLiteral("notes.png"));
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    m_files->enqueue(text);
    m_messages->expect(MsgResult::Ok);
    // A file with a .png name but no picture inside is refused with a message, which the queued Ok
    // answers. The window stays unmodified and the saved photo is kept.
    QVERIFY(!w->photoPage()->choosePhoto());
    QVERIFY(!w->isModified());

    // Removing the photo is pending like any other edit: the file stays until the save below
    // deletes it.
    click(w->photoPage(), QStringLiteral("cmdDelPhoto"));
    QVERIFY(QFile::exists(photo));
    QVERIFY(w->save());
    QVERIFY(!QFile::exists(photo));
}

void TestPersonEditor::initialsFollowTheNameUntilTyped()
{
    auto w = editor(0, personId(13));
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    auto *name = child<QLineEdit>(w.get(), QStringLiteral("txtA0101"));
    auto *initials = child<QLineEdit>(w.get(), QStringLiteral("txtA0102"));
    // Initials are derived from the whole name each time it changes, so 曾小 gives ZX.
    typeTextAsKeys(name, QStringLiteral("曾小"));
    QCOMPARE(initials->text(), QStringLiteral("ZX"));
    QCOMPARE(w->windowTitle(), QStringLiteral("人员信息 - 曾小"));
    // Typing into the initials field by hand stops them following the name, so adding 红 to the
    // name leaves ZXQ unchanged.
    QTest::keyClicks(initials, QStringLiteral("Q"));
    typeTextAsKeys(name, QStringLiteral("红"));
    QCOMPARE(initials->text(), QStringLiteral("ZXQ"));  // typed by the user: left alone
    initials->selectAll();
    // Once the field is empty it follows the name again: the name is now 曾小红梅, which gives ZXHM.
    QTest::keyClick(initials, Qt::Key_Delete);  // emptied: follows the name again
    typeTextAsKeys(name, QStringLiteral("梅"));
    QCOMPARE(initials->text(), QStringLiteral("ZXHM"));
}

void TestPersonEditor::codeFieldUsesThePicker()
{
    auto w = editor(0, personId(14));
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    auto *sex = child<QLineEdit>(w.get(), QStringLiteral("txtA0104"));
    sex->setFocus();
    bool leftOpen = false;
    QString lookup;
    // The drive records the lookup text the picker was opened with and picks the 女 item.
    onNextModal([&lookup](QWidget *picker) {
        lookup = child<QLineEdit>(picker, QStringLiteral("txtDm"))->text();
        auto *list = child<QListWidget>(picker, QStringLiteral("lstDmCpt"));
        const auto found = list->findItems(QStringLiteral("女"), Qt::MatchExactly);
        if (!found.isEmpty())
            list->setCurrentItem(found.first());
        click(picker, QStringLiteral("cmdOK"));
    }, &leftOpen);
    // The letter goes into the code field itself. Return then opens the picker with that text,
    // because letters have been typed.
    QTest::keyClicks(sex, QStringLiteral("n"));
    QTest::keyClick(sex, Qt::Key_Return);  // typed letters open the lookup
    QVERIFY(!leftOpen);
    QCOMPARE(lookup, QStringLiteral("n"));
    // The picker gives back code "2" as the value, while the field shows its caption.
    QCOMPARE(w->basicForm()->value(QStringLiteral("A0104")).toString(), QStringLiteral("2"));
    QCOMPARE(sex->text(), QStringLiteral("女"));

    // Letters typed but no lookup: leaving the field undoes them; rubbing the caption out clears it.
    w->activateWindow();  // back from the picker
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    sex->setFocus();
    // Typed letters with no lookup are not a value, so moving the focus away brings back the
    // previous caption 女.
    typeTextAsKeys(sex, QStringLiteral("x"));
    w->basicForm()->field(QStringLiteral("A0101"))->setFocus();
    QCOMPARE(sex->text(), QStringLiteral("女"));
    sex->setFocus();
    sex->selectAll();
    // An empty caption when focus leaves clears the value to null instead of bringing it back.
    QTest::keyClick(sex, Qt::Key_Backspace);
    w->basicForm()->field(QStringLiteral("A0101"))->setFocus();
    QVERIFY(w->basicForm()->value(QStringLiteral("A0104")).isNull());
    w->basicForm()->setValue(QStringLiteral("A0104"), QStringLiteral("2"));

    // The three drives in this test share leftOpen, so the single check at the end catches any of
    // them left open.
    onNextModal([](QWidget *picker) { click(picker, QStringLiteral("cmdCancel")); }, &leftOpen);
    // A double-click on the code field opens the same picker as Return.
    QTest::mouseDClick(sex, Qt::LeftButton);
    QCOMPARE(w->basicForm()->value(QStringLiteral("A0104")).toString(), QStringLiteral("2"));  // cancel keeps it
    onNextModal([](QWidget *picker) { click(picker, QStringLiteral("cmdDel")); }, &leftOpen);
    // The button named after the column also opens the picker. Its delete button clears the value.
    click(w.get(), QStringLiteral("cmdA0104"));
    QVERIFY(w->basicForm()->value(QStringLiteral("A0104")).isNull());  // 清空 clears it
    QVERIFY(!leftOpen);
    w->hide();
}

void TestPersonEditor::keyboard()
{
    auto w = editor(0, personId(15));
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    auto *name = child<QLineEdit>(w.get(), QStringLiteral("txtA0101"));
    name->setFocus();
    typeTextAsKeys(name, QStringLiteral("褚四"));
    // Return in a plain text field moves the focus to the next field.
    QTest::keyClick(name, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("txtA0102"));
    // Enter on the keypad does the same as Return.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("txtA0104"));  // a code field
    // A code field with nothing typed moves on with Return instead of opening the picker, since no
    // drive is queued here.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("txtA0107"));

    // Enter where no field takes it (the list of pages) moves on too, and never saves and closes.
    w->navigation()->setFocus();
    QTest::keyClick(w->navigation(), Qt::Key_Return);
    // Return on the page list moves on and does not save, so no person is stored yet.
    QVERIFY(w->isVisible());
    QCOMPARE(count(QStringLiteral("select count(*) from A01")), 0);

    // Ctrl+S saves from any field and keeps the window open, and afterwards the window counts as
    // unmodified.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(count(QStringLiteral("select count(*) from A01 where A0101 = '褚四'")), 1);
    QVERIFY(!w->isModified());

    typeTextAsKeys(name, QStringLiteral("四"));
    m_messages->expect(MsgResult::Cancel);
    // Escape goes through the same unsaved-changes question as reject(): Cancel stays open, and No
    // below closes without saving.
    QTest::keyClick(name, Qt::Key_Escape);
    QVERIFY(w->isVisible());
    QCOMPARE(m_messages->lastText(), QStringLiteral("人员信息已修改，是否保存？"));
    m_messages->expect(MsgResult::No);
    QTest::keyClick(name, Qt::Key_Escape);
    QVERIFY(!w->isVisible());
    // The earlier save is kept. Only the name added after Ctrl+S is thrown away.
    QCOMPARE(count(QStringLiteral("select count(*) from A01 where A0101 = '褚四'")), 1);
}

void TestPersonEditor::idNumberCheckedWhateverTheKind_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("number");
    // The text of the single box expected, and the answer queued for it. The answer is not used
    // when no box is expected.
    QTest::addColumn<QString>("question");  // the box shown, "" for none
    QTest::addColumn<int>("answer");        // MsgResult given to it
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("storedKind");
    QTest::addColumn<QDate>("storedBirth");
    const QString offer = QStringLiteral("证件号码 11010519491231002X 是有效的居民身份证号码，但没有填写“有效证件类别”。\n\n"
                                         "把“有效证件类别”设为“居民身份证”吗？");
    const QString odd = QStringLiteral("证件号码像是居民身份证号码，但身份号码的校验位不正确。\n\n请核对。仍然保存吗？");
    // With no kind, a valid identity number leads to an offer to set the kind. Yes stores kind
    // "01" and also fills in the birth date from the number.
    QTest::newRow("no kind, valid: kind offered and set") << "" << "11010519491231002x" << offer << int(MsgResult::Yes)
                                                          << true << "01" << QDate(1949, 12, 31);
    QTest::newRow("no kind, valid: offer declined") << "" << "11010519491231002X" << offer << int(MsgResult::No) << true
                                                    << "" << QDate();
    QTest::newRow("no kind, wrong check digit: kept") << "" << "440306198001011232" << odd << int(MsgResult::Yes) << true
                                                      << "" << QDate();
    // The doubtful-number box with answer No means the user goes back to correct it, so nothing is
    // saved and the focus returns to the number.
    QTest::newRow("no kind, wrong check digit: corrected") << "" << "440306198001011232" << odd << int(MsgResult::No)
                                                           << false << "" << QDate();
    QTest::newRow("passport, wrong check digit") << "07" << "440306198001011232" << odd << int(MsgResult::Yes) << true
                                                 << "07" << QDate();
    QTest::newRow("passport, valid number: nothing asked") << "07" << "11010519491231002X" << "" << 0 << true << "07"
                                                            << QDate();
    // Kind "11" is checked strictly: a wrong check digit is refused outright instead of being
    // asked about.
    QTest::newRow("residence permit, wrong check digit: refused")
        << "11" << "810000199001011234" << "证件号码有误：身份号码的校验位不正确。" << int(MsgResult::Ok) << false << ""
        << QDate();
    QTest::newRow("residence permit, valid") << "11" << "810000199001011230" << "" << 0 << true << "11" << QDate(1990, 1, 1);
    // The old 15-digit number with 31 April is refused, and the message quotes the date part as
    // 19490431.
    QTest::newRow("old number, bad date: refused") << "01" << "110105490431003"
                                                   << "证件号码有误：身份号码中的出生日期 19490431 不是有效日期。"
                                                   << int(MsgResult::Ok) << false << "" << QDate();
    QTest::newRow("old number fills the birth date") << "01" << "110105491231003" << "" << 0 << true << "01"
                                                     << QDate(1949, 12, 31);
    QTest::newRow("passport number") << "07" << "E12345678" << "" << 0 << true << "07" << QDate();
}

void TestPersonEditor::idNumberCheckedWhateverTheKind()
{
    QFETCH(QString, kind);
    QFETCH(QString, number);
    QFETCH(QString, question);
    QFETCH(int, answer);
    QFETCH(bool, saved);
    QFETCH(QString, storedKind);
    QFETCH(QDate, storedBirth);
    auto w = editor(0, personId(16));
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->basicForm()->setValue(QStringLiteral("A0101"), QStringLiteral("韩梅"));
    // An empty kind is set as a null value, not as an empty string.
    w->basicForm()->setValue(QStringLiteral("A0183"), kind.isEmpty() ? QVariant() : QVariant(kind));
    w->basicForm()->setValue(QStringLiteral("A0184"), number);
    if (!question.isEmpty())
        m_messages->expect(MsgResult(answer));
    QCOMPARE(w->save(), saved);
    // texts() holds every box shown in this test. So a row that expects no question also proves
    // that no box appeared.
    QCOMPARE(m_messages->texts(), question.isEmpty() ? QStringList() : QStringList{question});
    if (!saved) {
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("txtA0184"));
        QCOMPARE(count(QStringLiteral("select count(*) from A01")), 0);
        return;
    }
    Recordset a01 = gcnnDatabase.openRecordset(QStringLiteral("select A0183, A0107 from A01 where A00 = '%1'").arg(personId(16)));
    QCOMPARE(a01.value(0).toString(), storedKind);
    QCOMPARE(a01.value(1).toDate(), storedBirth);
}

void TestPersonEditor::plausibleDates_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("message");  // "" when the date is fine
    QTest::addColumn<bool>("refusal");
    // The same date is passed as today in plausibleDates, so "in the future" and the ages below
    // are fixed numbers. The birth date in that slot is 1970-05-06.
    const QDate today(2026, 6, 1);  // born 1970-05-06
    QTest::newRow("work start in the future") << "A01" << "A0134" << today.addDays(1)
                                              << "“参加工作时间”（2026-06-02）不能晚于今天。" << true;
    QTest::newRow("work start today") << "A01" << "A0134" << today << "" << false;
    QTest::newRow("work start before birth") << "A01" << "A0134" << QDate(1970, 5, 5)
                                             << "“参加工作时间”（1970-05-05）早于出生日期（1970-05-06）。" << true;
    // 1984-05-05 is one day before the 14th birthday, so the age is 13 and a warning follows.
    // 1984-05-06 in the next row is age 14 and passes, so 14 is the lowest age that passes.
    QTest::newRow("work at 13") << "A01" << "A0134" << QDate(1984, 5, 5)
                                << "按出生日期（1970-05-06），“参加工作时间”（1984-05-05）时只有 13 岁。" << false;
    QTest::newRow("work at 14") << "A01" << "A0134" << QDate(1984, 5, 6) << "" << false;
    QTest::newRow("party before 14") << "A01" << "A0144" << QDate(1980, 1, 1)
                                     << "按出生日期（1970-05-06），“政治面貌参加时间”（1980-01-01）时只有 9 岁。" << false;
    // Problems in a set are placed in their row: the second row (row index 1) is described as 第 2
    // 条 in the message.
    QTest::newRow("degree in the future") << "A09" << "A0904" << QDate(2027, 1, 1)
                                          << "学位信息第 2 条记录的“授予日期”（2027-01-01）不能晚于今天。" << true;
    QTest::newRow("graduation in the future is normal") << "A08" << "A0807" << QDate(2027, 7, 1) << "" << false;
    QTest::newRow("enrolment before birth") << "A08" << "A0804" << QDate(1960, 9, 1)
                                            << "学历信息第 2 条记录的“入学日期”（1960-09-01）早于出生日期（1970-05-06）。" << true;
    QTest::newRow("book in print") << "A22" << "A2227" << QDate(2026, 9, 1)
                                   << "论著信息第 2 条记录的“出版日期”（2026-09-01）晚于今天。" << false;
    QTest::newRow("work history at 10") << "A16" << "A1601" << QDate(1980, 9, 1)
                                        << "按出生日期（1970-05-06），工作履历信息第 2 条记录的“起始日期”（1980-09-01）时只有 10 岁。" << false;
    QTest::newRow("family member born before the expert") << "A36" << "A3607" << QDate(1940, 1, 1) << "" << false;
    // From 1906-06-01 to 2026-06-01 is exactly 120 years and passes. From 1905-05-31 it is 121
    // years, one day past the birthday, so a warning follows.
    QTest::newRow("born 120 years ago") << "A01" << "A0107" << QDate(1906, 6, 1) << "" << false;
    QTest::newRow("born 121 years ago") << "A01" << "A0107" << QDate(1905, 5, 31)
                                        << "按“出生日期”（1905-05-31），此人已 121 岁。" << false;
    QTest::newRow("born in 1800") << "A01" << "A0107" << QDate(1800, 1, 1) << "按“出生日期”（1800-01-01），此人已 226 岁。"
                                  << false;
}

// Every year kept as text is found by its caption, and takes four digits or nothing.
void TestPersonEditor::yearsKeptAsText()
{
    QStringList years;
    // Scans every column of every person table, so adding another year column to the schema will
    // change the expected list below.
    for (const TableDef &table : personTables())
        for (const ColumnDef &column : table.columns)
            if (IsYearColumn(column))
                years << table.name + QLatin1Char('.') + column.name;
    QCOMPARE(years, (QStringList{QStringLiteral("A24.A2407"), QStringLiteral("A91.A9107")}));
    // An empty text counts as a year, and only four ASCII digits are accepted, with no full-width
    // digits, spaces or suffix.
    for (const char *good : {"", "2021", "1949"})
        QVERIFY2(IsYearText(QLatin1String(good)), good);
    for (const char *bad : {"20a1", "21", "20211", "２０２１", " 2021", "2021年"})
        QVERIFY2(!IsYearText(QString::fromUtf8(bad)), bad);
    // A stored row with a bad year is refused when the person is saved.
    const QHash<QString, QList<RowValues>> sets{
        {QStringLiteral("A91"), {RowValues{{QStringLiteral("A9107"), QStringLiteral("2019")}},
                                 RowValues{{QStringLiteral("A9107"), QStringLiteral("19年")}}}}};
    // The A01 values are empty here, so the only problem can come from the second A91 row, whose
    // year is 19年.
    const QList<DateProblem> problems = CheckPersonDates({}, sets, QDate(2026, 6, 1));
    QCOMPARE(problems.size(), 1);
    // row is counted from zero, while the message counts from one, hence 第 2 条.
    QCOMPARE(problems.first().row, 1);
    QCOMPARE(problems.first().column, QStringLiteral("A9107"));
    QVERIFY(problems.first().refusal);
    QVERIFY2(problems.first().message.endsWith(QStringLiteral("第 2 条记录的“授予年度”应为 4 位数字的年份，例如 2021。")),
             qPrintable(problems.first().message));
}

void TestPersonEditor::plausibleDates()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QDate, date);
    QFETCH(QString, message);
    QFETCH(bool, refusal);
    RowValues a01{{QStringLiteral("A0107"), QDate(1970, 5, 6)}};
    QHash<QString, QList<RowValues>> sets;
    // The first row of a set always holds 2000-01-01, which passes every rule here, so the problem
    // must be reported for row 1, the row under test.
    const RowValues fine{{column, QDate(2000, 1, 1)}};  // a first row without a problem
    // A01 dates go into the person's own values next to the birth date. Any other table gets a
    // two-row set.
    if (table == QLatin1String("A01"))
        a01.insert(column, date);
    else
        sets.insert(table, {fine, RowValues{{column, date}}});
    const QList<DateProblem> problems = CheckPersonDates(a01, sets, QDate(2026, 6, 1));
    if (message.isEmpty()) {
        // Shows the first problem's message, if there is one, to explain the failure.
        QVERIFY2(problems.isEmpty(), qPrintable(problems.value(0).message));
        return;
    }
    QCOMPARE(problems.size(), 1);
    QCOMPARE(problems.first().message, message);
    QCOMPARE(problems.first().refusal, refusal);
    QCOMPARE(problems.first().column, column);
    QCOMPARE(problems.first().row, table == QLatin1String("A01") ? 0 : 1);
}

// In the window: a refusal shows the row it is about; a warning may be overridden or not.
void TestPersonEditor::implausibleDatesInTheWindow()
{
    auto w = editor(0, personId(17));
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->basicForm()->setValue(QStringLiteral("A0101"), QStringLiteral("秦关"));
    w->basicForm()->setValue(QStringLiteral("A0107"), QDate(1970, 5, 6));
    // The first A09 row has no date, and the second has an award date before the birth date.
    addSetRow(w->setGrid(QStringLiteral("A09")), {{QStringLiteral("A0907"), QStringLiteral("某大学")}});
    addSetRow(w->setGrid(QStringLiteral("A09")), {{QStringLiteral("A0904"), QDate(1960, 7, 1)}});
    // The row forms took the activation away, and focusWidget below only means something once the
    // window is active again.
    w->activateWindow();  // back from the row form
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    m_messages->expect(MsgResult::Ok);
    // A date before birth is refused, so Ok is the only answer, and save() switches to the A09
    // page and selects row 1 in the grid.
    QVERIFY(!w->save());
    QCOMPARE(m_messages->lastText(), QStringLiteral("学位信息第 2 条记录的“授予日期”（1960-07-01）早于出生日期（1970-05-06）。"));
    QTableWidget *grid = w->setGrid(QStringLiteral("A09"))->grid();
    QCOMPARE(w->pages()->currentWidget(), w->setGrid(QStringLiteral("A09")));
    QCOMPARE(QApplication::focusWidget(), grid);
    QCOMPARE(grid->currentRow(), 1);
    QCOMPARE(count(QStringLiteral("select count(*) from A01")), 0);

    m_messages->expect(MsgResult::Yes);  // 删除选中的记录吗？
    w->setGrid(QStringLiteral("A09"))->deleteRow();  // the row shown
    // 1982-09-01 is before the 13th birthday on 1983-05-06, so the age reported is 12.
    w->basicForm()->setValue(QStringLiteral("A0134"), QDate(1982, 9, 1));
    m_messages->expect(MsgResult::No);   // only 12: look again
    QVERIFY(!w->save());
    QCOMPARE(m_messages->lastText(), QStringLiteral("按出生日期（1970-05-06），“参加工作时间”（1982-09-01）时只有 12 岁。\n\n请核对。仍然保存吗？"));
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("txtA0134"));
    m_messages->expect(MsgResult::Yes);  // a real record may be odd: kept
    QVERIFY(w->save());
    QCOMPARE(scalar(QStringLiteral("select A0134 from A01")).toDate(), QDate(1982, 9, 1));
    // The warning for the same value was confirmed once, so no box appears and no answer is
    // queued.
    QVERIFY(w->save());  // kept once: not asked again
    // 1981-09-01 is age 11, a different value, so the question is asked again.
    w->basicForm()->setValue(QStringLiteral("A0134"), QDate(1981, 9, 1));
    m_messages->expect(MsgResult::Yes);  // another odd date is asked about
    QVERIFY(w->save());
    QCOMPARE(m_messages->lastText(), QStringLiteral("按出生日期（1970-05-06），“参加工作时间”（1981-09-01）时只有 11 岁。\n\n请核对。仍然保存吗？"));

    // A birth date of someone older than 120 is most likely a slip; the clerk is asked and may keep it.
    w->basicForm()->setValue(QStringLiteral("A0107"), QDate(1800, 1, 1));
    m_messages->expect(MsgResult::No);
    QVERIFY(!w->save());
    // 1800-01-01 is the first day of the year, so the age is always the current year minus 1800,
    // whatever today's date.
    QCOMPARE(m_messages->lastText(), QStringLiteral("按“出生日期”（1800-01-01），此人已 %1 岁。\n\n请核对。仍然保存吗？")
                                         .arg(QDate::currentDate().year() - 1800));
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("txtA0107"));
    // Answering No left the stored birth date at the earlier 1970-05-06.
    QCOMPARE(scalar(QStringLiteral("select A0107 from A01")).toDate(), QDate(1970, 5, 6));
    m_messages->expect(MsgResult::Yes);
    QVERIFY(w->save());
    QCOMPARE(scalar(QStringLiteral("select A0107 from A01")).toDate(), QDate(1800, 1, 1));
}

void TestPersonEditor::requiredSetIsMarkedAndSaveTellsWhatIsMissing()
{
    auto w = editor(0, personId(18));
    // The page list and the page stack share indexes, so the grid's index in the stack also finds
    // its entry in the list.
    QListWidgetItem *entry = w->navigation()->item(w->pages()->indexOf(w->setGrid(QStringLiteral("A24"))));
    QCOMPARE(entry->text(), QStringLiteral("专家类别信息 *"));
    QCOMPARE(entry->toolTip(), QStringLiteral("数据上报要求至少有一条专家类别信息"));
    // The caption marks the required field with a * inside a span before its text, so only the
    // part after the span is compared.
    QVERIFY(fieldCaption(w->basicForm(), "A0101").contains(QStringLiteral("*</span>姓名：")));

    w->basicForm()->setValue(QStringLiteral("A0101"), QStringLiteral("尤今"));
    QVERIFY(w->save());
    // Saving without any A24 row still succeeds. The status note names the time of saving and what
    // the report lacks.
    QVERIFY(w->statusNote()->text().endsWith(QStringLiteral("保存。尚未填写专家类别信息，数据上报时会被拒绝。")));
    QVERIFY(w->statusNote()->text().startsWith(QStringLiteral("已于 ")));
    w->basicForm()->setValue(QStringLiteral("A0102"), QStringLiteral("YJ"));
    QCOMPARE(w->statusNote()->text(), QString());  // an edit makes the note stale

    addSetRow(w->setGrid(QStringLiteral("A24")), {{QStringLiteral("A2411"), QStringLiteral("人事部")}});
    // After a row is added, the entry shows the row count in place of the * mark.
    QCOMPARE(entry->text(), QStringLiteral("专家类别信息（1）"));
    QVERIFY(w->save());
    QVERIFY(w->statusNote()->text().endsWith(QStringLiteral("保存。")));

    // 确定 closes the window, so what the report lacks is said in a box.
    m_messages->expect(MsgResult::Yes);
    w->setGrid(QStringLiteral("A24"))->deleteRow();
    m_messages->expect(MsgResult::Ok);
    // OK saves and closes. With no A24 row left, the status note cannot be seen, so the same text
    // comes in a box answered with Ok.
    click(w.get(), QStringLiteral("cmdOk"));
    QCOMPARE(m_messages->lastText(), QStringLiteral("人员信息已保存。\n尚未填写专家类别信息，数据上报时会被拒绝。"));
    QCOMPARE(count(QStringLiteral("select count(*) from A24")), 0);
}

void TestPersonEditor::partyDatesSayWhichParty()
{
    auto w = editor(0, personId(20));
    // The second party's date field has its own caption, so the two dates cannot be mixed up.
    const QStringList captions{fieldCaption(w->basicForm(), "A0144"), fieldCaption(w->basicForm(), "A01044")};
    QCOMPARE(captions, (QStringList{QStringLiteral("政治面貌参加时间："), QStringLiteral("第二党派参加时间：")}));
}

// Dates typed in any accepted form, and dates stored with a time of day, show as yyyy-MM-dd.
void TestPersonEditor::datesShowInOneForm()
{
    storePerson(21, QStringLiteral("何平"));
    // The stored values carry a time of day and a T-form time. Both must show as plain dates in
    // the grid.
    gcnnDatabase.execute(QStringLiteral("insert into A16 (A00, A1601, A1604, A1607, A1699) values ('%1', '1991-03-04 08:30:00', "
                                        "'1992-05-06T00:00:00', '第三家', 3)").arg(personId(21)));
    auto w = editor(3, personId(21));
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QTableWidget *grid = w->setGrid(QStringLiteral("A16"))->grid();
    // Rows follow A1699, so row 0 is the 1988 row and row 2 the one inserted here. Column 0 shows
    // A1601 and column 1 shows A1604.
    QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("1988-07-01"));
    QCOMPARE(grid->item(2, 0)->text(), QStringLiteral("1991-03-04"));
    QCOMPARE(grid->item(2, 1)->text(), QStringLiteral("1992-05-06"));
    auto *started = static_cast<QLineEdit *>(w->basicForm()->field(QStringLiteral("A0134")));
    QCOMPARE(static_cast<QLineEdit *>(w->basicForm()->field(QStringLiteral("A0107")))->text(), QStringLiteral("1970-05-06"));
    started->setFocus();
    // "1990.7" has no day, so it is read as the first of July, the same way ParseDateText reads
    // "1965.03".
    QTest::keyClicks(started, QStringLiteral("1990.7"));
    QTest::keyClick(started, Qt::Key_Return);  // leaves the field
    // Return leaves the field, and the text is rewritten as 1990-07-01.
    QCOMPARE(started->text(), QStringLiteral("1990-07-01"));
}

// The whole road on the shipped database: the person window adds a person with a photo and a row
// in every information set through the real editor, edits the person, and deletes it.
void TestPersonEditor::addEditDeleteFromThePersonWindow()
{
    // The fixture starts the program's person window on the same folder. Its own unit code is what
    // new persons are expected to get.
    const PersonWindowFixture program(*m_folder, QStringLiteral("省科学技术厅"));
    const QString ownUnit = QLatin1String(PersonWindowFixture::kOwnUnitCode);
    frmPersonWh *window = program.window();
    QVERIFY(window);
    auto *list = window->findChild<ReportListView *>(QStringLiteral("lstvPerson"));
    // Looks up the person window's actions by object name. It returns nullptr when an action is
    // not found.
    const auto action = [window](const char *name) { return window->findChild<QAction *>(QLatin1String(name)); };

    QImage picture(600, 800, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString png = m_folder->file(QStringLiteral("portrait.png"));
    QVERIFY(picture.save(png));
    // The queued png is taken by the photo button clicked inside the drive.
    m_files->enqueue(png);
    bool leftOpen = false;
    onNextModal([](QWidget *w) {
        auto *editor = qobject_cast<FrmPersonEditor *>(w);
        typeTextAsKeys(child<QLineEdit>(editor, QStringLiteral("txtA0101")), QStringLiteral("蒋五"));
        click(editor->photoPage(), QStringLiteral("cmdPhoto"));
        for (const TableDef *set : InformationSets()) {
            // Picks the first text or memo column of each set other than A00 and the year columns,
            // and fills it with the set's caption, so every set gets exactly one row.
            const auto text = std::find_if(set->columns.cbegin(), set->columns.cend(), [](const ColumnDef &c) {
                return (c.kind == ColumnKind::Text || c.kind == ColumnKind::Memo) && c.name != QLatin1String("A00")
                       && !IsYearColumn(c);  // a year takes digits only
            });
            addSetRow(editor->setGrid(set->name), {{text->name, set->caption}});
        }
        click(editor, QStringLiteral("cmdOk"));
    }, &leftOpen);
    // The AddNew action opens the editor modally and blocks until the drive clicks OK.
    action("AddNew")->trigger();
    QVERIFY(!leftOpen);
    QCOMPARE(list->rowCount(), 1);
    QCOMPARE(list->rowText(0, 1), QStringLiteral("蒋五"));
    // Only one person exists, so the id is read without a where clause.
    const QString id = scalar(QStringLiteral("select A00 from A01")).toString();
    // Saving through the editor alone leaves A01B00 null, so this value comes from the person
    // window after the editor closes.
    QCOMPARE(scalar(QStringLiteral("select A01B00 from A01")).toString(), ownUnit);  // given by the person window
    for (const TableDef *set : InformationSets())
        QVERIFY2(count(QStringLiteral("select count(*) from %1 where A00 = '%2'").arg(set->name, id)) == 1, qPrintable(set->name));
    // The person window's editor uses gstrPhotoPath as its photo folder, not the folder that
    // editor() passes.
    const QString photo = QDir(gstrPhotoPath).filePath(id + QStringLiteral(".jpg"));
    QCOMPARE(QImage(photo).size(), kPortraitSize);

    onNextModal([](QWidget *w) {
        auto *editor = qobject_cast<FrmPersonEditor *>(w);
        // The editor opened by ModEdit loads one row per set for the current person.
        for (const TableDef *set : InformationSets())
            QVERIFY2(editor->setGrid(set->name)->rows().size() == 1, qPrintable(set->name));
        editor->basicForm()->setValue(QStringLiteral("A0101"), QStringLiteral("蒋伍"));
        click(editor, QStringLiteral("cmdOk"));
    }, &leftOpen);
    // ModEdit works on the current person in the list, which must be the one just added.
    QCOMPARE(window->currentPersonId(), id);
    action("ModEdit")->trigger();
    QVERIFY(!leftOpen);
    QCOMPARE(list->rowText(0, 1), QStringLiteral("蒋伍"));

    m_messages->expect(MsgResult::Yes);  // 删除当前人员吗？
    // After the queued Yes, deleting removes the person's rows from every set and the photo file,
    // as the checks below show.
    action("Delete")->trigger();
    QCOMPARE(list->rowCount(), 0);
    for (const TableDef *set : InformationSets())
        QVERIFY2(count(QStringLiteral("select count(*) from %1").arg(set->name)) == 0, qPrintable(set->name));
    QVERIFY(!QFile::exists(photo));
}

// QTEST_MAIN supplies main(), creates the application object and runs every private slot of
// TestPersonEditor.
QTEST_MAIN(TestPersonEditor)
#include "tst_personeditor.moc"
