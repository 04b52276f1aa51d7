// The spreadsheet export: the written workbook is read back (an .xlsx is a ZIP of XML parts) and
// its cells compared; the desktop's opening of the file is replaced by a URL handler.
#include "TestSupport.h"

#include "app/FrmMain.h"
#include "app/MainModule.h"
#include "app/SharedRoutines.h"
#include "data/Database.h"
#include "persons/ExportListViewToExcel.h"
#include "persons/frmPersonWh.h"

#include <QAction>
#include <QDate>
#include <QToolBar>
#include <QDesktopServices>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>
#include <QXmlStreamReader>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace {

// Opens the archive with libarchive's ZIP reader and walks its headers in order until a path
// equals member exactly, then reads that entry's bytes into a buffer sized from its header. An
// archive that cannot be opened, or has no such entry, gives an empty array, and the XML readers
// below then find nothing. The unique_ptr's deleter frees the reader on every return.
QByteArray ZipMember(const QString &zipPath, const QString &member)
{
    std::unique_ptr<archive, decltype(&archive_read_free)> a(archive_read_new(), archive_read_free);
    archive_read_support_format_zip(a.get());
    if (archive_read_open_filename(a.get(), QFile::encodeName(zipPath).constData(), 16384) != ARCHIVE_OK)
        return {};
    archive_entry *entry = nullptr;
    while (archive_read_next_header(a.get(), &entry) == ARCHIVE_OK) {
        if (QString::fromUtf8(archive_entry_pathname(entry)) != member)
            continue;
        QByteArray data(archive_entry_size(entry), Qt::Uninitialized);
        archive_read_data(a.get(), data.data(), data.size());
        return data;
    }
    return {};
}

// Cells of the first sheet: the text of every cell by its reference ("A1"), for string cells only (shared or
// inline); a cell of any other type is entered as "<type>" so that the comparison shows it.
struct Sheet {
    QMap<QString, QString> cells;
    QStringList cellStyles;  // the s attribute of every cell
    QStringList textStyles;  // indexes of the cell formats whose number format is text (49, "@")
    QString text(const QString &ref) const { return cells.value(ref); }
    // Takes the digits after the first character of each reference, so "C4" counts as row 4, and
    // returns the highest row seen. This holds only for one-letter columns, and an empty sheet
    // gives 0.
    int rowCount() const
    {
        int rows = 0;
        for (const QString &ref : cells.keys())
            rows = std::max(rows, ref.mid(1).toInt());
        return rows;
    }
};

// Builds the shared string table in document order. Each <si> opens a new entry and every <t>
// inside it is appended, so an item split into formatted runs comes back as one string. A cell of
// type "s" holds an index into this list.
QStringList SharedStrings(const QByteArray &xml)
{
    QStringList strings;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("si"))
            strings << QString();
        else if (r.isStartElement() && r.name() == QLatin1String("t"))
            strings.last() += r.readElementText();
    }
    return strings;
}

// Counts <xf> elements only while inside <cellXfs>, because a cell's s attribute indexes that
// list, and the flag leaves out <xf> entries of other sections. If the second cellXfs entry has
// numFmtId 49, the result is {"1"}. Indexes are kept as text so they compare directly with
// Sheet::cellStyles.
QStringList TextStyles(const QByteArray &xml)
{
    QStringList styles;
    QXmlStreamReader r(xml);
    bool inCellXfs = false;
    int index = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("cellXfs"))
            inCellXfs = true;
        else if (r.isEndElement() && r.name() == QLatin1String("cellXfs"))
            inCellXfs = false;
        else if (inCellXfs && r.isStartElement() && r.name() == QLatin1String("xf")) {
            if (r.attributes().value(QLatin1String("numFmtId")) == QLatin1String("49"))
                styles << QString::number(index);
            ++index;
        }
    }
    return styles;
}

