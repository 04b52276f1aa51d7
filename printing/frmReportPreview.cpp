/*
 * Shows one person's collection-form pages one at a time as images rendered at a chosen
 * resolution, and prints them or saves them all as one PDF. The navigation buttons, the zoom combo
 * and, while fitting, resizes of the visible area all end in refresh. refresh is the single place
 * that updates the caption, the page position, the enabled buttons and the image. m_current and
 * m_zoom are the state refresh reads; showPage and setZoom change them.
 */
#include "printing/frmReportPreview.h"

#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/SharedRoutines.h"
#include "printing/CollectionForm.h"
#include "printing/ReportPrinter.h"
#include "printing/ReportRender.h"

#include <QComboBox>
#include <QEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {
constexpr int kScreenDpi = 96;
// Zoom choices in percent. The 0 entry stands for fitting the page to the window and heads the
// list, so it is the combo's first entry.
const QList<int> kZoomSteps{0, 50, 75, 100, 125, 150, 200};

QPushButton *Button(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    // With auto-default off, no button becomes a default that Enter would press when it gains
    // focus.
    button->setAutoDefault(false);
    return button;
}
} // namespace

frmReportPreview::frmReportPreview(const QString &personName, const QList<ReportDesign> &pages, QWidget *owner)
    : QDialog(owner), m_name(personName), m_pages(pages)
{
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    buildControls();
    resize(1180, 860);
    // The first page is shown at once, fitted to the window because m_zoom starts at 0;
    // eventFilter redraws it once the viewport gets its real size.
    refresh();
}

