// PDF export of the collection form for 100 persons × 8 pages, through the output window's
// export (driver, page filling, fitted text layout, progress dialog), against a bare QPdfWriter
// that fills the same pages and draws the same items with QPainter::drawText: one combined file,
// and one file per person.
#include "BenchSupport.h"

#include "app/MainModule.h"
#include "data/Database.h"
#include "printing/CollectionForm.h"
#include "printing/CollectionFormFill.h"
#include "printing/PdfExport.h"
#include "printing/ReportRender.h"
#include "printing/clsOstrel.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {
constexpr int kPersons = 100;
const QString kUnit = QStringLiteral("001000000000000");

QString Repeat(const QString &pattern, int length)
{
    QString text;
    while (text.size() < length)
        text += pattern;
    return text.left(length);
}

// A copy of the shipped database with kPersons persons, every form table filled with as many rows
// as the form has, texts of a typical length.
struct FormDatabase {
    QTemporaryDir dir;
    QString a00List;

    FormDatabase()
    {
        QFile::copy(QStringLiteral(WELVARIN_BUILD_DIR "/Dravik.mdb"), dir.filePath(QStringLiteral("Dravik.mdb")));
        QDir(dir.path()).mkdir(QStringLiteral("ExpertPhotos"));
        sqlite3 *db = nullptr;
        sqlite3_open(dir.filePath(QStringLiteral("Dravik.mdb")).toUtf8().constData(), &db);
        sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
        exec(db, QStringLiteral("insert into B01 (DmCod, DmLevCod, DmCpt, B0101, B01002) values ('%1', '001', "
                                "'某市科学技术研究院', '某市科学技术研究院', '某市某区某路1号')").arg(kUnit));
        QImage photo(300, 400, QImage::Format_RGB32);
        photo.fill(Qt::darkCyan);
        QStringList ids;
        for (int p = 0; p < kPersons; ++p) {
            const QString id = QStringLiteral("%1").arg(p, 36, 10, QLatin1Char('0'));
            ids << QStringLiteral("'%1'").arg(id);
            photo.save(QDir(dir.filePath(QStringLiteral("ExpertPhotos"))).filePath(id + QStringLiteral(".jpg")));
            fillRows(db, QStringLiteral("A01"), id, 1, {{"A0101", QStringLiteral("专家%1").arg(p)},
                                                         {"A01B00", kUnit},
                                                         {"A01098", QString::number(p + 1)}});
            fillRows(db, QStringLiteral("A37"), id, 1);
            fillRows(db, QStringLiteral("A17"), id, 1);
            for (int page = 2; page < kFormPageCount; ++page) {
                for (const FormTable &table : FormTables(page))
                    fillRows(db, tableOf(table), id, table.rows);
            }
        }
        sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        a00List = QStringLiteral("(%1)").arg(ids.join(QLatin1Char(',')));
    }

    static QString tableOf(const FormTable &table)
    {
        return table.sql.section(QStringLiteral(" where "), 1).section(QLatin1Char('.'), 0, 0).trimmed();
    }

    static void exec(sqlite3 *db, const QString &sql) { sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr); }

    static void fillRows(sqlite3 *db, const QString &table, const QString &id, int rows,
                         const QHash<QString, QString> &fixed = {})
    {
        QList<std::pair<QString, QString>> columns;
        sqlite3_stmt *info = nullptr;
        sqlite3_prepare_v2(db, QStringLiteral("pragma table_info(%1)").arg(table).toUtf8().constData(), -1, &info, nullptr);
        while (sqlite3_step(info) == SQLITE_ROW)
            columns.append({QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(info, 1))),
                            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(info, 2)))});
        sqlite3_finalize(info);
        for (int row = 0; row < rows; ++row) {
            QStringList names;
            QStringList values;
            for (const auto &[name, type] : columns) {
                QString value;
                if (name == QLatin1String("A00"))
                    value = id;
                else if (fixed.contains(name))
                    value = fixed[name];
                else if (type.startsWith(QLatin1String("DATE")))  // DATETEXT; DATETIME in databases built before
                    value = QStringLiteral("19%1-0%2-1%3").arg(80 + row).arg(1 + row % 9).arg(row % 9);
                else if (type == QLatin1String("BOOLEAN") || type == QLatin1String("NUMERIC"))
                    value = QString::number(row + 1);
                else
                    value = Repeat(QStringLiteral("国家重点研发计划2017YFC0504500某大学化学系"),
                                   qMin(12, QRegularExpression(QStringLiteral("\\d+")).match(type).captured().toInt()));
                names << name;
                values << QStringLiteral("'%1'").arg(value);
            }
            exec(db, QStringLiteral("insert into %1 (%2) values (%3)").arg(table, names.join(','), values.join(',')));
        }
    }
};