// Loads the string table and the styles first, then visits every <c> of the first worksheet and
// stores its s attribute and its display text under its r reference.
Sheet ReadSheet(const QString &path)
{
    const QStringList strings = SharedStrings(ZipMember(path, QStringLiteral("xl/sharedStrings.xml")));
    Sheet sheet;
    sheet.textStyles = TextStyles(ZipMember(path, QStringLiteral("xl/styles.xml")));
    QXmlStreamReader r(ZipMember(path, QStringLiteral("xl/worksheets/sheet1.xml")));
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement() || r.name() != QLatin1String("c"))
            continue;
        const QString ref = r.attributes().value(QLatin1String("r")).toString();
        const QString type = r.attributes().value(QLatin1String("t")).toString();
        sheet.cellStyles << r.attributes().value(QLatin1String("s")).toString();
        QString value;
        QString inlineText;
        // Reads the cell's children up to its end tag. <v> is the value or the string index, and
        // <is> is flattened together with its child <t> elements. Anything else is skipped, so the
        // loop never leaves this cell.
        while (r.readNextStartElement()) {
            if (r.name() == QLatin1String("v"))
                value = r.readElementText();
            else if (r.name() == QLatin1String("is"))
                inlineText = r.readElementText(QXmlStreamReader::IncludeChildElements);
            else
                r.skipCurrentElement();
        }
        // A shared cell with value "2" becomes strings[2], or empty if that index is out of range.
        // An inline cell gives its text. A numeric cell has no t attribute and becomes "<>", and
        // t="b" becomes "<b>", so any non-text cell fails the string comparisons.
        sheet.cells[ref] = type == QLatin1String("s")           ? strings.value(value.toInt())
                           : type == QLatin1String("inlineStr") ? inlineText
                                                                : QStringLiteral("<%1>").arg(type);
    }
    return sheet;
}

// Three rows; the first and third are ticked.
void FillList(QTreeWidget *list)
{
    list->setColumnCount(3);
    list->setHeaderLabels({QStringLiteral("序号"), QStringLiteral("姓名"), QStringLiteral("单位代码")});
    const QStringList rows[] = {
        {QStringLiteral("1"), QStringLiteral("  张伟 "), QStringLiteral("001")},
        {QStringLiteral("2"), QStringLiteral("O'Brien"), QStringLiteral("001001")},
        {QStringLiteral("3"), QStringLiteral("李娜"), QStringLiteral("2024-01-05")},
    };
    for (int i = 0; i < 3; ++i) {
        auto *item = new QTreeWidgetItem(list, rows[i]);
        item->setCheckState(0, i == 1 ? Qt::Unchecked : Qt::Checked);
    }
}

// Receives the URLs the desktop would open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Must be a slot, because setUrlHandler is given the method by name and calls it through the
    // meta-object system.
    void open(const QUrl &url) { urls << url; }
};

} // namespace

class TestExcel : public QObject {
    Q_OBJECT
private slots:
    void sheetLayout_data();
    void sheetLayout();
    void everyCellIsText();
    void unwritablePathRaises();
    void personWindowButtonOpensWorkbook();
    void cancelReplaceAndFailure();
    void defaultNameIsAPlainFileName();
    void withoutSpreadsheetProgramNamesTheFile();
};

// Each row gives the expected first, second and last sheet rows and the row count. All rows:
// header plus three persons makes 4, with the padded name trimmed. Ticked only: an extra 序号 column
// numbers the two ticked persons 1 and 2, while the list's own column keeps 1 and 3; header plus
// two makes 3. Empty list: only the header, so row 1 is also the last row, and row2 is empty to
// skip its check.
void TestExcel::sheetLayout_data()
{
    QTest::addColumn<bool>("tickedOnly");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<QStringList>("row1");
    QTest::addColumn<QStringList>("row2");
    QTest::addColumn<QStringList>("lastRow");
    QTest::addColumn<int>("rowCount");
    const QStringList header{QStringLiteral("序号"), QStringLiteral("姓名"), QStringLiteral("单位代码")};
    QTest::newRow("all rows") << false << false << header
                              << QStringList{QStringLiteral("1"), QStringLiteral("张伟"), QStringLiteral("001")}
                              << QStringList{QStringLiteral("3"), QStringLiteral("李娜"), QStringLiteral("2024-01-05")}
                              << 4;
    QTest::newRow("ticked only, numbered without gaps")
        << true << false << QStringList{QStringLiteral("序号")} + header
        << QStringList{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("张伟"), QStringLiteral("001")}
        << QStringList{QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("李娜"), QStringLiteral("2024-01-05")}
        << 3;
    QTest::newRow("empty list") << false << true << header << QStringList() << header << 1;
}

void TestExcel::sheetLayout()
{
    QFETCH(bool, tickedOnly);
    QFETCH(bool, empty);
    QFETCH(QStringList, row1);
    QFETCH(QStringList, row2);
    QFETCH(QStringList, lastRow);
    QFETCH(int, rowCount);
    QTreeWidget list;
    FillList(&list);
    // clear() removes the items but keeps the header labels, so a header row is still written.
    if (empty)
        list.clear();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.xlsx"));
    // Writes straight to the path, with no dialog and no message.
    WriteListViewWorkbook(&list, tickedOnly, path);

    const Sheet sheet = ReadSheet(path);
    QCOMPARE(sheet.rowCount(), rowCount);
    // Builds "A<row>", "B<row>" and so on for the first columns cells of a row. A missing cell
    // reads as empty.
    const auto rowTexts = [&sheet](int row, int columns) {
        QStringList texts;
        for (int c = 0; c < columns; ++c)
            texts << sheet.text(QStringLiteral("%1%2").arg(QChar('A' + c)).arg(row));
        return texts;
    };
    QCOMPARE(rowTexts(1, row1.size()), row1);
    if (!row2.isEmpty())
        QCOMPARE(rowTexts(2, row2.size()), row2);
    // For the empty list rowCount is 1, so the header is checked again here.
    QCOMPARE(rowTexts(rowCount, lastRow.size()), lastRow);
}