void frmReportPreview::buildControls()
{
    m_cmdPrevious = Button(QStringLiteral("上一页(&B)"), QStringLiteral("cmdPrevious"), this);
    m_cmdNext = Button(QStringLiteral("下一页(&N)"), QStringLiteral("cmdNext"), this);
    m_position = new QLabel(this);
    m_position->setObjectName(QStringLiteral("lblPosition"));
    m_cmbZoom = new QComboBox(this);
    m_cmbZoom->setObjectName(QStringLiteral("cmbZoom"));
    for (int percent : kZoomSteps)
        m_cmbZoom->addItem(percent == 0 ? QStringLiteral("适合窗口") : QStringLiteral("%1%").arg(percent), percent);
    auto *print = Button(QStringLiteral("打印(&P)"), QStringLiteral("cmdPrint"), this);
    auto *pdf = Button(QStringLiteral("导出PDF(&E)"), QStringLiteral("cmdExportPdf"), this);
    auto *close = Button(QStringLiteral("关闭(&C)"), QStringLiteral("cmdClose"), this);
    m_scroll = new QScrollArea(this);
    m_scroll->setAlignment(Qt::AlignCenter);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_page = new QLabel(m_scroll);
    m_page->setObjectName(QStringLiteral("lblPage"));
    m_scroll->setWidget(m_page);
    // The viewport's resizes reach eventFilter through this filter.
    m_scroll->viewport()->installEventFilter(this);

    auto *bar = new QHBoxLayout;
    bar->addWidget(m_cmdPrevious);
    bar->addWidget(m_position);
    bar->addWidget(m_cmdNext);
    bar->addSpacing(20);
    bar->addWidget(new QLabel(QStringLiteral("显示比例："), this));
    bar->addWidget(m_cmbZoom);
    bar->addStretch();
    bar->addWidget(print);
    bar->addWidget(pdf);
    bar->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_scroll, 1);

    connect(m_cmdPrevious, &QPushButton::clicked, this, [this] { showPage(m_current - 1); });
    connect(m_cmdNext, &QPushButton::clicked, this, [this] { showPage(m_current + 1); });
    connect(m_cmbZoom, &QComboBox::activated, this, [this](int index) { setZoom(m_cmbZoom->itemData(index).toInt()); });
    connect(print, &QPushButton::clicked, this, [this] { printPages(); });
    connect(pdf, &QPushButton::clicked, this, [this] { exportPdf(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void frmReportPreview::showPage(int index)
{
    // Out-of-range indices are ignored, so Previous on the first page or Next on the last does
    // nothing.
    if (index < 0 || index >= m_pages.size())
        return;
    m_current = index;
    refresh();
}

void frmReportPreview::setZoom(int percent)
{
    m_zoom = percent;
    // A percent not in kZoomSteps selects the combo's first entry.
    m_cmbZoom->setCurrentIndex(qMax(0, int(kZoomSteps.indexOf(percent))));
    refresh();
}

bool frmReportPreview::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize && m_zoom == 0)
        refresh();
    return QDialog::eventFilter(watched, event);
}

void frmReportPreview::refresh()
{
    const int count = int(m_pages.size());
    m_cmdPrevious->setEnabled(m_current > 0);
    m_cmdNext->setEnabled(m_current + 1 < count);
    // With no pages, both navigation buttons are disabled and the page area is cleared.
    if (count == 0) {
        setWindowTitle(QStringLiteral("采集表预览 - %1").arg(m_name));
        m_position->setText(QStringLiteral("没有选择页码"));
        m_page->clear();
        return;
    }
    const QString caption = FormPageCaption(m_pages.at(m_current));
    setWindowTitle(QStringLiteral("采集表预览 - %1 - %2").arg(m_name, caption));
    m_position->setText(QStringLiteral("%1（%2/%3）").arg(caption).arg(m_current + 1).arg(count));
    // 96 dpi is 100%, so 150% renders at 144 dpi.
    int dpi = kScreenDpi * m_zoom / 100;
    if (m_zoom == 0) {
        // Fit: the whole landscape sheet inside the visible area.
        const QSizeF inches = ReportPageLayout().fullRect(QPageLayout::Inch).size();
        // Eight pixels are kept free around the page. A sheet 11 by 8 inches in a 1000×700
        // viewport has 992×692 of room, giving 90 and 86 dots per inch; the smaller, 86, is used,
        // and the result is never less than 20.
        const QSize room = m_scroll->viewport()->size() - QSize(8, 8);
        dpi = qMax(20, int(qMin(room.width() / inches.width(), room.height() / inches.height())));
    }
    // Rendering at dpi times the device pixel ratio, and marking the pixmap with that ratio, keeps
    // the page sharp on high-density screens at the same on-screen size; the label is sized to
    // match so the scroll area can scroll it.
    const QImage image = RenderReportImage(m_pages.at(m_current), dpi * devicePixelRatio());
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(devicePixelRatio());
    m_page->setPixmap(pixmap);
    m_page->resize(pixmap.deviceIndependentSize().toSize());
}

void frmReportPreview::printPages()
{
    if (!IsPrinterInstalled()) {
        MsgBox(QStringLiteral("系统检测到本机器没有安装打印机，请先安装。"), QStringLiteral("打印机检测"), MsgIcon::Information);
        return;
    }
    // Each page goes to the default printer as its own job. The first refused page stops the run
    // and is named in the message; pages already sent are not recalled.
    for (int i = 0; i < m_pages.size(); ++i) {
        const PrintJob job = PrintReportToDefaultPrinter(m_pages.at(i));
        if (!job.accepted()) {
            MsgBox(FailureMessage(QStringLiteral("打印机没有接受%1，打印已停止。").arg(FormPageCaption(m_pages.at(i))), job.error),
                   windowTitle(), MsgIcon::Warning);
            return;
        }
    }
}

void frmReportPreview::exportPdf()
{
    FileDialogRequest request;
    request.kind = FileDialogRequest::Save;
    request.caption = QStringLiteral("导出PDF");
    // The suggested file is the person's name in the documents folder; a chosen name without .pdf
    // gets it appended.
    request.directory = QDir(GetMyDocumentsPath()).filePath(m_name + QStringLiteral(".pdf"));
    request.filter = QStringLiteral("PDF 文件 (*.pdf)");
    QString path = ChooseFile(request);
    if (path.isEmpty())
        return;
    if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    // All pages, not just the one on screen, go into the file.
    if (!SaveReportPdf(m_pages, path))
        MsgBox(FailureMessage(QStringLiteral("PDF 文件没有写成：%1").arg(path), QStringLiteral("QPdfWriter failed")),
               windowTitle(), MsgIcon::Warning);
}