FormDatabase &Database()
{
    static FormDatabase db;
    static bool opened = [] {
        gcnnDatabase.openFile(db.dir.filePath(QStringLiteral("Dravik.mdb")));
        gstrPhotoPath = db.dir.filePath(QStringLiteral("ExpertPhotos"));
        return true;
    }();
    Q_UNUSED(opened)
    return db;
}

// The export of the output window: the driver walks the persons and pages into PDF.
void ExportThroughTheProgram(const QString &target, bool perPerson)
{
    PdfExportOutput output(nullptr, target, perPerson);
    clsOstrel driver(&output);
    driver.ClsName = QStringLiteral("采集表输出");
    driver.A00Lst = Database().a00List;
    driver.PrintPage = {0, 1, 1, 1, 1, 1, 1, 1, 1};
    driver.DbsConnection = &gcnnDatabase;
    driver.PrinterOut();
}

// The same pages filled the same way, drawn item by item without the report engine.
void DrawBare(const ReportDesign &design, QPainter &painter, const QPaintDevice &device)
{
    painter.save();
    painter.scale(device.logicalDpiX() / 1440.0, device.logicalDpiY() / 1440.0);
    painter.translate(1200, 800);
    painter.setPen(QPen(Qt::black, 15));
    for (const ReportControl &c : design.controls()) {
        if (!c.visible)
            continue;
        if (c.kind == ReportControl::Line) {
            painter.drawLine(QPointF(c.left, c.top), QPointF(c.left + c.width, c.top + c.height));
        } else if (c.kind == ReportControl::Image) {
            if (!c.picture.isNull())
                painter.drawImage(QRectF(c.left, c.top, c.width, c.height), c.picture);
        } else if (!c.caption.isEmpty()) {
            QFont font(c.font.family);
            font.setPixelSize(qRound(c.font.points * 20));
            painter.setFont(font);
            painter.drawText(QRectF(c.left, c.top, c.width, c.height), int(c.alignment) | Qt::TextWrapAnywhere, c.caption);
        }
    }
    painter.restore();
}

void ExportBare(const QString &target, bool perPerson)
{
    Recordset persons = gcnnDatabase.openRecordset(
        QStringLiteral("select A00,A0101,A01098 from A01 where A00 in %1 order by A01098").arg(Database().a00List));
    std::unique_ptr<QPdfWriter> writer;
    QPainter painter;
    const auto open = [&](const QString &path) {
        writer = std::make_unique<QPdfWriter>(path);
        writer->setResolution(600);
        writer->setPageLayout(ReportPageLayout());
        painter.begin(writer.get());
    };
    if (!perPerson)
        open(target);
    bool first = true;
    for (; !persons.eof(); persons.moveNext()) {
        const QString a00 = VariantText(persons.value(QStringLiteral("A00")));
        if (perPerson) {
            if (painter.isActive())
                painter.end();
            open(QDir(target).filePath(PersonPdfName(VariantText(persons.value(QStringLiteral("A0101"))),
                                                     VariantText(persons.value(QStringLiteral("A01098"))))));
            first = true;
        }
        for (int page = 0; page < kFormPageCount; ++page) {
            if (!first)
                writer->newPage();
            first = false;
            DrawBare(FillFormPage(page, gcnnDatabase, a00, gstrPhotoPath), painter, *writer);
        }
    }
    painter.end();
}

void Run(benchmark::State &state, void (*exporter)(const QString &, bool), bool perPerson)
{
    Database();
    for (auto _ : state) {
        QTemporaryDir out;
        exporter(perPerson ? out.path() : out.filePath(QStringLiteral("all.pdf")), perPerson);
    }
    state.counters["pages/s"] = benchmark::Counter(double(kPersons * kFormPageCount), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ProgramExport_OneFile(benchmark::State &state) { Run(state, ExportThroughTheProgram, false); }
void BM_BareQPdfWriter_OneFile(benchmark::State &state) { Run(state, ExportBare, false); }
void BM_ProgramExport_FilePerPerson(benchmark::State &state) { Run(state, ExportThroughTheProgram, true); }
void BM_BareQPdfWriter_FilePerPerson(benchmark::State &state) { Run(state, ExportBare, true); }
} // namespace

BENCHMARK(BM_ProgramExport_OneFile)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BareQPdfWriter_OneFile)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ProgramExport_FilePerPerson)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BareQPdfWriter_FilePerPerson)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv, InstallReportFontSubstitutions);
}