void TestExcel::everyCellIsText()
{
    QTreeWidget list;
    FillList(&list);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.xlsx"));
    WriteListViewWorkbook(&list, false, path);
    const Sheet sheet = ReadSheet(path);
    QCOMPARE(sheet.textStyles.size(), 1);
    // Four rows of three columns give 12 cells, and each must use the one format whose number
    // format is text, date-like codes included.
    QCOMPARE(sheet.cellStyles.size(), 12);
    for (const QString &style : sheet.cellStyles)
        QCOMPARE(style, sheet.textStyles.first());
    // Only the list's columns are formatted: the sheet's used range is the list, not A1:XFD….
    const QByteArray xml = ZipMember(path, QStringLiteral("xl/worksheets/sheet1.xml"));
    // A1:C4 is three columns by four rows.
    QVERIFY(xml.contains(QByteArray("<dimension ref=\"A1:C4\"/>")));
    // 16384 is the sheet's last column number (XFD), so finding it anywhere would mean a column
    // range reaching the edge of the sheet.
    QVERIFY(!xml.contains(QByteArray("16384")));
}

void TestExcel::unwritablePathRaises()
{
    QTreeWidget list;
    FillList(&list);
    QTemporaryDir dir;
    // The folder "missing" is never created inside the temporary folder, so the file cannot be
    // written and the call must throw.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             WriteListViewWorkbook(&list, false, dir.filePath(QStringLiteral("missing/list.xlsx"))));
}

// Drives the export from the person window. One unit and one person are seeded, and the save
// dialog answers with a name that lacks the suffix. TMPDIR points at an empty folder that must
// stay empty, and file URLs go to a catcher instead of the desktop. The globals are set before
// FrmMain is built.
void TestExcel::personWindowButtonOpensWorkbook()
{
    ProgramFolderFixture folder;
    folder.openDatabase();
    gcnnDatabase.execute(QStringLiteral(
        "insert into B01 (DmCod,DmLevCod,DmCpt) values ('001000000000000','001','省科学技术厅')"));
    gcnnDatabase.execute(QStringLiteral(
        "insert into A01 (A00,A0101,A01B00,A01098,A0104) values ('P1','张伟','001000000000000',1,'1')"));
    MessageRecorder messages;
    FileDialogQueue files;
    QTemporaryDir chosen;
    files.enqueue(chosen.filePath(QStringLiteral("名单")));  // the suffix is added
    // Whatever the export makes on the way must not stay in the temporary folder.
    QTemporaryDir temp;
    // Kept so the environment can be restored once the windows are gone.
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    gintEdition = 1;
    gblnShowUnitTree = true;
    gstrUnitCode = QStringLiteral("001000000000000");
    gstrUnitName = QStringLiteral("省科学技术厅");
    gstrPhotoPath = folder.file(QStringLiteral("ExpertPhotos"));
    UrlCatcher catcher;
    // Sends QDesktopServices::openUrl calls for file: URLs to catcher.open. The handler is removed
    // again before the checks.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    {
        // Scoped so the main window and the person window are destroyed before the handler, TMPDIR
        // and the database are undone and the files are inspected.
        FrmMain main;
        gfrmMain = &main;
        main.show();
        main.PersonDataEdit();
        auto *window = qobject_cast<frmPersonWh *>(main.childWindows().value(0));
        QVERIFY(window);
        QAction *button = window->findChild<QAction *>(QStringLiteral("ExportToExcel"));
        QVERIFY(button && button->isEnabled());
        auto *bar = window->findChild<QToolBar *>(QStringLiteral("tbList"));
        // Clicks the tool button that the toolbar made for the action, as a user would, rather
        // than triggering the action directly.
        QTest::mouseClick(bar->widgetForAction(button), Qt::LeftButton);
    }
    gfrmMain = nullptr;
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    qputenv("TMPDIR", oldTemp);
    gcnnDatabase.close();
    QVERIFY(messages.verifyAndReset());

    // The user was asked where to, in the documents folder, under the unit's name and today's date.
    QCOMPARE(files.requests.size(), 1);
    QCOMPARE(files.requests.first().kind, FileDialogRequest::Save);
    QCOMPARE(files.requests.first().caption, QStringLiteral("输出到 Excel"));
    // The dialog's starting path is a full file name in the documents folder, built from the unit
    // name and today's date.
    QCOMPARE(files.requests.first().directory,
             QDir(GetMyDocumentsPath())
                 .filePath(QStringLiteral("省科学技术厅_人员列表_%1.xlsx")
                               .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))));
    const QString path = chosen.filePath(QStringLiteral("名单.xlsx"));
    // Exactly one URL was opened: the saved workbook, with its suffix added.
    QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(path)});
    const Sheet sheet = ReadSheet(path);
    QCOMPARE(sheet.rowCount(), 2);
    QVERIFY(sheet.cells.values().contains(QStringLiteral("张伟")));
    // Hidden entries are listed too, so a lock file or a half-written file beside the workbook
    // would fail this check.
    QCOMPARE(QDir(chosen.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("名单.xlsx")});
    QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void TestExcel::cancelReplaceAndFailure()
{
    QTreeWidget list;
    FillList(&list);
    MessageRecorder messages;
    FileDialogQueue files;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.xlsx"));

    // Cancelled: nothing written, nothing said.
    ExportListViewToExcel(&list, false);
    // Nothing was written to the folder.
    QVERIFY(QDir(dir.path()).isEmpty());

    // An existing file is replaced only on 是; 否 is the default answer.
    QFile old(path);
    // A file with known content, so that a refused replacement can be detected.
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("keep");
    old.close();
    files.enqueue(path);
    messages.expect(MsgResult::No);
    ExportListViewToExcel(&list, false);
    // The path in the question uses the platform's separators.
    QCOMPARE(messages.lastText(), QStringLiteral("文件“%1”已存在，要替换它吗？").arg(QDir::toNativeSeparators(path)));
    QCOMPARE(messages.shown.last().defaultButton, MsgDefault::Second);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("keep"));
    old.close();

    // The same path again, and this time the question is answered 是.
    files.enqueue(path);
    messages.expect(MsgResult::Yes);
    messages.expect(MsgResult::Ok);  // no spreadsheet program on the offscreen platform
    ExportListViewToExcel(&list, false);
    // B2 is the first person's name, trimmed, which shows that the old content was replaced by a
    // workbook.
    QCOMPARE(ReadSheet(path).text(QStringLiteral("B2")), QStringLiteral("张伟"));
    // Only the workbook remains, so the replacement left no temporary or backup file beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("list.xlsx")});

    // A folder that is not there: the failure is raised and nothing is left.
    files.enqueue(dir.filePath(QStringLiteral("missing/list.xlsx")));
    // The error leaves ExportListViewToExcel as an exception.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, ExportListViewToExcel(&list, false));
    QVERIFY(messages.verifyAndReset());
}

