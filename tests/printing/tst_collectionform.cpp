// The collection-form pages filled from the database: texts placed in named labels, line budgets
// of the tables, and the page drawn to PDF.
#include "TestSupport.h"
#include "app/MainModule.h"
#include "data/Database.h"
#include "printing/CollectionFormFill.h"
#include "printing/ReportRender.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTest>

namespace {
const QString kId = QStringLiteral("00000000-0000-0000-0000-00000000'001");
const QString kUnit = QStringLiteral("001000000000000");

// A text of CJK characters that CountTextLines gives exactly `lines` lines at `width`.
QString TextOfLines(int lines, int width)
{
    // Grows the text one 字 at a time and stops at the first length whose count reaches `lines`, so
    // the result is the shortest run of 字 with that count: TextOfLines(3, 6) is just long enough
    // to need a third line at width 6.
    QString text;
    while (CountTextLines(text, width) < lines)
        text += QStringLiteral("字");
    return text;
}

void Exec(const QString &sql)
{
    // Every statement of these tests goes through the global connection that init opens, and the
    // result of execute is not looked at.
    gcnnDatabase.execute(sql);
}

void AddPerson(const QString &id, const QString &name, int order, const QString &extraColumns = QString(),
               const QString &extraValues = QString())
{
    // The first arg fills %1 to %4 and the later ones fill the lowest markers left, %5 then %6.
    // extraColumns and extraValues must start with a comma, so that ", A0183" and ", '02'" give
    // "…, A01098, A0183) values ('id', 'name', 'unit', 1, '02')". The order goes in unquoted as a
    // number.
    Exec(QStringLiteral("insert into A01 (A00, A0101, A01B00, A01098%1) values ('%2', '%3', '%4', %5%6)")
             .arg(extraColumns, sqlEscape(id), sqlEscape(name), kUnit)
             .arg(order)
             .arg(extraValues));
}

void AddWorkHistory(const QString &id, const QStringList &places)
{
    // Months count down from 12, so the first place gets 2000-12-01 and the second 2000-11-01; the
    // first place given is the newest record.
    int month = 12;
    for (const QString &place : places)
        Exec(QStringLiteral("insert into A16 (A00, A1601, A1607, A1614) values ('%1', '2000-%2-01', '%3', '职员')")
                 .arg(sqlEscape(id))
                 .arg(month--, 2, 10, QLatin1Char('0'))
                 .arg(place));
}

// Picks the page's table by the field of its first column, for example "A1601" for the work
// history on page 2. The table must have at least one column, and a page without a match throws
// std::out_of_range.
const FormTable &Table(int page, const QString &firstField)
{
    for (const FormTable &t : FormTables(page)) {
        if (t.columns.first().field == firstField)
            return t;
    }
    throw std::out_of_range("no table");
}

QString PdfText(const QString &pdf)
{
    QProcess p;
    // "-layout" keeps the text in the page's positions and "-" sends it to standard output. If the
    // tool cannot run, the output is empty and every later contains check fails.
    p.start(QStringLiteral("pdftotext"), {"-layout", pdf, "-"});
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Pixels of the PDF's only page at 100 dots an inch that are coloured (not black, white or grey):
// on these pages only an emoji has colour.
int ColouredPixels(const QString &pdf)
{
    QProcess p;
    // With -singlefile, pdftoppm writes one image named after the output root plus ".png". The
    // PDF's own path is that root, which is why the image is read from pdf + ".png".
    p.start(QStringLiteral("pdftoppm"), {"-r", "100", "-png", "-singlefile", pdf, pdf});
    p.waitForFinished();
    const QImage image(pdf + QStringLiteral(".png"));
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            coloured += image.pixelColor(x, y).hsvSaturation() > 100 ? 1 : 0;
    }
    // A null image, when pdftoppm wrote nothing, gives -1 instead of 0, so the caller's check
    // fails with a value that stands out.
    return image.isNull() ? -1 : coloured;
}
} // namespace

