/*
 * A wizard base: the constructor builds four disabled step frames in a stack, a shared person
 * panel and a navigation bar, and derived wizards supply nextStep and finish. SetStep moves
 * between frames, enables only the current one and sets the caption and button states. Ticks in
 * the person list pass through onItemChanged, which uses CheckDuplicatePerson, while
 * selectAllPersons applies the same rule to all rows in one pass. m_checksFromCode silences
 * itemChanged for ticks set by code, and m_suppressSelectAll keeps an untick of "全部人员" from
 * clearing every row. Each button and box handler runs inside guarded, so an exception becomes a
 * message box instead of leaving the slot.
 */
#include "exchange/frmDataWizard.h"

#include "app/MessageBox.h"
#include "app/WidgetRoutines.h"
#include "data/Database.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Index 0 closes the window and 1 to 3 go back, forward and finish; buildNavigationBar names them
// cmdNav(1) to cmdNav(4).
const QStringList kNavCaptions{QStringLiteral("放弃"), QStringLiteral("上一步"), QStringLiteral("下一步"),
                               QStringLiteral("完成")};

// The person list's columns: caption, field, kind for ValueToText, width in 720 twips.
const ColumnTable kPersonColumns{
    {QStringLiteral("姓名"), QStringLiteral("A0101"), 0, 1.5},
    {QStringLiteral("性别"), QStringLiteral("A0104"), 0, 0.8},
    {QStringLiteral("出生日期"), QStringLiteral("A0107"), 2, 2},
    {QStringLiteral("工作单位"), QStringLiteral("Dept"), 0, 5},
    {QStringLiteral("现任行政职务"), QStringLiteral("A01006"), 0, 3},
};

// The index of 工作单位 in kPersonColumns, the column that gives up width when the name column grows.
constexpr int kDeptColumn = 3;
constexpr double kNameColumnMost = 720 * 3;  // twips: a check box and some nine characters

// Pixel width of a column from its table width in 720-twip units; 工作单位 at 5 is 3600 twips, 240 px
// at 15 twips a pixel.
int columnTableWidth(int column)
{
    return TwipsToPixelsX(720 * kPersonColumns.at(column).width);
}

constexpr double kWindowWidth = 9600;   // twips
constexpr double kWindowHeight = 6600;  // twips

// Name, sex and birth date of a row, trimmed: what makes two rows the same person.
QStringList personIdentity(const QTreeWidgetItem *item)
{
    return {item->text(0).trimmed(), item->text(1).trimmed(), item->text(2).trimmed()};
}

} // namespace

frmDataWizard::frmDataWizard(const QString &captionPrefix, const QStringList &frameCaptions,
                             const QString &duplicateTail, QWidget *parent)
    : ChildWindow(parent), m_captionPrefix(captionPrefix), m_duplicateTail(duplicateTail)
{
    // Every frame starts disabled and SetStep enables the current one; frameCaptions.value gives
    // an empty caption when fewer than four are passed.
    m_stack = new QStackedWidget(this);
    for (int i = 0; i < 4; ++i) {
        auto *frame = new QGroupBox(frameCaptions.value(i), m_stack);
        frame->setObjectName(QStringLiteral("fraStep(%1)").arg(i));
        frame->setEnabled(false);
        new QVBoxLayout(frame);
        m_stack->addWidget(frame);
        m_frames << frame;
    }
    buildPersonPanel();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_stack, 1);
    layout->addWidget(buildNavigationBar());
    // The window is fixed at 9600 by 6600 twips.
    setFixedSize(TwipsToPixelsX(kWindowWidth), TwipsToPixelsY(kWindowHeight));
}

