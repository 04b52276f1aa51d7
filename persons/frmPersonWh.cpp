#include "persons/frmPersonWh.h"

#include "app/FrmMain.h"
#include "app/Log.h"
#include "app/MainModule.h"
#include "app/MessageBox.h"
#include "app/WidgetRoutines.h"
#include "app/Windows.h"
#include "data/UnitCode.h"
#include "editor/PersonEditor.h"
#include "persons/ExportListViewToExcel.h"
#include "persons/ReportList.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>

namespace {

constexpr int kNodeKeyRole = Qt::UserRole;
constexpr int kNodeTagRole = Qt::UserRole + 1;
const char kRootText[] = "推选单位列表";
const QString kShowUnitFailed = QStringLiteral("不能显示所选单位的人员。");

// Layout of the list frame, in twips.
constexpr int kFrameTop = 160;
constexpr int kFrameLeft = 150;
constexpr int kFrameBottom = 80;
constexpr int kFrameRight = 60;
constexpr int kSplitterWidth = 30;
constexpr int kSplitterStop = 3015;  // the tree cannot be narrowed once the bar is left of this
constexpr int kInitialTreeWidth = 3600;

const char kPersonListSql[] =
    "SELECT A01.A00,A01.A0101,GB22611_A0104.dmcpt as A0104,A01.A0107,GB4762_A0141.dmcpt as A0141,"
    "ZB08_A01006.dmcpt as A01006,GB8561_A01010.dmcpt as A01010,ZB01_A0111.dmcpt as A0111,GB3304_A0117.dmcpt as "
    "A0117,GB22612_A0131.dmcpt as A0131,format(A01.A0134,'yyyy.mm') as A0134,BJB04_A01020.dmcpt as A01020,"
    "A01.A01098,GB22613_A0127.dmcpt as A0127,B01_A01B00.dmcpt as A01B00  From ((((((((((A01 LEFT JOIN GB22611 "
    "GB22611_A0104 ON A01.A0104 = GB22611_A0104.DmCod) LEFT JOIN GB4762 GB4762_A0141 ON A01.A0141 = "
    "GB4762_A0141.DmCod) LEFT JOIN ZB08 ZB08_A01006 ON A01.A01006 = ZB08_A01006.DmCod) LEFT JOIN GB8561 "
    "GB8561_A01010 ON A01.A01010 = GB8561_A01010.DmCod) LEFT JOIN ZB01 ZB01_A0111 ON A01.A0111=ZB01_A0111.DmCod) "
    "LEFT JOIN GB3304 GB3304_A0117 ON A01.A0117=GB3304_A0117.DmCod) LEFT JOIN GB22612 GB22612_A0131 ON "
    "A01.A0131=GB22612_A0131.DmCod) LEFT JOIN BJB04 BJB04_A01020 ON A01.A01020 = BJB04_A01020.DmCod) LEFT JOIN "
    "GB22613 GB22613_A0127 ON A01.A0127=GB22613_A0127.DmCod) LEFT JOIN B01 B01_A01B00 ON "
    "A01.A01B00=B01_A01B00.DmCod)";

ColumnTable personColumns()
{
    return {
        {QStringLiteral("序号"), QStringLiteral("A00"), 0, 0.8},
        {QStringLiteral("姓名"), QStringLiteral("A0101"), 0, 1.5},
        {QStringLiteral("性别"), QStringLiteral("A0104"), 0, 0.8},
        {QStringLiteral("出生日期"), QStringLiteral("A0107"), 2, 1.8},
        {QStringLiteral("工作单位"), QStringLiteral("A01B00"), 1, 3},
        {QStringLiteral("政治面貌"), QStringLiteral("A0141"), 0, 1.5},
        {QStringLiteral("行政职务"), QStringLiteral("A01006"), 0, 2},
        {QStringLiteral("技术职称"), QStringLiteral("A01010"), 0, 2},
        {QStringLiteral("健康状况"), QStringLiteral("A0127"), 0, 1.5},
        {QStringLiteral("籍贯"), QStringLiteral("A0111"), 0, 1.5},
        {QStringLiteral("民族"), QStringLiteral("A0117"), 0, 1.2},
        {QStringLiteral("婚姻状况"), QStringLiteral("A0131"), 0, 1.5},
        {QStringLiteral("参加工作时间"), QStringLiteral("A0134"), 0, 2},
        {QStringLiteral("在岗状态"), QStringLiteral("A01020"), 0, 1.5},
    };
}

// The number at the start of a text, 0 when it does not start with a digit.
int leadingNumber(const QString &text)
{
    int digits = 0;
    while (digits < text.size() && text.at(digits) >= QLatin1Char('0') && text.at(digits) <= QLatin1Char('9'))
        ++digits;
    return text.left(digits).toInt();
}

QString unitCodeOfKey(const QString &key) { return PadUnitCode(key.trimmed().mid(1)); }

bool isEnter(const QKeyEvent *e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

QIcon treeIcon(bool open)
{
    return QApplication::style()->standardIcon(open ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon);
}

} // namespace

frmPersonWh::frmPersonWh(QWidget *parent) : ChildWindow(parent), msColumns(personColumns())
{
    setObjectName(QStringLiteral("frmPersonWh"));
    setWindowTitle(QStringLiteral("人员维护"));
    setWindowIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    buildCoolBar();
    buildListFrame();
    buildPopupMenu();
    // The person chooser lists the names column of the list's own rows, in list order. Its drop-down
    // takes the column only once the list has its columns.
    m_fill.SetLstColumnHeaders(m_lstvPerson, msColumns);
    m_cmbPerson->setModel(m_lstvPerson->listModel());
    m_cmbPerson->setModelColumn(1);
    // One line per name: the drop-down lays out 100,000 names without measuring each.
    if (auto *names = qobject_cast<QListView *>(m_cmbPerson->view()))
        names->setUniformItemSizes(true);
    setMinimumSize(640, 400);
}

frmPersonWh::~frmPersonWh() = default;

// ---- building the window -------------------------------------------------------------------

void frmPersonWh::buildCoolBar()
{
    m_cbList = new QFrame(this);
    m_cbList->setObjectName(QStringLiteral("cbList"));
    m_cbList->setFrameShape(QFrame::StyledPanel);
    auto *bands = new QHBoxLayout(m_cbList);
    bands->setContentsMargins(4, 2, 4, 2);
    bands->setSpacing(8);

    const auto band = [&](const QString &caption, QWidget *content, int widthTwips, const char *name) {
        auto *w = new QWidget;
        w->setObjectName(QLatin1String(name));
        auto *l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        if (!caption.isEmpty())
            l->addWidget(new QLabel(caption));
        l->addWidget(content, 1);
        // A band is never narrower than its content, so tool buttons cannot overlap.
        w->setMinimumWidth(qMax(TwipsToPixelsX(widthTwips), w->sizeHint().width()));
        bands->addWidget(w);
        return w;
    };
    const auto chooser = [this](const char *name, const QString &placeholder) {
        auto *combo = new QComboBox;
        combo->setObjectName(QLatin1String(name));
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->lineEdit()->setPlaceholderText(placeholder);
        // The combo box is its line edit's focus proxy: typed keys arrive at the combo box first.
        combo->installEventFilter(this);
        combo->lineEdit()->installEventFilter(this);
        combo->setMinimumHeight(TwipsToPixelsY(375));
        return combo;
    };
    m_cmbUnit = chooser("cmbUnit", QStringLiteral("单位"));
    m_cmbPerson = chooser("cmbPerson", QStringLiteral("人员"));
    m_unitBand = band(QStringLiteral("单位"), m_cmbUnit, 2505, "P1");
    band(QStringLiteral("人员"), m_cmbPerson, 1995, "P2");
    buildToolBars();
    band(QString(), m_tbRecordSelect, 3945, "bandRecordSelect");
    band(QString(), m_tbList, 2925, "bandList");
    bands->addStretch();

    connect(m_cmbUnit, &QComboBox::activated, this, [this](int k) {
        guarded(kShowUnitFailed, [this, k] {
            if (k >= 0 && k + 1 < m_nodes.size())
                nodeClick(m_nodes.at(k + 1), false);
        });
    });
    connect(m_cmbPerson, &QComboBox::activated, this, [this](int k) { onPersonComboClick(k); });
}

void frmPersonWh::buildToolBars()
{
    const auto toolBar = [this](const char *name) {
        auto *bar = new QToolBar;
        bar->setObjectName(QLatin1String(name));
        bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        bar->setIconSize(QSize(16, 16));
        bar->setMinimumHeight(TwipsToPixelsY(330));
        return bar;
    };
    struct Button {
        const char *key;
        const char *caption;
        const char *tip;
        QStyle::StandardPixmap icon;
    };
    const Button recordButtons[] = {
        {"AddNew", "增 加(&A)", "增加人员信息", QStyle::SP_FileDialogNewFolder},
        {"ModEdit", "修 改(&E)", "修改当前人员信息", QStyle::SP_FileDialogDetailedView},
        {"Delete", "删 除(&D)", "删除当前人员", QStyle::SP_TrashIcon},
    };
    const Button listButtons[] = {
        {"UpdatePhoto", "更新照片", "", QStyle::SP_DialogResetButton},
        {"ListType", "查询模式", "", QStyle::SP_FileDialogListView},
        {"ExportToExcel", "输出到 Excel", "", QStyle::SP_DialogSaveButton},
        {"Close", "返回", "", QStyle::SP_DialogCloseButton},
    };
    const auto addButtons = [this](QToolBar *bar, const auto &buttons, auto handler) {
        for (const Button &b : buttons) {
            QAction *action = bar->addAction(style()->standardIcon(b.icon), QString::fromUtf8(b.caption));
            const QString key = QLatin1String(b.key);
            action->setObjectName(key);
            action->setToolTip(QString::fromUtf8(*b.tip ? b.tip : b.caption));
            // The mnemonic of the caption works anywhere in the window.
            action->setShortcut(QKeySequence::mnemonic(action->text()));
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            addAction(action);
            connect(action, &QAction::triggered, this, [this, key, handler] { (this->*handler)(key); });
        }
    };
    m_tbRecordSelect = toolBar("tbRecordSelect");
    addButtons(m_tbRecordSelect, recordButtons, &frmPersonWh::onRecordCommand);
    m_tbList = toolBar("tbList");
    addButtons(m_tbList, listButtons, &frmPersonWh::onListCommand);
}

void frmPersonWh::buildListFrame()
{
    m_fmList = new QFrame(this);
    m_fmList->setObjectName(QStringLiteral("fmList"));
    m_fmList->setFrameShape(QFrame::NoFrame);

    m_tree = new QTreeWidget(m_fmList);
    m_tree->setObjectName(QStringLiteral("TreeViewGkUnit"));
    m_tree->setHeaderHidden(true);
    m_tree->installEventFilter(this);
    m_tree->viewport()->installEventFilter(this);
    connect(m_tree, &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem *node) {
        guarded(kShowUnitFailed, [this, node] { nodeClick(node, true); });
    });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *node) {
        guarded(kShowUnitFailed, [this, node] { selectUnitNode(node, true); });
    });
    connect(m_tree, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem *node) { node->setIcon(0, treeIcon(true)); });
    connect(m_tree, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem *node) { node->setIcon(0, treeIcon(false)); });

    m_pictbar = new QFrame(m_fmList);
    m_pictbar->setObjectName(QStringLiteral("pictbar"));
    m_pictbar->setCursor(Qt::SizeHorCursor);
    m_pictbar->installEventFilter(this);
    m_treeWidth = TwipsToPixelsX(kInitialTreeWidth);

    m_lstvPerson = new ReportListView(m_fmList);
    m_lstvPerson->setObjectName(QStringLiteral("lstvPerson"));
    m_lstvPerson->setAlternatingRowColors(true);
    m_lstvPerson->header()->setStretchLastSection(false);
    connect(m_lstvPerson->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { onListItemClick(current.row()); });
    // A double click or Enter on a row opens the person, Delete asks to delete the person.
    const auto openPerson = [this] {
        guarded(QStringLiteral("不能打开人员“%1”。").arg(currentPersonName()), [this] { onListDoubleClick(); });
    };
    connect(m_lstvPerson, &QAbstractItemView::doubleClicked, this, openPerson);
    connect(m_lstvPerson, &ReportListView::enterPressed, this, openPerson);
    connect(m_lstvPerson, &ReportListView::deletePressed, this,
            [this] { onRecordCommand(QStringLiteral("Delete")); });
}

