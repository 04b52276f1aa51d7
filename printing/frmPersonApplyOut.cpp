/*
 * Lets the clerk pick a reporting unit, tick persons and pages, and then print, preview or export
 * collection forms as PDF. loadWindow fills the unit combo and calls runPersonQuery, which loads
 * the person list from kPersonSql, filtered by personFilter, and ticks every row. After that,
 * choosing another unit reruns the query only once onActivate has set Occurerror. Tick changes
 * flow through onItemChanged and onAllPersonClicked, and m_checksFromCode keeps ticks made by code
 * from feeding back into them. Print and export both check the persons and pages, then hand them
 * to runDriver, which runs a clsOstrel driver while m_printing holds off the buttons, closing and
 * Esc until it ends.
 */
#include "printing/frmPersonApplyOut.h"

#include "app/Log.h"
#include "app/MainModule.h"
#include "app/MessageBox.h"
#include "app/WidgetRoutines.h"
#include "data/Database.h"
#include "printing/PdfExport.h"
#include "printing/ReportPrinter.h"
#include "printing/clsOstrel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {
const QString kCaption = QStringLiteral("采集表输出");
const QString kCountPrefix = QStringLiteral("被选中的人数：");

// Each row gives a heading, the field it shows (matching a column alias in kPersonSql), a code and
// a width. runPersonQuery multiplies the first row's width by 720 twips. The last row, 人员序号, has
// width 0, and runPersonQuery hides its column.
ColumnTable PersonColumns()
{
    return {{QStringLiteral("序号"), QStringLiteral("A00"), 0, 0.8},
            {QStringLiteral("姓名"), QStringLiteral("A0101"), 0, 1.5},
            {QStringLiteral("性别"), QStringLiteral("A0104"), 0, 0.8},
            {QStringLiteral("出生日期"), QStringLiteral("A0107"), 2, 2},
            {QStringLiteral("政治面貌"), QStringLiteral("A0141"), 0, 2},
            {QStringLiteral("行政职务"), QStringLiteral("A01006"), 0, 2},
            {QStringLiteral("专业技术职务"), QStringLiteral("A01010"), 0, 2},
            {QStringLiteral("在岗状态"), QStringLiteral("A01020"), 0, 1.5},
            {QStringLiteral("人员序号"), QStringLiteral("A01098"), 1, 0}};
}

// Each coded field of A01 is joined to its code table and replaced by that table's dmcpt caption;
// the aliases keep the field names, so A0104 comes back as a caption, not a code. LEFT JOINs keep
// persons whose code has no match, with a null caption. runPersonQuery appends the filter and the
// ORDER BY.
const QString kPersonSql = QStringLiteral(
    "SELECT A01.A00,A01.A0101,A01.A0107,A01.A01098,GB22611_A0104.dmcpt as A0104,GB4762_A0141.dmcpt as A0141,"
    "ZB08_A01006.dmcpt as A01006,GB8561_A01010.dmcpt as A01010,BJB04_A01020.dmcpt as A01020 From (((((A01 LEFT JOIN "
    "GB22611 GB22611_A0104 ON A01.A0104 = GB22611_A0104.DmCod) LEFT JOIN GB4762 GB4762_A0141 ON A01.A0141 = "
    "GB4762_A0141.DmCod) LEFT JOIN ZB08 ZB08_A01006 ON A01.A01006 = ZB08_A01006.DmCod) LEFT JOIN GB8561 "
    "GB8561_A01010 ON A01.A01010 = GB8561_A01010.DmCod) LEFT JOIN BJB04 BJB04_A01020 ON A01.A01020 = "
    "BJB04_A01020.DmCod)");
} // namespace

frmPersonApplyOut::frmPersonApplyOut(QWidget *parent) : ChildWindow(parent)
{
    setObjectName(QStringLiteral("frmPersonApplyOut"));
    setWindowTitle(kCaption);
    buildControls();
    // The window keeps a fixed size given in twips, converted to pixels for the screen.
    setFixedSize(TwipsToPixelsX(11175), TwipsToPixelsY(7395));
}