void frmDataWizard::buildPersonPanel()
{
    m_personPanel = new QWidget(this);
    m_lvPerson = new QTreeWidget(m_personPanel);
    m_lvPerson->setObjectName(QStringLiteral("lvPerson"));
    m_lvPerson->setRootIsDecorated(false);
    m_lvPerson->setAllColumnsShowFocus(true);
    m_fill.SetLstColumnHeaders(m_lvPerson, kPersonColumns);
    m_lvPerson->header()->setSectionsClickable(true);
    m_chkAllPerson = new QCheckBox(QStringLiteral("全部人员"), m_personPanel);
    m_chkAllPerson->setObjectName(QStringLiteral("chkAllPerson"));
    // Ticking the box here runs no handler, because toggled is connected only further down;
    // fillPersonList leaves the rows unticked until the caller runs selectAllPersons.
    m_chkAllPerson->setChecked(true);
    m_lblSta = new QLabel(QStringLiteral("被选中的人数："), m_personPanel);
    m_lblSta->setObjectName(QStringLiteral("lblSta"));

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_chkAllPerson);
    bottom->addStretch();
    bottom->addWidget(m_lblSta);
    auto *layout = new QVBoxLayout(m_personPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_lvPerson, 1);
    layout->addLayout(bottom);

    connect(m_lvPerson, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item) {
        guarded([this, item] { onItemChanged(item); });
    });
    // SortListByColumn records the column and order in m_sort, which fillPersonList reapplies
    // after each filling.
    connect(m_lvPerson->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { SortListByColumn(m_lvPerson, column, m_sort); });
    connect(m_chkAllPerson, &QCheckBox::toggled, this, [this] { guarded([this] { selectAllPersons(); }); });
}

QWidget *frmDataWizard::buildNavigationBar()
{
    auto *bar = new QWidget(this);
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    for (int i = 0; i < kNavCaptions.size(); ++i) {
        auto *button = new QPushButton(kNavCaptions.at(i), bar);
        button->setObjectName(QStringLiteral("cmdNav(%1)").arg(i + 1));
        // Without an auto-default button, Enter reaches keyPressEvent, which clicks 完成 only when
        // it is enabled.
        button->setAutoDefault(false);
        layout->addWidget(button);
        m_nav << button;
    }
    connect(m_nav.at(0), &QPushButton::clicked, this, &QWidget::close);
    // SetStep disables this button on step 0, so the step never falls below 0 through it.
    connect(m_nav.at(1), &QPushButton::clicked, this, [this] { guarded([this] { SetStep(m_step - 1); }); });
    connect(m_nav.at(2), &QPushButton::clicked, this, [this] { guarded([this] { nextStep(); }); });
    connect(m_nav.at(3), &QPushButton::clicked, this, [this] { guarded([this] { finish(); }); });
    return bar;
}

void frmDataWizard::SetStep(int n)
{
    // Entering step 2 clears the finish flag and entering step 3 sets it, while steps 0 and 1
    // leave it as it is: going back from 3 to 2 disables 完成 again.
    if (n == 2)
        m_finishAllowed = false;
    if (n == 3)
        m_finishAllowed = true;
    // The frame being left is disabled before the switch; on the first call m_step is 0, so frame
    // 0 is only disabled again.
    m_frames.at(m_step)->setEnabled(false);
    m_stack->setCurrentIndex(n);
    m_frames.at(n)->setEnabled(true);
    setWindowTitle(m_captionPrefix + m_frames.at(n)->title());
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->setWindowTitle(windowTitle());
    m_nav.at(1)->setEnabled(n != 0);
    m_nav.at(2)->setEnabled(n != 3);
    m_nav.at(3)->setEnabled(m_finishAllowed);
    m_step = n;
}

void frmDataWizard::fillPersonList(Recordset &rs)
{
    // Filling and unticking the rows fire itemChanged; the flag keeps onItemChanged from checking
    // duplicates or counting during this.
    m_checksFromCode = true;
    m_fill.FillLstvData(rs, m_lvPerson, kPersonColumns, QStringLiteral("A00"));
    for (int i = 0; i < m_lvPerson->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_lvPerson->topLevelItem(i);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        item->setToolTip(0, item->text(0));  // the whole name where the column cuts it short
    }
    fitNameColumn();
    if (m_sort.column >= 0)  // a new filling keeps the order the user chose
        m_lvPerson->sortByColumn(m_sort.column, m_sort.order);
    m_checksFromCode = false;
}