void frmPersonWh::buildPopupMenu()
{
    m_mnuDeptInfo = new QMenu(this);
    m_mnuDeptInfo->setObjectName(QStringLiteral("mnuDeptInfo"));
    QAction *browse = m_mnuDeptInfo->addAction(QStringLiteral("查看单位信息"));
    browse->setObjectName(QStringLiteral("mnuBrowseDeptInfo"));
    QAction *remove = m_mnuDeptInfo->addAction(QStringLiteral("删除单位"));
    remove->setObjectName(QStringLiteral("mnuDeleteDept"));
    connect(browse, &QAction::triggered, this, [this] {
        guarded(QStringLiteral("不能显示单位“%1”的信息。").arg(mstrMenuUnitName), [this] { browseUnitInfo(); });
    });
    connect(remove, &QAction::triggered, this, [this] { deleteUnit(); });
}

void frmPersonWh::setupPersonMenuBar()
{
    if (!gfrmMain || m_menuBar)
        return;
    m_menuBar = gfrmMain->createPersonMenuBar(this);
    if (QAction *own = m_menuBar->findChild<QAction *>(QStringLiteral("MnuDataEdit")))
        own->setEnabled(false);
    if (gintEdition != 1)
        for (const char *name : {"MnuBrowseOption", "Line1", "MnuUnitCodEdit", "Line2", "MnuUserUnitSet",
                                 "MnuDataImport", "a", "MnuDataSend"})
            if (QAction *item = m_menuBar->findChild<QAction *>(QLatin1String(name)))
                item->setVisible(false);
}