void frmPersonApplyOut::buildControls()
{
    auto *lblUnit = new QLabel(QStringLiteral("报送单位："), this);
    lblUnit->setObjectName(QStringLiteral("lblDataDesc(0)"));
    m_cmbUnitGK = new QComboBox(this);
    m_cmbUnitGK->setObjectName(QStringLiteral("cmbUnitGK"));
    m_cmbUnitGK->setEditable(true);
    m_ChkPrintView = new QCheckBox(QStringLiteral("打印预览"), this);
    m_ChkPrintView->setObjectName(QStringLiteral("ChkPrintView"));
    m_chkAllPerson = new QCheckBox(QStringLiteral("全部人员"), this);
    m_chkAllPerson->setObjectName(QStringLiteral("chkAllPerson"));
    m_chkAllPerson->setChecked(true);
    m_lvPerson = new QTreeWidget(this);
    m_lvPerson->setObjectName(QStringLiteral("lvPerson"));
    m_lvPerson->setRootIsDecorated(false);
    m_lvPerson->setAllColumnsShowFocus(true);
    m_lvPerson->header()->setSectionsClickable(true);
    m_lblSta = new QLabel(kCountPrefix, this);
    m_lblSta->setObjectName(QStringLiteral("lblSta"));
    auto *label1 = new QLabel(QStringLiteral("请选择要打印的页码："), this);
    label1->setObjectName(QStringLiteral("Label1"));
    // Each page number stands in its box's column, centred under it.
    auto *pages = new QGridLayout;
    pages->setVerticalSpacing(0);
    // Box k is labelled k - 1, and chosenPages stores it at index k, so the box labelled 0 lands
    // in pages[1] and the box labelled 7 in pages[8].
    for (int k = 1; k <= 8; ++k) {
        auto *box = new QCheckBox(this);
        box->setObjectName(QStringLiteral("ChkPrint(%1)").arg(k));
        box->setToolTip(QString::number(k - 1));
        pages->addWidget(box, 0, k - 1, Qt::AlignHCenter);
        m_ChkPrint << box;
        auto *number = new QLabel(QString::number(k - 1), this);
        number->setObjectName(QStringLiteral("Label2(%1)").arg(k));
        pages->addWidget(number, 1, k - 1, Qt::AlignHCenter);
    }
    m_cmdPrint = new QPushButton(QStringLiteral("打印(&P)"), this);
    m_cmdPrint->setObjectName(QStringLiteral("cmdPrint"));
    m_cmdExportPdf = new QPushButton(QStringLiteral("导出PDF(&E)"), this);
    m_cmdExportPdf->setObjectName(QStringLiteral("cmdExportPdf"));
    m_cmdExit = new QPushButton(QStringLiteral("返回(&X)"), this);
    m_cmdExit->setObjectName(QStringLiteral("cmdExit"));

    auto *top = new QHBoxLayout;
    top->addWidget(lblUnit);
    top->addWidget(m_cmbUnitGK, 1);
    top->addWidget(m_ChkPrintView);
    auto *pageBlock = new QVBoxLayout;
    pageBlock->addWidget(label1);
    pageBlock->addLayout(pages);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_chkAllPerson);
    bottom->addWidget(m_lblSta);
    bottom->addStretch();
    bottom->addLayout(pageBlock);
    bottom->addStretch();
    bottom->addWidget(m_cmdPrint);
    bottom->addWidget(m_cmdExportPdf);
    bottom->addWidget(m_cmdExit);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_lvPerson, 1);
    layout->addLayout(bottom);

    // Choosing a unit reruns the query only after onActivate has set Occurerror; loadWindow clears
    // it and runs the first query itself.
    connect(m_cmbUnitGK, &QComboBox::activated, this, [this] {
        if (Occurerror)
            guarded([this] { runPersonQuery(); });
    });
    // Ticks set by code (filling or 全部人员) are ignored here; only the clerk's own ticks update the
    // all-box and the count.
    connect(m_lvPerson, &QTreeWidget::itemChanged, this, [this] {
        if (!m_checksFromCode)
            onItemChanged();
    });
    // The heading and direction are kept in m_sort, and runPersonQuery reapplies them after each
    // refill.
    connect(m_lvPerson->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { SortListByColumn(m_lvPerson, column, m_sort); });
    connect(m_chkAllPerson, &QCheckBox::clicked, this, [this] { onAllPersonClicked(); });
    connect(m_cmdPrint, &QPushButton::clicked, this, [this] { guarded([this] { onPrint(); }); });
    connect(m_cmdExportPdf, &QPushButton::clicked, this, [this] { guarded([this] { onExportPdf(); }); });
    // Inside an MDI area the subwindow is closed, taking its frame along; outside one the window
    // closes itself.
    connect(m_cmdExit, &QPushButton::clicked, this, [this] {
        if (auto *sub = parentWidget(); sub && sub->inherits("QMdiSubWindow"))
            sub->close();
        else
            close();
    });
}