// init and cleanup run around every slot, so each test starts from a fresh program folder,
// database and unit row.
class TestCollectionForm : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void rowCostIsAtLeastTwoLines_data();
    void rowCostIsAtLeastTwoLines();
    void workHistoryBudget_data();
    void workHistoryBudget();
    void tallRowsPushLaterRowsDown();
    void emptyTableStaysAsDesigned();
    void coverUnitName_data();
    void coverUnitName();
    void personalDataPage();
    void documentTypeMovesUpWhenLong_data();
    void documentTypeMovesUpWhenLong();
    void contributionAndUnitBlock();
    void measuredCellsHoldTheCountedLines();
    void everyPageRendersToPdf();
    void emojiPrintsOnEveryPage_data();
    void emojiPrintsOnEveryPage();

private:
    std::unique_ptr<ProgramFolderFixture> m_folder;
};

// Each test gets its own folder and opened database, and photos are looked up in its ExpertPhotos
// folder.
void TestCollectionForm::init()
{
    m_folder = std::make_unique<ProgramFolderFixture>();
    m_folder->openDatabase();
    gstrPhotoPath = m_folder->file(QStringLiteral("ExpertPhotos"));
    // The unit row's DmCod is kUnit, which AddPerson stores in A01B00. Its caption 本单位, full name
    // and B01007A are read back on the cover, page 1 and page 7.
    Exec(QStringLiteral("insert into B01 (DmCod, DmLevCod, DmCpt, B0101, B01002, B01007A) values "
                        "('%1', '001', '本单位', '本单位全称', '某路1号', '12345678')").arg(kUnit));
}

void TestCollectionForm::cleanup()
{
    // Closes the connection before the fixture is released, the reverse of the order init opened
    // them.
    gcnnDatabase.close();
    m_folder.reset();
}

void TestCollectionForm::rowCostIsAtLeastTwoLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cost");
    // A single space still costs the two-line minimum.
    QTest::newRow("blank") << " " << 2;
    QTest::newRow("one line") << TextOfLines(1, 6) << 2;
    QTest::newRow("three lines") << TextOfLines(3, 6) << 3;
    // The CR LF pairs add no lines: three short phrases joined by them still cost 2.
    QTest::newRow("line breaks are not counted") << QStringLiteral("短句\r\n短句\r\n短句") << 2;
}

void TestCollectionForm::rowCostIsAtLeastTwoLines()
{
    QFETCH(QString, text);
    // The second pair, an empty text at width 0, must not raise the cost, so the expected cost
    // follows the first text at width 6 alone.
    QTEST(RowLineCost({{text, 6}, {QString(), 0}}), "cost");
}

void TestCollectionForm::workHistoryBudget_data()
{
    QTest::addColumn<int>("tallRecords");
    QTest::addColumn<int>("shortRecords");
    QTest::addColumn<int>("printed");
    // 3 + 3 + 3 + 2 + 2 = 13 of the budget of 14; a sixth record would need 15.
    QTest::newRow("three tall, four short") << 3 << 4 << 5;
    // Seven records at 2 lines each use exactly the 14-line budget and all seven rows.
    QTest::newRow("seven short fill every row") << 0 << 7 << 7;
    // Nine short records still print only seven, one per row of the table.
    QTest::newRow("more records than rows") << 0 << 9 << 7;
    // Four tall records use 12 of the 14 lines.
    QTest::newRow("four tall") << 4 << 0 << 4;
}

