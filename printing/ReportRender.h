#pragma once
// Draws a page design on landscape A4: to any painter, to a printer, to PDF, to an image and
// to a modal preview window.
#include <QImage>
#include <QPageLayout>

class QPainter;
class QPagedPaintDevice;
class QWidget;
class ReportDesign;
struct ReportControl;

// Twips a label's text needs at the label's width, with its font and word wrap.
double LabelTextHeight(const ReportControl &label, const QString &text);
// Landscape A4 without margins: the design places everything itself.
QPageLayout ReportPageLayout();
// Draws the page on a painter whose coordinates are twips from the paper's top left corner.
void RenderReportPage(const ReportDesign &design, QPainter &painter);
// Sets the device to landscape A4 and draws the page on it; false when the device cannot be painted on.
bool RenderReportToDevice(const ReportDesign &design, QPagedPaintDevice &device);
// Writes the page as a one-page PDF file; false when the file cannot be written.
bool SaveReportPdf(const ReportDesign &design, const QString &path);
QImage RenderReportImage(const ReportDesign &design, int dotsPerInch);
// Sends the page to the default printer without a dialog; false when there is no printer or it refuses the job.
bool PrintReportToDefaultPrinter(const ReportDesign &design);
// Shows the page in a modal preview window; returns when the user closes it.
void ShowReportPreview(const ReportDesign &design, QWidget *owner);