void frmPersonApplyOut::loadWindow()
{
    Occurerror = false;
    for (QCheckBox *box : m_ChkPrint)
        box->setChecked(true);
    m_columns = PersonColumns();
    // Units come from B01, ordered by the length of DmLevCod, then by DmCod.
    FillComboFromSql(gcnnDatabase, QStringLiteral("select DmLevCod,DmCpt from B01 order by len(DmLevCod),DmCod"),
                     m_cmbUnitGK, {QStringLiteral("DmLevCod"), QStringLiteral("DmCpt")});
    // The combo ends up showing its first unit. With no units the text is empty, so personFilter
    // adds no filter and every person is listed.
    if (m_cmbUnitGK->count() > 0) {
        m_cmbUnitGK->setEditText(gstrUnitName);
        m_cmbUnitGK->setCurrentIndex(0);
        m_cmbUnitGK->setEditText(m_cmbUnitGK->itemText(0));
    } else {
        m_cmbUnitGK->setEditText(QString());
    }
    runPersonQuery();
    CenterForm(this, true);
}

bool frmPersonApplyOut::event(QEvent *event)
{
    const bool handled = ChildWindow::event(event);
    // Base handling runs first; onActivate then runs on each showing, and on each activation while
    // this window is in front, to refresh the buttons and the focus.
    if (event->type() == QEvent::Show || (event->type() == QEvent::WindowActivate && isFrontWindow()))
        onActivate();
    return handled;
}

// Every widget of the frame hears the frame's activation; only the window in front may take the focus,
// or it would pull itself in front of the window the clerk was working in.
bool frmPersonApplyOut::isFrontWindow() const
{
    // A window outside any MDI subwindow or area counts as in front.
    auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget());
    return !sub || !sub->mdiArea() || sub->mdiArea()->currentSubWindow() == sub;
}

void frmPersonApplyOut::closeEvent(QCloseEvent *event)
{
    if (m_printing) {
        event->ignore();
        return;
    }
    ChildWindow::closeEvent(event);
}

// Esc leaves the window as 返回 does (refused like it while a run works).
void frmPersonApplyOut::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        m_cmdExit->click();
        return;
    }
    ChildWindow::keyPressEvent(event);
}

void frmPersonApplyOut::onActivate()
{
    // The buttons follow the rows and any run under way. Focus goes to the list when it has rows,
    // else to 返回. Setting Occurerror here arms the combo's query handler.
    const bool hasRows = m_lvPerson->topLevelItemCount() > 0;
    m_cmdPrint->setEnabled(hasRows && !m_printing);
    m_cmdExportPdf->setEnabled(hasRows && !m_printing);
    (hasRows ? static_cast<QWidget *>(m_lvPerson) : m_cmdExit)->setFocus();
    Occurerror = true;
}