// ---- load, activation, layout --------------------------------------------------------------

void frmPersonWh::activated()
{
    // A failure here reaches the main window, which reports it and abandons opening the window.
    onActivated();
}

void frmPersonWh::loadWindow()
{
    Occurerror = false;
    m_cmbUnit->clear();
    m_cmbPerson->clear();
    m_fill.SetLstColumnHeaders(m_lstvPerson, msColumns);
    if (gblnShowUnitTree) {
        FullTViewRoot();
        if (m_nodes.isEmpty())
            m_tree->hide();
    }
    m_tbList->findChild<QAction *>(QStringLiteral("ListType"))->setEnabled(gintEdition == 1);
    setupPersonMenuBar();
}

void frmPersonWh::onActivated()
{
    if (!m_nodes.isEmpty() && gblnShowUnitTree && !m_tree->isHidden()) {
        QTreeWidgetItem *first = m_nodes.size() > 1 ? m_nodes.at(1) : m_nodes.first();
        m_tree->setCurrentItem(first);
        nodeClick(first, false);
    } else {
        m_unitBand->hide();
        LoadPersonList(QString());
    }
    reloadWhenChanged();
}

// Another window may have changed what the list shows (a new person order, a renamed unit) since it
// was loaded: load it again, with the same person current.
void frmPersonWh::reloadWhenChanged()
{
    if (gcnnDatabase.totalChanges() == m_listChanges)
        return;
    const QString id = mstrPersonID;
    LoadPersonList(m_listFilter);
    if (!id.isEmpty())
        selectPersonAgain(id);
}