// The names beside their check boxes, as wide as the widest needs up to a bound: a longer name is cut
// short (its tooltip shows it whole). What the names take beyond the room the other columns leave
// comes from 工作单位, so neither it nor the columns after it are pushed out of view.
void frmDataWizard::fitNameColumn()
{
    FitColumnToRows(m_lvPerson, 0, columnTableWidth(0));
    // The width fitted to the names is capped at kNameColumnMost, about three inches.
    const int name = std::min(m_lvPerson->columnWidth(0), TwipsToPixelsX(kNameColumnMost));
    m_lvPerson->setColumnWidth(0, name);
    int others = 0;
    for (int i = 1; i < kPersonColumns.size(); ++i)
        others += columnTableWidth(i);
    // Pixels by which the columns overrun the visible list; at 15 twips a pixel, a 160 px name
    // with 518 px of other columns in a 600 px viewport gives 78.
    const int over = std::max(0, name + others - m_lvPerson->viewport()->width());
    const int dept = columnTableWidth(kDeptColumn);
    // 工作单位 shrinks by the overrun but not below half its table width: with the numbers above it
    // becomes max(120, 240 - 78) = 162 px, and a larger overrun leaves the list to scroll.
    m_lvPerson->setColumnWidth(kDeptColumn, std::max(dept / 2, dept - over));
}

bool frmDataWizard::CheckDuplicatePerson(const QString &key, bool showMessage)
{
    // Only the first row with this key is used; an unknown key counts as no duplicate.
    const QTreeWidgetItem *row = nullptr;
    for (int i = 0; i < m_lvPerson->topLevelItemCount() && !row; ++i)
        if (ListItemKey(m_lvPerson->topLevelItem(i)) == key)
            row = m_lvPerson->topLevelItem(i);
    if (!row)
        return true;
    const QStringList identity = personIdentity(row);
    for (int i = 0; i < m_lvPerson->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *other = m_lvPerson->topLevelItem(i);
        // The row itself and any unticked row never count, and the trimmed texts are compared.
        if (other == row || other->checkState(0) != Qt::Checked || personIdentity(other) != identity)
            continue;
        if (showMessage)
            MsgBox(QStringLiteral("当前人员与编号为 %1 的人同名同性同出生日期，并且该人员已经被选中！\n%2")
                       .arg(ListItemKey(other), m_duplicateTail),
                   QStringLiteral("人员选择"), MsgIcon::Warning);
        return false;
    }
    return true;
}

void frmDataWizard::onItemChanged(QTreeWidgetItem *item)
{
    if (m_checksFromCode)
        return;
    // A tick that makes a duplicate is taken back through setRowChecked, so this handler is not
    // entered again for it.
    if (item->checkState(0) == Qt::Checked && !CheckDuplicatePerson(ListItemKey(item), true))
        setRowChecked(item, false);
    const int count = tickedCount();
    // When every row is ticked, including an empty list, "全部人员" is ticked, which runs
    // selectAllPersons; with no duplicates ticked, that changes nothing.
    if (count == m_lvPerson->topLevelItemCount()) {
        if (!m_chkAllPerson->isChecked())
            m_chkAllPerson->setChecked(true);
    } else if (m_chkAllPerson->isChecked()) {
        // Unticking the box would otherwise run selectAllPersons and clear every row.
        m_suppressSelectAll = true;
        m_chkAllPerson->setChecked(false);
        m_suppressSelectAll = false;
    }
    showTickedCount(count);
}