void TestCollectionForm::workHistoryBudget()
{
    QFETCH(int, tallRecords);
    QFETCH(int, shortRecords);
    QFETCH(int, printed);
    AddPerson(kId, QStringLiteral("王建国"), 1);
    QStringList places;
    for (int i = 0; i < tallRecords; ++i)
        places << TextOfLines(3, 6) + QString::number(i);
    for (int i = 0; i < shortRecords; ++i)
        places << QStringLiteral("所%1").arg(i);
    AddWorkHistory(kId, places);

    // FillFormTable fills only this table on a bare design and returns how many records it
    // printed.
    ReportDesign page = CreateFormDesign(2);
    const FormTable &table = Table(2, QStringLiteral("A1601"));
    QCOMPARE(FillFormTable(page, gcnnDatabase, table, kId), printed);
    // Rows past the printed count must be hidden. Printed rows show the places in insertion order,
    // which AddWorkHistory's falling months make newest first.
    for (int row = 1; row <= table.rows; ++row) {
        const QString cell = QStringLiteral("LblA1607_%1").arg(row);
        QCOMPARE(page.isVisible(cell), row <= printed);
        if (row <= printed)
            QCOMPARE(page.caption(cell), places[row - 1]);
    }
    // Records come newest first, as the statement orders them.
    QCOMPARE(page.caption(QStringLiteral("LblA1601_1")), QStringLiteral("2000.12"));
}

void TestCollectionForm::tallRowsPushLaterRowsDown()
{
    // The first record is 3 lines, one more than the two-line minimum, so its cell grows by one
    // line and both later rows move down by that amount.
    AddPerson(kId, QStringLiteral("王建国"), 1);
    AddWorkHistory(kId, {TextOfLines(3, 6), QStringLiteral("短"), QStringLiteral("短")});
    ReportDesign page = CreateFormDesign(2);
    // An unfilled design of the same page is kept as the reference for the designed positions.
    const ReportDesign designed = CreateFormDesign(2);
    FillFormTable(page, gcnnDatabase, Table(2, QStringLiteral("A1601")), kId);
    const auto top = [](const ReportDesign &d, int row) { return d.top(QStringLiteral("LblA1607_%1").arg(row)); };
    QCOMPARE(top(page, 1), top(designed, 1));
    QCOMPARE(top(page, 2), top(designed, 2) + kCellLineHeight);
    QCOMPARE(top(page, 3), top(designed, 3) + kCellLineHeight);
    QCOMPARE(page.control(QStringLiteral("LblA1607_1")).height,
             designed.control(QStringLiteral("LblA1607_1")).height + kCellLineHeight);
}

void TestCollectionForm::emptyTableStaysAsDesigned()
{
    AddPerson(kId, QStringLiteral("王建国"), 1);
    const ReportDesign page = FillFormPage(2, gcnnDatabase, kId, gstrPhotoPath);
    // With no A24 records, the five rows stay visible with empty captions instead of being hidden.
    for (int row = 1; row <= 5; ++row)
        QVERIFY(page.isVisible(QStringLiteral("LblA2404_%1").arg(row)));
    QCOMPARE(page.caption(QStringLiteral("LblA2404_1")), QString());
}

void TestCollectionForm::coverUnitName_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<QString>("secondLine");
    // The unit caption is split after 14 characters: 14 characters fit on the first label, and
    // with 15 the 五 moves to LblA01B00_2.
    QTest::newRow("14 characters") << "一二三四五六七八九十一二三四" << "一二三四五六七八九十一二三四" << "";
    QTest::newRow("15 characters") << "一二三四五六七八九十一二三四五" << "一二三四五六七八九十一二三四" << "五";
}

void TestCollectionForm::coverUnitName()
{
    QFETCH(QString, unit);
    QFETCH(QString, secondLine);
    // The statement has no where clause, so it renames the unit row that init inserted.
    Exec(QStringLiteral("update B01 set DmCpt = '%1'").arg(unit));
    AddPerson(kId, QStringLiteral("王建国"), 1);
    const ReportDesign cover = FillFormPage(0, gcnnDatabase, kId, gstrPhotoPath);
    QCOMPARE(cover.caption(QStringLiteral("lblA0101")), QStringLiteral("王建国"));
    QTEST(cover.caption(QStringLiteral("lblA01B00")), "firstLine");
    QCOMPARE(cover.isVisible(QStringLiteral("LblA01B00_2")), !secondLine.isEmpty());
    // The second label and the control "line2" show only when a second line exists.
    QCOMPARE(cover.isVisible(QStringLiteral("line2")), !secondLine.isEmpty());
    if (!secondLine.isEmpty())
        QCOMPARE(cover.caption(QStringLiteral("LblA01B00_2")), secondLine);
}