void frmPersonWh::resizeEvent(QResizeEvent *event)
{
    ChildWindow::resizeEvent(event);
    const int coolBarHeight = m_cbList->sizeHint().height();
    m_cbList->setGeometry(0, 0, width(), coolBarHeight);
    const int top = coolBarHeight - TwipsToPixelsY(50);
    m_fmList->setGeometry(0, top, width(), height() - top);
    layoutListFrame();
}

void frmPersonWh::layoutListFrame()
{
    const int top = TwipsToPixelsY(kFrameTop);
    const int left = TwipsToPixelsX(kFrameLeft);
    const int height = m_fmList->height() - top - TwipsToPixelsY(kFrameBottom);
    const int right = TwipsToPixelsX(kFrameRight);
    if (!m_tree->isHidden() && gblnShowUnitTree) {
        m_tree->setGeometry(left, top, m_treeWidth, height);
        m_pictbar->setGeometry(left + m_treeWidth, top, TwipsToPixelsX(kSplitterWidth), height);
        m_pictbar->show();
        const int listLeft = m_pictbar->x() + m_pictbar->width();
        m_lstvPerson->setGeometry(listLeft, top, m_fmList->width() - listLeft - right, height);
    } else {
        m_tree->hide();
        m_pictbar->hide();
        m_lstvPerson->setGeometry(left, top, m_fmList->width() - left - right, height);
    }
}

void frmPersonWh::dragSplitter(int dx)
{
    if (m_pictbar->x() < TwipsToPixelsX(kSplitterStop) && dx < 0)
        return;
    m_treeWidth = qMax(0, m_treeWidth + dx);
    m_tree->resize(m_treeWidth, m_tree->height());
    m_pictbar->move(qMax(0, m_pictbar->x() + dx), m_pictbar->y());
    const int listLeft = m_pictbar->x() + m_pictbar->width();
    const int listWidth = qMax(0, m_fmList->width() - listLeft - TwipsToPixelsX(kFrameRight));
    m_lstvPerson->setGeometry(listLeft, m_lstvPerson->y(), listWidth, m_lstvPerson->height());
}

// ---- unit tree -----------------------------------------------------------------------------

QList<CodeLevel> frmPersonWh::GetCodeLevels(const QString &codeClass)
{
    Recordset rs = gcnnDatabase.openRecordset(
        QStringLiteral("select LevelNum,Bit from S_CodeLevDefine where dmgrp = '%1' order by LevelNum")
            .arg(sqlEscape(codeClass)));
    QList<CodeLevel> levels;
    if (rs.eof()) {
        MsgBox(QStringLiteral("读取表 s_CodeLevelDefine 时出错，数据库中不存在代码类 %1").arg(codeClass),
               QStringLiteral("人员维护"), MsgIcon::Critical);
        emit programEndRequested();
        return levels;
    }
    for (; !rs.eof(); rs.moveNext())
        levels << CodeLevel(VariantText(rs.value(0)), VariantText(rs.value(1)));
    return levels;
}

QTreeWidgetItem *frmPersonWh::addUnitNode(QTreeWidgetItem *parent, const QString &key, const QString &text,
                                          const QString &tag)
{
    auto *node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
    node->setText(0, text);
    node->setData(0, kNodeKeyRole, key);
    node->setData(0, kNodeTagRole, tag);
    node->setIcon(0, treeIcon(false));
    m_nodes << node;
    m_nodeByKey.insert(key, node);
    return node;
}