void frmDataWizard::selectAllPersons()
{
    if (m_suppressSelectAll)
        return;
    // The duplicate rule of CheckDuplicatePerson in one pass: ticked rows counted per identity.
    const bool all = m_chkAllPerson->isChecked();
    // Counted only when ticking all; clearing needs no counts.
    QHash<QStringList, int> ticked;
    for (int i = 0; all && i < m_lvPerson->topLevelItemCount(); ++i)
        if (m_lvPerson->topLevelItem(i)->checkState(0) == Qt::Checked)
            ++ticked[personIdentity(m_lvPerson->topLevelItem(i))];
    int count = 0;
    for (int i = 0; i < m_lvPerson->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_lvPerson->topLevelItem(i);
        if (!all) {
            setRowChecked(item, false);
            continue;
        }
        const bool own = item->checkState(0) == Qt::Checked;
        // The count grows as rows get ticked, so a later row of the same identity is skipped: with
        // A ticked and B unticked and identical, A keeps its tick (1 - 1 = 0) and B is skipped (1
        // > 0), giving a count of 1.
        int &same = ticked[personIdentity(item)];
        if (same - (own ? 1 : 0) > 0)
            continue;  // another ticked row has the same name, sex and birth date
        if (!own) {
            setRowChecked(item, true);
            ++same;
        }
        ++count;
    }
    showTickedCount(count);
}

void frmDataWizard::setRowChecked(QTreeWidgetItem *item, bool checked)
{
    // The earlier flag is restored rather than cleared, so a call made during fillPersonList
    // leaves its suppression on.
    const bool fromCode = m_checksFromCode;
    m_checksFromCode = true;
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    m_checksFromCode = fromCode;
}

int frmDataWizard::tickedCount() const
{
    int count = 0;
    for (int i = 0; i < m_lvPerson->topLevelItemCount(); ++i)
        count += m_lvPerson->topLevelItem(i)->checkState(0) == Qt::Checked ? 1 : 0;
    return count;
}

void frmDataWizard::showTickedCount(int count)
{
    m_lblSta->setText(QStringLiteral("%1个人被选中").arg(count));
}

void frmDataWizard::rebuildPersonCollection()
{
    PersonCollection.clear();
    // GetCheckedKeys adds the keys of the ticked rows.
    GetCheckedKeys(m_lvPerson, PersonCollection);
}

void frmDataWizard::guarded(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const std::exception &e) {
        // A DbError shows its description instead of what(); exceptions not derived from
        // std::exception are not caught here.
        const auto *db = dynamic_cast<const DbError *>(&e);
        MsgBox(db ? db->description() : QString::fromUtf8(e.what()), windowTitle(), MsgIcon::Critical);
    }
}

void frmDataWizard::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Esc clicks 放弃, which closes the window.
        m_nav.at(0)->click();
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter finishes only when 完成 is enabled; otherwise the key is dropped and not passed on.
        if (m_nav.at(3)->isEnabled())
            m_nav.at(3)->click();
    } else {
        ChildWindow::keyPressEvent(event);
    }
}

// Inside the main window the frame gets a fixed single border without minimise or maximise box.
void frmDataWizard::changeEvent(QEvent *event)
{
    ChildWindow::changeEvent(event);
    // The frame is set only on a parent change, when the window has been put into an MDI
    // sub-window.
    if (event->type() != QEvent::ParentChange)
        return;
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget())) {
        sub->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowCloseButtonHint);
        // Rubber-band resizing is turned off along with the minimise and maximise boxes.
        sub->setOption(QMdiSubWindow::RubberBandResize, false);
    }
}

void frmDataWizard::showEvent(QShowEvent *event)
{
    ChildWindow::showEvent(event);
    // Placement runs on the first show only; later shows keep the size and position the user left.
    if (m_placed)
        return;
    m_placed = true;
    fitNameColumn();  // the list has its final width now
    // The keyboard starts in the wizard, so Esc and Enter work without a click first.
    m_nav.at(2)->setFocus();
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget())) {
        // The sub-window is fixed to its size hint and centred in place of the widget.
        sub->setFixedSize(sub->sizeHint());
        CenterForm(sub, true);
    } else {
        CenterForm(this, true);
    }
}