void TestCollectionForm::personalDataPage()
{
    // The first code of ZB01 is used as the place, so the expected caption comes from the same
    // row.
    Recordset place = gcnnDatabase.openRecordset(QStringLiteral("select top 1 DmCod, DmCpt from ZB01 order by DmCod"));
    const QString placeCode = VariantText(place.value(QStringLiteral("DmCod")));
    // A0104 '1' must print as 男, A01024 1 as 是 and A01026 0 as 否. A01028 is left unset and prints
    // empty.
    AddPerson(kId, QStringLiteral("王建国"), 1, QStringLiteral(", A0107, A0104, A01024, A01026, A0114"),
              QStringLiteral(", '1982-02-02', '1', 1, 0, '%1'").arg(placeCode));
    const QString other = QStringLiteral("00000000-0000-0000-0000-000000000002");
    // A second person with only the required columns, for the empty cases checked at the end.
    AddPerson(other, QStringLiteral("李娜"), 2);
    Exec(QStringLiteral("insert into A37 (A00, A3701, A3711) values ('%1', '某路1号', '某街2号')").arg(sqlEscape(kId)));
    // Of two A08 rows, page 1 must show the school of the later date, 1986-07-01.
    Exec(QStringLiteral("insert into A08 (A00, A0814, A0807) values ('%1', '某大学', '1980-07-01'), "
                        "('%1', '某研究生院', '1986-07-01')").arg(sqlEscape(kId)));
    QImage photo(60, 80, QImage::Format_RGB32);
    photo.fill(Qt::red);
    // The photo is found by the person's id as <id>.jpg in the photo folder.
    QVERIFY(photo.save(QDir(gstrPhotoPath).filePath(kId + ".jpg")));

    const ReportDesign page = FillFormPage(1, gcnnDatabase, kId, gstrPhotoPath);
    QCOMPARE(page.caption(QStringLiteral("LblA0101")), QStringLiteral("王建国"));
    QCOMPARE(page.caption(QStringLiteral("LblA0107")), QStringLiteral("1982年02月02日"));
    QCOMPARE(page.caption(QStringLiteral("LblA0104")), QStringLiteral("男"));
    QCOMPARE(page.caption(QStringLiteral("LblA0114")), VariantText(place.value(QStringLiteral("DmCpt"))));
    QCOMPARE(page.caption(QStringLiteral("LblA01024")), QStringLiteral("是"));
    QCOMPARE(page.caption(QStringLiteral("LblA01026")), QStringLiteral("否"));
    QCOMPARE(page.caption(QStringLiteral("LblA01028")), QString());
    QCOMPARE(page.caption(QStringLiteral("lblA01B00")), QStringLiteral("本单位"));
    QCOMPARE(page.caption(QStringLiteral("lblA3711")), QStringLiteral("某街2号"));
    QCOMPARE(page.caption(QStringLiteral("LblA0814")), QStringLiteral("某研究生院"));
    QVERIFY(!page.control(QStringLiteral("imgPhoto")).picture.isNull());

    const ReportDesign without = FillFormPage(1, gcnnDatabase, other, gstrPhotoPath);
    // A missing date still prints the 年月日 frame, and a missing address prints a single space.
    QCOMPARE(without.caption(QStringLiteral("LblA0107")), QStringLiteral("年月日"));
    QCOMPARE(without.caption(QStringLiteral("LblA3701")), QStringLiteral(" "));
    QCOMPARE(without.caption(QStringLiteral("LblA0814")), QString());
    // No photo file exists for this person, so the picture stays null.
    QVERIFY(without.control(QStringLiteral("imgPhoto")).picture.isNull());
}

