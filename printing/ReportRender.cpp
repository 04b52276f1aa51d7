#include "printing/ReportRender.h"

#include "app/SharedRoutines.h"
#include "printing/ReportDesign.h"

#include <QFile>
#include <QFileInfo>
#include <QGlyphRun>
#include <QPaintEngine>
#include <QPainterPath>
#include <QRawFont>
#include <QPageSize>
#include <QTextLayout>

#include <algorithm>
#include <memory>

namespace {
constexpr double kTwipsPerInch = 1440;
// Where the detail section starts on the paper, and where the page footer's number stands.
constexpr double kDetailLeft = 1200;
constexpr double kDetailTop = 800;
constexpr double kFooterTop = 11906 - 650;
constexpr double kPaperWidth = 16838;
// Each try at fitting a text takes this much off the font size, down to the smallest size.
constexpr double kShrinkStep = 0.92;
constexpr double kSmallestScale = 0.3;
// Rounding room when comparing a laid-out text with its box.
constexpr double kTolerance = 0.5;

const QStringList kRareCharacterFonts{QStringLiteral("HanaMinA"), QStringLiteral("HanaMinB")};

// A font whose size is given in twips (20 a point): the painter works in twips. The substitutes
// follow the family so that a character the first font lacks comes from the next one.
QFont TwipFont(const ReportFont &f, double scale = 1.0)
{
    QFont font;
    font.setFamilies(QStringList{f.family} + QFont::substitutes(f.family));
    font.setPixelSize(qMax(1, qRound(f.points * 20 * scale)));
    font.setBold(f.bold);
    return font;
}

// An image of 1440 dots an inch: texts measured on it measure in twips.
const QPaintDevice *TwipDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(kTwipsPerInch / 0.0254));
        image.setDotsPerMeterY(qRound(kTwipsPerInch / 0.0254));
        return image;
    }();
    return &device;
}

// Line breaks of every kind become the layout's own line separator.
QString LayoutText(const QString &caption)
{
    QString text = caption;
    text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    text.replace(QLatin1Char('\r'), QChar::LineSeparator);
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

// Characters of CJK Extension A and beyond the basic plane: the fonts the designs use leave some
// of them out or map them to an empty outline.
bool IsRareCharacter(char32_t c)
{
    return (c >= 0x3400 && c <= 0x4DBF) || c >= 0x20000;
}

// True when the family draws the character with an outline of its own.
bool FamilyDraws(const QString &family, char32_t c)
{
    QFont font(family);
    font.setPixelSize(100);
    const QRawFont raw = QRawFont::fromFont(font);
    const QList<quint32> glyphs = raw.glyphIndexesForString(QString::fromUcs4(&c, 1));
    return !glyphs.isEmpty() && glyphs.first() != 0 && !raw.pathForGlyph(glyphs.first()).isEmpty();
}

// Rare characters are set in the first font of the family and its substitutes that really draws
// them: Qt would take the first font that merely maps them, even to an empty outline.
QList<QTextLayout::FormatRange> RareCharacterFormats(const QString &text, const QFont &font)
{
    QList<QTextLayout::FormatRange> formats;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size();
        const char32_t c = pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
        const int length = pair ? 2 : 1;
        if (IsRareCharacter(c)) {
            for (const QString &family : font.families()) {
                if (FamilyDraws(family, c)) {
                    QTextLayout::FormatRange range;
                    range.start = int(i);
                    range.length = length;
                    range.format.setFontFamilies({family});
                    formats.append(range);
                    break;
                }
            }
        }
        i += length - 1;
    }
    return formats;
}

struct FittedText {
    std::unique_ptr<QTextLayout> layout;
    double scale = 1;
    // Where the layout's origin lies on the detail section.
    QPointF origin;
};

// Lays the text out at the given scale; returns the height its lines take and whether every
// line lies within the width.
double LayOut(QTextLayout &layout, double width, bool &fitsWidth)
{
    fitsWidth = true;
    double y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        if (line.naturalTextWidth() > width + kTolerance)
            fitsWidth = false;
    }
    layout.endLayout();
    return y;
}

