#pragma once
// Draws page designs on landscape A4: to any painter, to PDF files and to images.
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPageLayout>
#include <QPdfWriter>
#include <QRectF>
#include <QString>

class QPagedPaintDevice;
class ReportDesign;
struct ReportControl;

// The fonts the designs name (宋体, 楷体_GB2312, 楷体, 黑体) mapped onto the installed Chinese
// fonts, with a font for the rare characters of CJK Extensions A and B as the last resort.
void InstallReportFontSubstitutions();

// One line of a label as it is drawn: its text and its box in twips on the detail section.
struct LabelLine {
    QString text;
    QRectF box;
};
// How a label's text is set in its box: broken at word boundaries or, where a word does not
// fit, anywhere; the font made smaller until every line lies inside the box. `points` is the
// size used.
struct LabelSetting {
    double points = 0;
    QList<LabelLine> lines;
    // Characters no font of the label's family and its substitutes can draw.
    int missingGlyphs = 0;
};
LabelSetting SetLabelText(const ReportControl &label);

// Landscape A4 without margins: the design places everything itself.
QPageLayout ReportPageLayout();
// Sets page size, orientation and margins one by one (a printer refuses a whole layout whose
// margins are below its own minimum) and checks that the device took landscape A4.
bool SetReportPageLayout(QPagedPaintDevice &device);
// Draws the page on a painter whose coordinates are twips from the paper's top left corner.
void RenderReportPage(const ReportDesign &design, QPainter &painter);
QImage RenderReportImage(const ReportDesign &design, int dotsPerInch);

// A PDF file of report pages, one landscape A4 page per design.
class ReportPdf {
public:
    // The pages go to a part file beside `path`; only a finished file takes the name, so an
    // existing file of that name stays whole until the new one is complete.
    explicit ReportPdf(const QString &path, const QString &title = QString());
    // A file never finished is removed.
    ~ReportPdf();
    bool addPage(const ReportDesign &design);
    // Ends the file and gives it its name; false when a page could not be drawn or the file was not written.
    bool finish();

private:
    QString m_path;
    QString m_partPath;
    bool m_finished = false;
    QPdfWriter m_writer;
    QPainter m_painter;
    int m_pages = 0;
    bool m_ok = true;
};
// Writes the pages as one PDF file; false when the file cannot be written.
bool SaveReportPdf(const QList<ReportDesign> &pages, const QString &path);