void frmPersonWh::FullTViewRoot()
{
    const QList<CodeLevel> levels = GetCodeLevels(QStringLiteral("B01"));
    m_cmbUnit->clear();
    m_tree->clear();
    m_nodes.clear();
    m_nodeByKey.clear();
    const QString rootText = QString::fromUtf8(kRootText);
    QTreeWidgetItem *root = addUnitNode(nullptr, QStringLiteral("Root"), rootText, rootText);
    for (int i = 0; i < levels.size(); ++i) {
        Recordset rs = gcnnDatabase.openRecordset(
            QStringLiteral("select dmlevcod,dmcpt,dmcod,B01002,B01007A,B01018 from B01 where len(dmlevcod) = %1 "
                           "order by dmlevcod")
                .arg(levels.at(i).second.toInt()));
        const int parentLength = i > 0 ? levels.at(i - 1).second.toInt() : 0;
        for (; !rs.eof(); rs.moveNext()) {
            const QString levelCode = VariantText(rs.value(0));
            QTreeWidgetItem *parent =
                levels.at(i).first == QLatin1String("1")
                    ? root
                    : m_nodeByKey.value(QLatin1Char('U') + levelCode.left(parentLength));
            if (!parent)
                continue;  // its superior unit is missing
            const QString name = VariantText(rs.value(1));
            const QString tag = QStringLiteral("推选单位:%1  地址:%2  电话:%3  联系人:%4")
                                    .arg(ValueToText(rs.value(1), 0), ValueToText(rs.value(3), 0),
                                         ValueToText(rs.value(4), 0), ValueToText(rs.value(5), 0));
            addUnitNode(parent, QLatin1Char('U') + levelCode, name, tag);
            m_cmbUnit->addItem(name);
        }
    }
    root->setExpanded(true);
    // The chooser keeps naming the unit whose persons the list shows (empty when that unit is gone).
    const QTreeWidgetItem *listed = m_nodeByKey.value(QLatin1Char('U') + mstrUnitLevCod,
                                                      m_nodeByKey.value(QLatin1Char('R') + mstrUnitLevCod));
    if (listed)
        mstrUnitName = listed->text(0);
    m_cmbUnit->setEditText(listed ? mstrUnitName : QString());
}

void frmPersonWh::nodeClick(QTreeWidgetItem *node, bool fromMouse)
{
    if (!node)
        return;
    m_tree->setCurrentItem(node);
    // Only a right click on the tree itself opens the unit menu.
    if (fromMouse && mintMouseButton == 2) {
        mstrMenuUnitCode = unitCodeOfKey(node->data(0, kNodeKeyRole).toString());
        mstrMenuUnitName = node->text(0).trimmed();
        if (node->text(0) != QString::fromUtf8(kRootText))
            m_mnuDeptInfo->popup(m_lastPressPos);
    }
    selectUnitNode(node, mintMouseButton == 1);
}

void frmPersonWh::selectUnitNode(QTreeWidgetItem *node, bool showTag)
{
    if (!node || m_nodes.isEmpty())
        return;
    const QString key = node->data(0, kNodeKeyRole).toString();
    const QString code = unitCodeOfKey(key);
    if (code == mstrUnitCode)
        return;  // the list already shows this unit
    mstrUnitLevCod = key.mid(1);
    mstrUnitCode = code;
    mstrUnitName = node->text(0);
    m_cmbUnit->setEditText(node->text(0));
    if (showTag)
        showStatus(1, node->data(0, kNodeTagRole).toString());
    LoadPersonList(QString());
}

void frmPersonWh::onUnitComboEnter()
{
    const QString text = m_cmbUnit->currentText().trimmed();
    if (text.isEmpty()) {
        m_cmbUnit->setFocus();
        return;
    }
    const int k = FindComboIndex(m_cmbUnit, text, false);
    if (k >= 0 && k + 1 < m_nodes.size())
        nodeClick(m_nodes.at(k + 1), false);
}

void frmPersonWh::browseUnitInfo()
{
    ShowUserUnitSet(mstrMenuUnitCode, this);
    const int noted = int(m_nodes.indexOf(m_tree->currentItem()));
    if (gblnShowUnitTree)
        FullTViewRoot();
    if (m_nodes.isEmpty())
        m_tree->hide();
    if (noted >= 0 && noted < m_nodes.size())
        m_tree->setCurrentItem(m_nodes.at(noted));
    refreshChosenUnit();
}

// After the unit's information was saved, its name shows as stored: in the unit chooser, in the
// status bar and in the list's 工作单位 column.
void frmPersonWh::refreshChosenUnit()
{
    if (mstrMenuUnitCode == mstrUnitCode) {
        if (QTreeWidgetItem *node = m_nodeByKey.value(QLatin1Char('U') + mstrUnitLevCod)) {
            mstrUnitName = node->text(0);
            m_cmbUnit->setEditText(mstrUnitName);
            showStatus(1, node->data(0, kNodeTagRole).toString());
        }
    }
    reloadWhenChanged();
}