FittedText FitLabel(const ReportControl &c)
{
    QTextOption option(c.alignment & Qt::AlignHorizontal_Mask);
    option.setWrapMode(c.wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    const QString text = LayoutText(c.caption);
    FittedText fitted;
    double height = 0;
    for (double scale = 1.0;; scale *= kShrinkStep) {
        const QFont font = TwipFont(c.font, scale);
        fitted.layout = std::make_unique<QTextLayout>(text, font, TwipDevice());
        fitted.layout->setTextOption(option);
        fitted.layout->setFormats(RareCharacterFormats(text, font));
        fitted.scale = scale;
        bool fitsWidth = true;
        height = LayOut(*fitted.layout, c.width, fitsWidth);
        if ((fitsWidth && height <= c.height + kTolerance) || scale * kShrinkStep < kSmallestScale)
            break;
    }
    // A text that does not fit even at the smallest size starts at the top of its box.
    double offset = 0;
    if (height <= c.height) {
        if (c.alignment & Qt::AlignVCenter)
            offset = (c.height - height) / 2;
        else if (c.alignment & Qt::AlignBottom)
            offset = c.height - height;
    }
    fitted.origin = QPointF(c.left, c.top + offset);
    return fitted;
}

// A colour bitmap font (emoji) has no outlines: a PDF takes only outlines, so its glyphs would
// be an empty gap there.
bool IsColourBitmapFont(const QRawFont &raw)
{
    return !raw.fontTable("CBLC").isEmpty();
}

// Emoji lie beyond the basic plane or among the symbols from U+2070 on; Chinese text and its
// punctuation never need the colour font, so most labels skip looking at their glyph runs.
bool MayHoldEmoji(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        const bool cjk = (u >= 0x3000 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F) ||
                         (u >= 0xFF00 && u <= 0xFFEF);
        return c.isSurrogate() || (u >= 0x2070 && !cjk);
    });
}

// Draws the run as a picture: rendered on an image at the font's own size (a twip a dot), then
// placed where the glyphs stand.
void DrawRunAsImage(const QGlyphRun &run, const QPointF &origin, QPainter &painter)
{
    const QRectF box = run.boundingRect().toAlignedRect();
    if (box.isEmpty())
        return;
    QImage image(box.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter imagePainter(&image);
    imagePainter.drawGlyphRun(-box.topLeft(), run);
    imagePainter.end();
    painter.drawImage(box.translated(origin), image);
}

void DrawLabel(const ReportControl &c, QPainter &painter)
{
    if (c.caption.isEmpty())
        return;
    const FittedText fitted = FitLabel(c);
    fitted.layout->draw(&painter, fitted.origin);
    // On screen images the bitmap glyphs are already drawn; on PDF (and so on paper) they are not.
    if (painter.paintEngine()->type() == QPaintEngine::Raster || !MayHoldEmoji(c.caption))
        return;
    for (const QGlyphRun &run : fitted.layout->glyphRuns()) {
        if (IsColourBitmapFont(run.rawFont()))
            DrawRunAsImage(run, fitted.origin, painter);
    }
}

void DrawImage(const ReportControl &c, QPainter &painter)
{
    if (c.picture.isNull())
        return;
    const QSizeF size = QSizeF(c.picture.size()).scaled(c.width, c.height, Qt::KeepAspectRatio);
    const QRectF box(c.left + (c.width - size.width()) / 2, c.top + (c.height - size.height()) / 2, size.width(),
                     size.height());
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

void AddSubstitutes(const QString &family, const QStringList &fonts)
{
    QFont::insertSubstitutions(family, fonts + kRareCharacterFonts);
}
} // namespace

void InstallReportFontSubstitutions()
{
    AddSubstitutes(QStringLiteral("宋体"), {QStringLiteral("AR PL UMing CN"), QStringLiteral("WenQuanYi Micro Hei")});
    AddSubstitutes(QStringLiteral("楷体_GB2312"), {QStringLiteral("AR PL UKai CN"), QStringLiteral("AR PL UMing CN")});
    AddSubstitutes(QStringLiteral("楷体"), {QStringLiteral("AR PL UKai CN"), QStringLiteral("AR PL UMing CN")});
    AddSubstitutes(QStringLiteral("黑体"), {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("AR PL UMing CN")});
}

LabelSetting SetLabelText(const ReportControl &label)
{
    LabelSetting setting;
    setting.points = label.font.points;
    if (label.caption.isEmpty())
        return setting;
    const FittedText fitted = FitLabel(label);
    setting.points = label.font.points * fitted.scale;
    const QString text = fitted.layout->text();
    for (int i = 0; i < fitted.layout->lineCount(); ++i) {
        const QTextLine line = fitted.layout->lineAt(i);
        setting.lines.append({text.mid(line.textStart(), line.textLength()),
                              line.naturalTextRect().translated(fitted.origin)});
    }
    // A character is missing when no glyph or only an empty outline stands for it.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int length = text[i].isHighSurrogate() ? 2 : 1;
        if (!text[i].isSpace() && text[i] != QChar::LineSeparator) {
            bool drawn = false;
            for (const QGlyphRun &run : fitted.layout->glyphRuns(int(i), length)) {
                for (quint32 glyph : run.glyphIndexes())
                    drawn = drawn || (glyph != 0 && !run.rawFont().pathForGlyph(glyph).isEmpty());
            }
            setting.missingGlyphs += drawn ? 0 : 1;
        }
        i += length - 1;
    }
    return setting;
}