void TestExcel::defaultNameIsAPlainFileName()
{
    const QDate day(2026, 3, 9);
    // The unit name is trimmed, an empty unit drops its part together with the following
    // underscore, and "/" and ":" become "_". The date is written yyyy-MM-dd, with month and day
    // zero-padded.
    QCOMPARE(DefaultWorkbookName(QStringLiteral(" 省科学技术厅 "), day), QStringLiteral("省科学技术厅_人员列表_2026-03-09.xlsx"));
    QCOMPARE(DefaultWorkbookName(QString(), day), QStringLiteral("人员列表_2026-03-09.xlsx"));
    QCOMPARE(DefaultWorkbookName(QStringLiteral("农科院/作物所:一室"), day),
             QStringLiteral("农科院_作物所_一室_人员列表_2026-03-09.xlsx"));
}

// The offscreen platform opens no documents, as a desktop without a spreadsheet program.
void TestExcel::withoutSpreadsheetProgramNamesTheFile()
{
    QTreeWidget list;
    FillList(&list);
    MessageRecorder messages;
    FileDialogQueue files;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ticked.xlsx"));
    files.enqueue(path);
    messages.expect(MsgResult::Ok);
    // tickedOnly is true, so the first column is the added numbering column and A1 holds its 序号
    // heading.
    ExportListViewToExcel(&list, true);
    // The only box is the information box that names the written file.
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown.first().icon, MsgIcon::Information);
    QCOMPARE(messages.lastText(),
             QStringLiteral("列表已写入文件 %1，但本机没有能打开它的电子表格程序。").arg(QDir::toNativeSeparators(path)));
    QCOMPARE(ReadSheet(path).text(QStringLiteral("A1")), QStringLiteral("序号"));
    QVERIFY(messages.verifyAndReset());
}

// Creates the application and runs every private slot. The moc include is needed because the
// Q_OBJECT classes are declared in this .cpp.
QTEST_MAIN(TestExcel)
#include "tst_excel.moc"