void frmPersonWh::deleteUnit()
{
    try {
        if (MsgBox(QStringLiteral("您确定删除单位“%1”吗？").arg(mstrMenuUnitName), QStringLiteral("单位删除确认"),
                   MsgIcon::Information, MsgButtons::YesNo, MsgDefault::Second) != MsgResult::Yes)
            return;
        const QString code = mstrMenuUnitCode.trimmed();
        if (!deleteUnitAllowed(code))
            return;
        gcnnDatabase.execute(QStringLiteral("delete from B01 where DmCod='%1'").arg(sqlEscape(mstrMenuUnitCode)));
        if (gblnShowUnitTree)
            FullTViewRoot();
    } catch (const DbError &e) {
        MsgBox(DbFailureMessage(QStringLiteral("不能删除单位“%1”。").arg(mstrMenuUnitName), e), QStringLiteral("删除单位"),
               MsgIcon::Critical);
    }
}

// A unit may go when it has no sub-units and no persons and is not the own unit.
bool frmPersonWh::deleteUnitAllowed(const QString &code)
{
    Recordset rs = gcnnDatabase.openRecordset(
        QStringLiteral("select dmlevcod from B01 where Dmcod='%1'").arg(sqlEscape(code)));
    const QString levelCode = rs.eof() ? QString() : VariantText(rs.value(0));
    Recordset family = gcnnDatabase.openRecordset(QStringLiteral("select count(1) from B01 where mid(DmlevCod,1,%1)='%2'")
                                                      .arg(levelCode.size())
                                                      .arg(sqlEscape(levelCode)));
    if (family.value(0).toInt() != 1) {
        MsgBox(QStringLiteral("对不起，此单位存在下级单位，不能删除！"), QStringLiteral("删除单位"), MsgIcon::Information);
        return false;
    }
    Recordset persons = gcnnDatabase.openRecordset(
        QStringLiteral("select count(1) from A01 left join B01 on A01.A01B00 = B01.Dmcod where A01.A01B00 = '%1'")
            .arg(sqlEscape(code)));
    if (persons.value(0).toInt() > 0 || levelCode.size() == 3) {
        MsgBox(QStringLiteral("对不起，此单位下有专家，或者此单位是本级单位，不能删除！"), QStringLiteral("删除单位"),
               MsgIcon::Information);
        return false;
    }
    return true;
}

// ---- person list ---------------------------------------------------------------------------

void frmPersonWh::LoadPersonList(const QString &filter)
{
    QString condition = filter;
    if (condition.isEmpty() && !mstrUnitCode.isEmpty()) {
        if (gintListType == 1)
            condition = QStringLiteral(" where (A01B00 = '%1')").arg(sqlEscape(mstrUnitCode));
        else if (gintListType == 2)
            condition = QStringLiteral(" where (A01B00 like '%1%')").arg(sqlEscape(mstrUnitLevCod));
    }
    const QString order = gintOrderType == 1 && gintEdition == 1 ? QStringLiteral(" Order by A01.A01B00,A01.A01098")
                                                                 : QStringLiteral(" Order by A01.A01098");
    // The old rows go first, so that two lists of persons are never held at once. The person
    // chooser shows the list's model: filling the list fills the chooser.
    m_fill.SetLstColumnHeaders(m_lstvPerson, msColumns);
    m_fill.FillLstvData1(gcnnDatabase.openRecordset(QString::fromLatin1(kPersonListSql) + condition + order),
                         m_lstvPerson, msColumns, QStringLiteral("A00"));
    m_listFilter = filter;
    m_listChanges = gcnnDatabase.totalChanges();
    const int n = m_lstvPerson->rowCount();
    showStatus(2, QStringLiteral("人数:%1").arg(n));
    if (n > 0) {
        m_cmbPerson->setCurrentIndex(0);
        onPersonComboClick(0);
    } else {
        mstrPersonID.clear();  // the current person is always one of the list
    }
    m_tbRecordSelect->findChild<QAction *>(QStringLiteral("AddNew"))->setEnabled(true);
    m_tbRecordSelect->findChild<QAction *>(QStringLiteral("ModEdit"))->setEnabled(n != 0);
    m_tbRecordSelect->findChild<QAction *>(QStringLiteral("Delete"))->setEnabled(n != 0);
    if (m_fmList->isVisible() && m_lstvPerson->isEnabled() && m_lstvPerson->isVisible())
        m_lstvPerson->setFocus();
    else if (m_cmbPerson->isVisible() && m_cmbPerson->isEnabled())
        m_cmbPerson->setFocus();
}

void frmPersonWh::onPersonComboClick(int index)
{
    if (index < 0 || index >= m_lstvPerson->rowCount())
        return;
    m_lstvPerson->selectRow(index);
    mstrPersonID = m_lstvPerson->rowKey(index).trimmed();
    mintPersonKind = leadingNumber(m_lstvPerson->rowText(index, 13));
}

void frmPersonWh::onListItemClick(int row)
{
    if (row < 0)
        return;
    mstrPersonID = m_lstvPerson->rowKey(row).trimmed();
    mintPersonKind = leadingNumber(m_lstvPerson->rowText(row, 13));
    m_cmbPerson->setEditText(m_lstvPerson->rowText(row, 1));
}