void TestCollectionForm::documentTypeMovesUpWhenLong_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<double>("raised");
    QTest::newRow("居民身份证") << "01" << 0.0;
    // The seven-character caption of code 02 lifts the label 130 units above its designed top,
    // while code 01 leaves it in place.
    QTest::newRow("临时居民身份证, 7 characters") << "02" << 130.0;
}

void TestCollectionForm::documentTypeMovesUpWhenLong()
{
    QFETCH(QString, code);
    QFETCH(double, raised);
    AddPerson(kId, QStringLiteral("王建国"), 1, QStringLiteral(", A0183"), QStringLiteral(", '%1'").arg(code));
    const ReportDesign page = FillFormPage(1, gcnnDatabase, kId, gstrPhotoPath);
    QCOMPARE(page.top(QStringLiteral("LblA0183")), CreateFormDesign(1).top(QStringLiteral("LblA0183")) - raised);
}

void TestCollectionForm::contributionAndUnitBlock()
{
    AddPerson(kId, QStringLiteral("王建国"), 1);
    Exec(QStringLiteral("insert into A17 (A00, A1701) values ('%1', '主要贡献')").arg(sqlEscape(kId)));
    QCOMPARE(FillFormPage(3, gcnnDatabase, kId, gstrPhotoPath).caption(QStringLiteral("LblGX")),
             QStringLiteral("主要贡献"));
    // Page 7 shows the unit row from init. The unset B0157 prints a single space, and LblB01001
    // keeps the fixed text 无需填写.
    const ReportDesign page7 = FillFormPage(7, gcnnDatabase, kId, gstrPhotoPath);
    QCOMPARE(page7.caption(QStringLiteral("LblB0101")), QStringLiteral("本单位全称"));
    QCOMPARE(page7.caption(QStringLiteral("LblB01007A")), QStringLiteral("12345678"));
    QCOMPARE(page7.caption(QStringLiteral("LblB0157")), QStringLiteral(" "));
    QCOMPARE(page7.caption(QStringLiteral("LblB01001")), QStringLiteral("无需填写"));
}

// The line budget is only right when a measured cell, made as tall as the lines CountTextLines
// counts, holds its text at the cell's own font size in no more lines.
void TestCollectionForm::measuredCellsHoldTheCountedLines()
{
    // Pages before 2 have no tables, so only pages from 2 on are checked.
    for (int page = 2; page < kFormPageCount; ++page) {
        const ReportDesign design = CreateFormDesign(page);
        for (const FormTable &table : FormTables(page)) {
            for (const FormColumn &column : table.columns) {
                // Columns with measured 0 do not count towards the line budget and are skipped.
                if (column.measured == 0)
                    continue;
                ReportControl cell = design.control(QStringLiteral("Lbl%1_1").arg(column.field));
                // The designed height is taken as the height of two lines, the minimum any row
                // costs.
                const double twoLines = cell.height;
                for (int lines = 1; lines <= 4; ++lines) {
                    cell.caption = TextOfLines(lines, column.measured);
                    // Each line past two adds one kCellLineHeight, as a filled row grows: at 4
                    // lines the height is twoLines plus 2 × kCellLineHeight.
                    cell.height = twoLines + (qMax(lines, 2) - 2) * kCellLineHeight;
                    const LabelSetting setting = SetLabelText(cell);
                    // The text must keep the cell's designed font size and take no more lines than
                    // were counted.
                    QVERIFY2(setting.points == cell.font.points && setting.lines.size() <= lines,
                             qPrintable(QStringLiteral("%1, %2 lines: %3 at %4 pt")
                                            .arg(cell.name)
                                            .arg(lines)
                                            .arg(setting.lines.size())
                                            .arg(setting.points)));
                }
            }
        }
    }
}