QPageLayout ReportPageLayout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0));
}

bool SetReportPageLayout(QPagedPaintDevice &device)
{
    device.setPageSize(QPageSize(QPageSize::A4));
    device.setPageOrientation(QPageLayout::Landscape);
    // A device with a minimum margin keeps it; the design is drawn from the paper's corner anyway.
    device.setPageMargins(QMarginsF(0, 0, 0, 0));
    const QPageLayout taken = device.pageLayout();
    return taken.pageSize().id() == QPageSize::A4 && taken.orientation() == QPageLayout::Landscape;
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

ReportPdf::ReportPdf(const QString &path, const QString &title)
    : m_path(path), m_partPath(path + QStringLiteral(".part")), m_writer(m_partPath)
{
    m_writer.setResolution(600);
    m_writer.setTitle(title);
    m_writer.setCreator(QStringLiteral("Welvarin"));
    m_ok = SetReportPageLayout(m_writer);
}

ReportPdf::~ReportPdf()
{
    if (m_painter.isActive())
        m_painter.end();
    if (!m_finished)
        QFile::remove(m_partPath);
}

bool ReportPdf::addPage(const ReportDesign &design)
{
    if (!m_ok)
        return false;
    if (m_pages == 0) {
        m_ok = m_painter.begin(&m_writer);
        if (!m_ok)
            return false;
    } else {
        m_ok = m_writer.newPage();
    }
    m_painter.save();
    ScaleToTwips(m_painter, m_writer);
    RenderReportPage(design, m_painter);
    m_painter.restore();
    ++m_pages;
    return m_ok;
}

bool ReportPdf::finish()
{
    if (m_painter.isActive())
        m_ok = m_painter.end() && m_ok;
    m_ok = m_ok && m_pages > 0 && QFileInfo::exists(m_partPath);
    if (m_ok)
        m_ok = RenameReplacing(m_partPath, m_path).isEmpty();
    if (!m_ok)
        QFile::remove(m_partPath);
    m_finished = true;
    return m_ok;
}

bool SaveReportPdf(const QList<ReportDesign> &pages, const QString &path)
{
    ReportPdf pdf(path, pages.isEmpty() ? QString() : pages.first().name());
    for (const ReportDesign &page : pages) {
        if (!pdf.addPage(page))
            return false;
    }
    return pdf.finish();
}