void frmPersonWh::onPersonComboEnter()
{
    const QString name = sqlEscape(m_cmbPerson->currentText());
    LoadPersonList(QStringLiteral(" Where A01.A0101 like '%1%'").arg(name));
}

void frmPersonWh::selectPersonAgain(const QString &id)
{
    // When the person is gone, the first row stays the current person.
    if (m_fill.SetSelectRowInlv(m_lstvPerson, id) == 0 && m_lstvPerson->rowCount() > 0)
        onPersonComboClick(0);
    else
        onListItemClick(m_lstvPerson->currentRow());
}

void frmPersonWh::onListDoubleClick()
{
    if (!mstrPersonID.isEmpty() && PersonExists(mstrPersonID)) {
        const QString id = mstrPersonID;
        mintEditState = 3;
        RunPersonEditor();
        LoadPersonList(QString());
        selectPersonAgain(id);
    }
    mintEditState = 5;
}

// ---- record commands -----------------------------------------------------------------------

void frmPersonWh::onRecordCommand(const QString &key)
{
    const QString savedId = mstrPersonID;
    const int savedKind = mintPersonKind;
    guarded(recordCommandFailure(key), [&] {
        if (runRecordCommand(key, savedId, savedKind))
            restoreAfterCommand(savedId);
    });
    mintEditState = 5;
}

// Runs one record command; false when it stopped before changing anything.
bool frmPersonWh::runRecordCommand(const QString &key, const QString &savedId, int savedKind)
{
    if (key == QLatin1String("AddNew")) {
        mintEditState = 0;
        mstrPersonID = NewPersonId();
        mintPersonKind = gintEdition;
        if (mstrPersonID.isEmpty()) {
            MsgBox(QStringLiteral("没有获取合适的人员 ID 号!"), QStringLiteral("人员 ID 管理"), MsgIcon::Warning);
            mintPersonKind = savedKind;
            mstrPersonID = savedId;
            return false;
        }
        RunPersonEditor();
        mintPersonKind = savedKind;
        mstrPersonID = savedId;
        return true;
    }
    if (key == QLatin1String("ModEdit")) {
        if (mstrPersonID.isEmpty()) {
            MsgBox(QStringLiteral("请选择要维护的人员！"), QStringLiteral("人员信息维护"), MsgIcon::Information);
            return false;
        }
        if (!PersonExists(mstrPersonID))
            return false;
        mintEditState = 3;
        RunPersonEditor();
        return true;
    }
    if (key == QLatin1String("Delete")) {
        mintEditState = 5;
        if (mstrPersonID.isEmpty()) {
            MsgBox(QStringLiteral("请选择要删除的人员！"), QStringLiteral("删除人员"), MsgIcon::Information);
            return false;
        }
        // 否 changes nothing, so the list stays as it is, the clerk's place in it included.
        if (MsgBox(QStringLiteral("删除当前人员“%1”吗？").arg(currentPersonName()), QStringLiteral("删除人员"),
                   MsgIcon::Question, MsgButtons::YesNo, MsgDefault::Second) != MsgResult::Yes)
            return false;
        gcnnDatabase.execute(QStringLiteral("delete from A01 where A00 = '%1'").arg(sqlEscape(mstrPersonID)));
        DeletePhotoFile(mstrPersonID);
        return true;
    }
    return false;
}

void frmPersonWh::restoreAfterCommand(const QString &savedId)
{
    LoadPersonList(QString());
    // After adding or modifying, the person who was current before is current again.
    if (!savedId.isEmpty() && (mintEditState == 3 || mintEditState == 0))
        selectPersonAgain(savedId);
    if (mintEditState == 5 && m_lstvPerson->rowCount() == 0)
        mstrPersonID.clear();
}

// The DmCod of the unit chosen in the tree; "" when none is (the root, or no tree).
QString frmPersonWh::chosenUnitCode() const
{
    return m_nodeByKey.contains(QLatin1Char('U') + mstrUnitLevCod) ? mstrUnitCode : QString();
}

// The name of the current person as the list shows it.
QString frmPersonWh::currentPersonName() const
{
    const int row = m_lstvPerson->listModel()->rowOfKey(mstrPersonID);
    return m_lstvPerson->rowText(row, 1).trimmed();
}

bool frmPersonWh::RunPersonEditor()
{
    std::unique_ptr<PersonEditor> editor = CreatePersonEditor();
    editor->setEditMode(mintEditState);
    editor->setPersonID(mstrPersonID);
    editor->setEdition(mintPersonKind);
    editor->setPhotoPath(gstrPhotoPath);
    editor->setConnection(&gcnnDatabase);
    // A new person starts in the unit chosen in the tree, so that it shows in the list the clerk is
    // looking at; in the own unit when no unit is chosen.
    const QString chosenUnit = chosenUnitCode();
    if (mintEditState == 0 && gintEdition == 1)
        editor->setUnitCode(chosenUnit.isEmpty() ? gstrUnitCode : chosenUnit);
    editor->run();
    if (gintEdition == 1) {
        // A new person the editor saved without a unit goes to the chosen unit all the same; every other
        // person without a unit belongs to the own unit.
        if (mintEditState == 0 && !chosenUnit.isEmpty())
            gcnnDatabase.execute(QStringLiteral("Update A01 set A01B00 = '%1' where A00 = '%2' and (A01B00 Is Null or "
                                                "trim(A01B00) = '')")
                                     .arg(sqlEscape(chosenUnit), sqlEscape(mstrPersonID)));
        gcnnDatabase.execute(QStringLiteral("Update A01 set A01B00 = '%1' where A01B00 Is Null or trim(A01B00) = ''")
                                 .arg(sqlEscape(gstrUnitCode)));
    }
    QCoreApplication::processEvents();
    return true;
}