// Every page of a person with some data draws to PDF with its texts and page number.
void TestCollectionForm::everyPageRendersToPdf()
{
    AddPerson(kId, QStringLiteral("王建国"), 1, QStringLiteral(", A0107"), QStringLiteral(", '1982-02-02'"));
    AddWorkHistory(kId, {TextOfLines(3, 6), QStringLiteral("某大学化学系")});
    QImage photo(60, 80, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    QVERIFY(photo.save(QDir(gstrPhotoPath).filePath(kId + ".jpg")));
    QTemporaryDir out;
    for (int page = 0; page < kFormPageCount; ++page) {
        const QString pdf = out.filePath(QStringLiteral("page%1.pdf").arg(page));
        QVERIFY(SaveReportPdf({FillFormPage(page, gcnnDatabase, kId, gstrPhotoPath)}, pdf));
        const QString text = PdfText(pdf);
        // Every page but the cover carries its number as --N--.
        QVERIFY2(page == 0 || text.contains(QStringLiteral("--%1--").arg(page)), qPrintable(text));
        if (page <= 1)
            QVERIFY2(text.contains(QStringLiteral("王建国")), qPrintable(text));
        if (page == 1)
            QVERIFY2(text.contains(QStringLiteral("1982年02月02日")), qPrintable(text));
        if (page == 2)
            QVERIFY2(text.contains(QStringLiteral("某大学化学系")), qPrintable(text));
    }
    // For looking at the layout: WELVARIN_KEEP_PAGES=<folder> keeps the PDFs (pdftoppm turns them into images).
    if (qEnvironmentVariableIsSet("WELVARIN_KEEP_PAGES")) {
        // The temporary folder is removed when the test ends, so the PDFs are copied out first.
        // QFile::copy does not overwrite files already in the target folder.
        for (int page = 0; page < kFormPageCount; ++page)
            QFile::copy(out.filePath(QStringLiteral("page%1.pdf").arg(page)),
                        QDir(qEnvironmentVariable("WELVARIN_KEEP_PAGES")).filePath(QStringLiteral("page%1.pdf").arg(page)));
    }
}

void TestCollectionForm::emojiPrintsOnEveryPage_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("label");
    QTest::newRow("cover, name") << 0 << "lblA0101";
    QTest::newRow("page 1, name") << 1 << "LblA0101";
    QTest::newRow("page 2, table cell") << 2 << "LblA2411_1";
}

// An emoji that only the colour emoji font draws is drawn on the PDF (and so on paper), in a
// small table cell as in the name: a PDF takes no bitmap glyphs, so they are placed as pictures.
void TestCollectionForm::emojiPrintsOnEveryPage()
{
    QFETCH(int, page);
    QFETCH(QString, label);
    // The font substitutions are installed before any page is laid out, so that the emoji can be
    // drawn with the colour font.
    InstallReportFontSubstitutions();
    const QString party = QStringLiteral("\U0001F389");
    AddPerson(kId, QStringLiteral("王") + party, 1);
    // The A24 row puts the emoji into the award text that page 2 shows in LblA2411_1.
    Exec(QStringLiteral("insert into A24 (A00, A2404, A2407, A2411) values ('%1', '1', '2001', '单位%2授予')")
             .arg(sqlEscape(kId), party));
    const ReportDesign design = FillFormPage(page, gcnnDatabase, kId, gstrPhotoPath);
    QVERIFY(design.caption(label).contains(party));
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("page.pdf"));
    QVERIFY(SaveReportPdf({design}, pdf));
    const int coloured = ColouredPixels(pdf);
    // More than 20 coloured pixels at 100 dots an inch shows that the emoji was drawn. A result of
    // -1 means the page could not be turned into an image.
    QVERIFY2(coloured > 20, qPrintable(QStringLiteral("%1 coloured pixels").arg(coloured)));
}

// The class is declared in this .cpp file, so its moc output is included here for Q_OBJECT to
// link.
QTEST_MAIN(TestCollectionForm)
#include "tst_collectionform.moc"
