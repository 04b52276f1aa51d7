#include "printing/ReportRender.h"

#include "printing/ReportDesign.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
constexpr double kTwipsPerInch = 1440;
// Where the detail section starts on the paper, and where the page footer's number stands.
constexpr double kDetailLeft = 1200;
constexpr double kDetailTop = 800;
constexpr double kFooterTop = 11906 - 650;
constexpr double kPaperWidth = 16838;

QFont TwipFont(const ReportFont &f)
{
    QFont font(f.family);
    // The painter works in twips, so the font size is given in twips (20 a point).
    font.setPixelSize(qRound(f.points * 20));
    font.setBold(f.bold);
    return font;
}

int TextFlags(const ReportControl &c)
{
    return int(c.alignment) | (c.wordWrap ? Qt::TextWordWrap : 0);
}

void DrawLabel(const ReportControl &c, QPainter &painter)
{
    painter.setFont(TwipFont(c.font));
    QRectF box(c.left, c.top, c.width, c.height);
    if (c.canGrow)
        box.setHeight(qMax(box.height(), LabelTextHeight(c, c.caption)));
    painter.drawText(box, TextFlags(c), c.caption);
}

void DrawImage(const ReportControl &c, QPainter &painter)
{
    if (c.picture.isNull())
        return;
    const QSizeF fitted = QSizeF(c.picture.size()).scaled(c.width, c.height, Qt::KeepAspectRatio);
    const QRectF box(c.left + (c.width - fitted.width()) / 2, c.top + (c.height - fitted.height()) / 2,
                     fitted.width(), fitted.height());
    painter.drawImage(box, c.picture);
}

void DrawControl(const ReportControl &c, QPainter &painter)
{
    switch (c.kind) {
    case ReportControl::Label:
        DrawLabel(c, painter);
        break;
    case ReportControl::Line:
        painter.drawLine(QPointF(c.left, c.top), QPointF(c.left + c.width, c.top + c.height));
        break;
    case ReportControl::Image:
        DrawImage(c, painter);
        break;
    }
}

// The device's scale: painter units become twips.
void ScaleToTwips(QPainter &painter, const QPaintDevice &device)
{
    painter.scale(device.logicalDpiX() / kTwipsPerInch, device.logicalDpiY() / kTwipsPerInch);
}
} // namespace

double LabelTextHeight(const ReportControl &label, const QString &text)
{
    // An image of 1440 dots an inch measures in twips.
    static const QImage twipDevice = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(kTwipsPerInch / 0.0254));
        image.setDotsPerMeterY(qRound(kTwipsPerInch / 0.0254));
        return image;
    }();
    const QFontMetricsF metrics(TwipFont(label.font), &twipDevice);
    const int flags = (TextFlags(label) & ~Qt::AlignVertical_Mask) | Qt::AlignTop;
    return metrics.boundingRect(QRectF(0, 0, label.width, 1e6), flags, text).height();
}

QPageLayout ReportPageLayout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0));
}

void RenderReportPage(const ReportDesign &design, QPainter &painter)
{
    painter.save();
    painter.setPen(QPen(Qt::black, 15));
    painter.translate(kDetailLeft, kDetailTop);
    for (const ReportControl &c : design.controls()) {
        if (c.visible)
            DrawControl(c, painter);
    }
    painter.restore();
    if (!design.footer().isEmpty()) {
        painter.setFont(TwipFont({QStringLiteral("宋体"), 9, false}));
        painter.drawText(QRectF(0, kFooterTop, kPaperWidth, 300), Qt::AlignCenter, design.footer());
    }
}

bool RenderReportToDevice(const ReportDesign &design, QPagedPaintDevice &device)
{
    device.setPageLayout(ReportPageLayout());
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    ScaleToTwips(painter, device);
    RenderReportPage(design, painter);
    return painter.end();
}

bool SaveReportPdf(const ReportDesign &design, const QString &path)
{
    QPdfWriter writer(path);
    writer.setResolution(600);
    writer.setTitle(design.name());
    return RenderReportToDevice(design, writer) && QFileInfo::exists(path);
}

QImage RenderReportImage(const ReportDesign &design, int dotsPerInch)
{
    const QSizeF inches = ReportPageLayout().fullRect(QPageLayout::Inch).size();
    QImage image((inches * dotsPerInch).toSize(), QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(dotsPerInch / 0.0254));
    image.setDotsPerMeterY(qRound(dotsPerInch / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    ScaleToTwips(painter, image);
    RenderReportPage(design, painter);
    return image;
}

bool PrintReportToDefaultPrinter(const ReportDesign &design)
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        return false;
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(design.name());
    printer.setPrintRange(QPrinter::AllPages);
    return RenderReportToDevice(design, printer);
}

void ShowReportPreview(const ReportDesign &design, QWidget *owner)
{
    QDialog preview(owner);
    preview.setObjectName(QStringLiteral("ReportPreview"));
    preview.setWindowTitle(design.name());
    auto *layout = new QVBoxLayout(&preview);
    auto *scroll = new QScrollArea(&preview);
    auto *page = new QLabel(scroll);
    page->setPixmap(QPixmap::fromImage(RenderReportImage(design, 96)));
    scroll->setWidget(page);
    layout->addWidget(scroll);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &preview);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &preview, &QDialog::reject);
    layout->addWidget(buttons);
    preview.resize(1180, 860);
    preview.exec();
}