QString frmPersonWh::NewPersonId()
{
    return GetGuid(gcnnDatabase);
}

bool frmPersonWh::PersonExists(const QString &id)
{
    Recordset rs = gcnnDatabase.openRecordset(
        QStringLiteral("select A00 from A01 where A00 = '%1'").arg(sqlEscape(id.trimmed())));
    return rs.recordCount() > 0;
}

void frmPersonWh::DeletePhotoFile(const QString &id)
{
    // The identifier names a file inside the photo folder, never a path elsewhere.
    if (id.isEmpty() || QFileInfo(id).fileName() != id || id.contains(QLatin1Char('\\')) || id == QLatin1String(".."))
        return;
    const QString path = QDir(gstrPhotoPath).filePath(id + QStringLiteral(".jpg"));
    if (!QFileInfo::exists(path))
        return;
    QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner | QFile::WriteUser);
    QFile::remove(path);
}

// ---- list tool bar, keys, mouse ------------------------------------------------------------

void frmPersonWh::onListCommand(const QString &key)
{
    if (key == QLatin1String("ListType")) {
        guarded(QStringLiteral("不能按所选的浏览方式显示人员。"), [this] {
            ShowBrowseOption(this);
            LoadPersonList(QString());
        });
    } else if (key == QLatin1String("ExportToExcel")) {
        // The export words its own failures.
        guarded(QString(), [this] {
            ExportListViewToExcel(m_lstvPerson, false, chosenUnitCode().isEmpty() ? QString() : mstrUnitName);
        });
    } else if (key == QLatin1String("Close")) {
        if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
            sub->close();
        else
            close();
    }
}

bool frmPersonWh::eventFilter(QObject *watched, QEvent *event)
{
    if (m_tree && watched == m_tree->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() == Qt::LeftButton)
            mintMouseButton = 1;
        else if (e->button() == Qt::RightButton)
            mintMouseButton = 2;
        m_lastPressPos = e->globalPosition().toPoint();
        return false;
    }
    if (watched == m_pictbar && event->type() == QEvent::MouseMove) {
        const auto *e = static_cast<QMouseEvent *>(event);
        if (e->buttons() & Qt::LeftButton)
            dragSplitter(qRound(e->position().x()));
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *e = static_cast<QKeyEvent *>(event);
    if (watched == m_tree) {
        // "&" and "(" and Enter load the selected unit, as a double click does.
        const bool loads = e->text() == QLatin1String("&") || e->text() == QLatin1String("(") || isEnter(e);
        if (loads && !m_nodes.isEmpty())
            guarded(kShowUnitFailed, [this] { selectUnitNode(m_tree->currentItem(), true); });
        return loads;
    }
    if (!isEnter(e))
        return false;
    if (watched == m_cmbUnit || watched == m_cmbUnit->lineEdit()) {
        guarded(kShowUnitFailed, [this] { onUnitComboEnter(); });
        return true;
    }
    if (watched == m_cmbPerson || watched == m_cmbPerson->lineEdit()) {
        guarded(QStringLiteral("不能显示所选的人员。"), [this] { onPersonComboEnter(); });
        return true;
    }
    return false;
}

void frmPersonWh::showStatus(int panel, const QString &text) const
{
    if (gfrmMain)
        gfrmMain->setStatusText(panel, text);
}

void frmPersonWh::guarded(const QString &what, const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const DbError &e) {
        MsgBox(what.isEmpty() ? e.description() : DbFailureMessage(what, e), QStringLiteral("人员维护"),
               MsgIcon::Critical);
    } catch (const std::exception &e) {
        const QString detail = QString::fromUtf8(e.what());
        MsgBox(what.isEmpty() ? detail : FailureMessage(what, detail), QStringLiteral("人员维护"), MsgIcon::Critical);
    }
}

// What the clerk is told when a record command fails.
QString frmPersonWh::recordCommandFailure(const QString &key) const
{
    if (key == QLatin1String("AddNew"))
        return QStringLiteral("不能增加人员。");
    if (key == QLatin1String("ModEdit"))
        return QStringLiteral("不能修改人员“%1”。").arg(currentPersonName());
    return QStringLiteral("不能删除人员“%1”。").arg(currentPersonName());
}