QString frmPersonApplyOut::personFilter(const QString &unit) const
{
    // An empty unit means no filter. The unit code is the text before the first '|' (all of it
    // when there is none): "001|..." gives "001".
    if (unit.isEmpty())
        return QString();
    const QString code = unit.section(QLatin1Char('|'), 0, 0);
    switch (gintListType) {
    // List type 1 matches the code exactly after PadText brings it to 15 characters with '0'; type
    // 2 matches every code that starts with it; other types list all persons. Both are passed
    // through sqlEscape.
    case 1:
        return QStringLiteral(" where (A01B00 = '%1')").arg(sqlEscape(PadText(code, 15, QStringLiteral("0"), false)));
    case 2:
        return QStringLiteral(" where (A01B00 like '%1%')").arg(sqlEscape(code));
    default:
        return QString();
    }
}

void frmPersonApplyOut::runPersonQuery()
{
    QString unit = m_cmbUnitGK->currentText().trimmed();
    // In edition 1, the unit's own name stands for code 001, so it is filtered as "001|" followed
    // by that name.
    if (unit == gstrUnitName && gintEdition == 1)
        unit = QStringLiteral("001|") + gstrUnitName;
    // Ordering by A01B00 first groups persons by unit code; this happens only when gintOrderType
    // is 1 in edition 1.
    const QString order = gintOrderType == 1 && gintEdition == 1 ? QStringLiteral(" Order by A01.A01B00,A01.A01098")
                                                                 : QStringLiteral(" Order by A01.A01098");
    Recordset rs = gcnnDatabase.openRecordset(kPersonSql + personFilter(unit) + order, CursorKind::Snapshot);
    // Set so that the flags and check states given to the new rows do not reach onItemChanged.
    m_checksFromCode = true;
    m_fill.FillLstvData1(rs, m_lvPerson, m_columns, QStringLiteral("A00"));
    // 人员序号 is kept for sorting only: its column is hidden and nothing stretches into it.
    m_lvPerson->header()->setStretchLastSection(false);
    m_lvPerson->setColumnHidden(m_columns.size() - 1, true);
    for (int i = 0; i < m_lvPerson->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_lvPerson->topLevelItem(i);
        // Every row first gets an unticked box; onAllPersonClicked below then ticks them all.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
    m_checksFromCode = false;
    // The 序号 column is fitted to its rows at 720 twips per width unit, so its width of 0.8 gives
    // 576 twips.
    FitColumnToRows(m_lvPerson, 0, TwipsToPixelsX(720 * m_columns.first().width));
    // The order the clerk chose by a heading stays over a new filling, as in the person window:
    // the heading's arrow and the rows then agree.
    if (m_sort.column >= 0)
        m_lvPerson->sortByColumn(m_sort.column, m_sort.order);
    // A new list always starts with every person ticked and the count showing all of them.
    m_chkAllPerson->setChecked(true);
    onAllPersonClicked();
    // A query run from the waits of a print run must not offer a second run.
    m_cmdPrint->setEnabled(!m_printing && m_lvPerson->topLevelItemCount() > 0);
    m_cmdExportPdf->setEnabled(m_cmdPrint->isEnabled());
    ReleaseRecordset(rs);
}

void frmPersonApplyOut::onItemChanged()
{
    const int count = tickedCount();
    // Ticking the last unticked row checks the all-box, and onAllPersonClicked ticks all rows
    // again under m_checksFromCode. Unticking any row clears the all-box without touching the
    // other rows.
    if (count == m_lvPerson->topLevelItemCount()) {
        if (!m_chkAllPerson->isChecked()) {
            m_chkAllPerson->setChecked(true);
            onAllPersonClicked();
        }
    } else if (m_chkAllPerson->isChecked()) {
        // m_suppressAllPerson makes onAllPersonClicked return at once, so clearing the box leaves
        // the remaining ticks as they are.
        m_suppressAllPerson = true;
        m_chkAllPerson->setChecked(false);
        m_suppressAllPerson = false;
    }
    showTickedCount(count);
}

void frmPersonApplyOut::onAllPersonClicked()
{
    // Returns at once while onItemChanged clears the all-box itself.
    if (m_suppressAllPerson)
        return;
    setRowsChecked(m_chkAllPerson->isChecked());
    showTickedCount(m_chkAllPerson->isChecked() ? m_lvPerson->topLevelItemCount() : 0);
}

void frmPersonApplyOut::setRowsChecked(bool checked)
{
    // Without this flag, each row's change would reach onItemChanged, which would clear the
    // all-box after the first row while the rest are still unticked.
    m_checksFromCode = true;
    for (int i = 0; i < m_lvPerson->topLevelItemCount(); ++i)
        m_lvPerson->topLevelItem(i)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    m_checksFromCode = false;
}

int frmPersonApplyOut::tickedCount() const
{
    int count = 0;
    for (int i = 0; i < m_lvPerson->topLevelItemCount(); ++i)
        count += m_lvPerson->topLevelItem(i)->checkState(0) == Qt::Checked ? 1 : 0;
    return count;
}

void frmPersonApplyOut::showTickedCount(int count)
{
    m_lblSta->setText(kCountPrefix + QString::number(count));
}

QString frmPersonApplyOut::checkedPersons()
{
    Collection keys;
    // Keys come from the ticked rows. An empty collection gives an empty list and a message.
    GetCheckedKeys(m_lvPerson, keys);
    const QString a00List = keys.isEmpty() ? QString() : CollectionToSqlList(keys);
    if (a00List.isEmpty())
        MsgBox(QStringLiteral("没有选择人员！"), windowTitle(), MsgIcon::Information);
    return a00List;
}

// A run without pages would output nothing and yet look done.
bool frmPersonApplyOut::pagesChosen()
{
    const PageSelection pages = chosenPages();
    // chosenPages never sets index 0, so the search starts at index 1.
    if (std::find(pages.begin() + 1, pages.end(), 1) != pages.end())
        return true;
    MsgBox(QStringLiteral("请选择要打印的页码。"), windowTitle(), MsgIcon::Information);
    return false;
}

PageSelection frmPersonApplyOut::chosenPages() const
{
    // Value-initialised to zeros; slots 1 to 8 then hold 1 for each ticked box.
    PageSelection pages{};
    for (int k = 1; k <= 8; ++k)
        pages[k] = m_ChkPrint[k - 1]->isChecked() ? 1 : 0;
    return pages;
}

// Only printing needs a printer: the preview is drawn on screen.
void frmPersonApplyOut::onPrint()
{
    if (!m_ChkPrintView->isChecked() && !PrinterCheck()) {
        MsgBox(QStringLiteral("系统检测到本机器没有安装打印机，请先安装。"), QStringLiteral("打印机检测"),
               MsgIcon::Information);
        return;
    }
    const QString a00List = checkedPersons();
    if (a00List.isEmpty() || !pagesChosen())
        return;
    const bool preview = m_ChkPrintView->isChecked();
    // PrintOutput is passed as it stands; when it is null, the run uses the preview window or the
    // default printer.
    runDriver(a00List, preview, PrintOutput,
              preview ? QStringLiteral("正在生成预览，请等候......") : QStringLiteral("正在打印，请等候......"));
}

void frmPersonApplyOut::onExportPdf()
{
    const QString a00List = checkedPersons();
    if (a00List.isEmpty() || !pagesChosen())
        return;
    // Yes writes one file per person into a folder, No writes all ticked persons into one file,
    // and Cancel stops.
    const MsgResult layout = MsgBox(QStringLiteral("每人导出一个PDF文件吗？\n"
                                                   "是：每人一个文件（姓名_人员序号.pdf），放在选定的文件夹中；\n"
                                                   "否：选中的人员合为一个PDF文件。"),
                                    kCaption, MsgIcon::Question, MsgButtons::YesNoCancel);
    if (layout == MsgResult::Cancel)
        return;
    const bool perPerson = layout == MsgResult::Yes;
    FileDialogRequest request;
    request.kind = perPerson ? FileDialogRequest::Folder : FileDialogRequest::Save;
    request.caption = QStringLiteral("导出PDF");
    request.directory = perPerson ? GetMyDocumentsPath()
                                  : QDir(GetMyDocumentsPath()).filePath(QStringLiteral("采集表.pdf"));
    request.filter = perPerson ? QString() : QStringLiteral("PDF 文件 (*.pdf)");
    QString target = ChooseFile(request);
    if (target.isEmpty())
        return;
    // A name without .pdf gets it appended, so "名单" becomes "名单.pdf"; the match ignores case, so
    // "A.PDF" stays as it is.
    if (!perPerson && !target.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        target += QStringLiteral(".pdf");
    // The folder is created along with any missing parents; if that fails, nothing is exported.
    if (perPerson && !QDir().mkpath(target)) {
        MsgBox(FailureMessage(QStringLiteral("文件夹不能使用：%1").arg(target), QStringLiteral("mkpath failed")),
               kCaption, MsgIcon::Warning);
        return;
    }
    // output lives on the stack for the run and is read afterwards for the failed file and the
    // count of written files.
    PdfExportOutput output(this, target, perPerson);
    // A failed run returns here without a message of its own.
    if (!runDriver(a00List, false, &output, QStringLiteral("正在导出PDF，请等候......")))
        return;
    if (!output.failedFile().isEmpty()) {
        MsgBox(FailureMessage(QStringLiteral("PDF 文件没有写成：%1").arg(output.failedFile()),
                              QStringLiteral("QPdfWriter could not finish the file")),
               kCaption, MsgIcon::Warning);
        return;
    }
    MsgBox(QStringLiteral("已导出 %1 个PDF文件到：\n%2").arg(output.files().size()).arg(target),
           kCaption, MsgIcon::Information);
}

// Reaches a driver only while runDriver is inside PrinterOut; at other times it does nothing.
void frmPersonApplyOut::requestStop()
{
    if (m_driver)
        m_driver->requestStop();
}

bool frmPersonApplyOut::runDriver(const QString &a00List, bool preview, ReportOutput *output, const QString &busyCaption)
{
    // m_printing holds off closing, Esc and a second run while PrinterOut lets events run; the
    // title shows busyCaption until the end.
    m_printing = true;
    m_cmdPrint->setEnabled(false);
    m_cmdExportPdf->setEnabled(false);
    setWindowTitle(busyCaption);
    // The driver lives on this stack frame; m_driver points to it only for the length of
    // PrinterOut and is cleared before the frame ends.
    clsOstrel driver(output, this);
    driver.ClsName = kCaption;
    driver.PrintPreview = preview;
    driver.A00Lst = a00List;
    driver.PrintPage = chosenPages();
    driver.DbsConnection = &gcnnDatabase;
    m_driver = &driver;
    const bool ok = driver.PrinterOut();
    m_driver = nullptr;
    m_printing = false;
    // The buttons are enabled again and the caption restored whether or not the run succeeded.
    m_cmdPrint->setEnabled(true);
    m_cmdExportPdf->setEnabled(true);
    setWindowTitle(kCaption);
    return ok;
}

void frmPersonApplyOut::guarded(const std::function<void()> &handler)
{
    // A database or other std::exception thrown by the handler ends as a critical message titled
    // with the window's caption; a DbError shows its description in place of what().
    try {
        handler();
    } catch (const std::exception &e) {
        const auto *db = dynamic_cast<const DbError *>(&e);
        MsgBox(db ? db->description() : QString::fromUtf8(e.what()), windowTitle(), MsgIcon::Critical);
    }
}
