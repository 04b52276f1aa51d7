#include "units/fmGrpCod.h"

#include "app/MessageBox.h"
#include "data/Database.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kTagRole = Qt::UserRole;       // the code when it may be chosen, else ""
constexpr int kKeyRole = Qt::UserRole + 1;   // "G" + code

QString nodeKey(const QString &code) { return QLatin1Char('G') + code; }

bool isEnter(const QKeyEvent *e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

} // namespace

QString fmGrpCod::lookupPattern(const QString &typed)
{
    QString pattern = QStringLiteral("%");
    for (const QChar c : typed)
        pattern += c + QStringLiteral("%");
    return pattern;
}

fmGrpCod::fmGrpCod(Connection &db, QWidget *parent) : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("fmGrpCod"));
    setWindowTitle(QStringLiteral("代码帮助窗口"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    buildControls();
}

fmGrpCod::~fmGrpCod() = default;

void fmGrpCod::buildControls()
{
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("Tab1"));

    m_tree = new QTreeWidget;
    m_tree->setObjectName(QStringLiteral("tvGrpCod"));
    m_tree->setHeaderHidden(true);
    m_tree->setUniformRowHeights(true);
    m_tabs->addTab(m_tree, QStringLiteral("浏览查询"));

    auto *lookupPage = new QWidget;
    auto *lookupLayout = new QVBoxLayout(lookupPage);
    m_txtDm = new QLineEdit;
    m_txtDm->setObjectName(QStringLiteral("txtDm"));
    m_txtDm->setPlaceholderText(QStringLiteral("输入名称或拼音首字母后按回车"));
    m_lstDmCpt = new QListWidget;
    m_lstDmCpt->setObjectName(QStringLiteral("lstDmCpt"));
    m_lstDmCpt->setMouseTracking(true);
    m_lstDmCod = new QListWidget(lookupPage);
    m_lstDmCod->setObjectName(QStringLiteral("lstDmCod"));
    m_lstDmCod->hide();
    m_lblNoMatch = new QLabel(QStringLiteral("无匹配的代码"));
    m_lblNoMatch->setObjectName(QStringLiteral("lblNoMatch"));
    m_lblNoMatch->hide();
    lookupLayout->addWidget(m_txtDm);
    lookupLayout->addWidget(m_lblNoMatch);
    lookupLayout->addWidget(m_lstDmCpt);
    m_tabs->addTab(lookupPage, QStringLiteral("录入查询"));

    m_cmdDel = new QPushButton(QStringLiteral("清空"));
    m_cmdDel->setObjectName(QStringLiteral("cmdDel"));
    m_cmdOK = new QPushButton(QStringLiteral("确定"));
    m_cmdOK->setObjectName(QStringLiteral("cmdOK"));
    m_cmdCancel = new QPushButton(QStringLiteral("取消"));
    m_cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : {m_cmdDel, m_cmdOK, m_cmdCancel}) {
        b->setAutoDefault(false);  // Enter belongs to the tree, the text box and the list
        buttons->addWidget(b);
    }

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addLayout(buttons);
    setFixedSize(420, 480);

    for (QWidget *w : {static_cast<QWidget *>(m_tabs), static_cast<QWidget *>(m_tree), static_cast<QWidget *>(m_txtDm),
                       static_cast<QWidget *>(m_lstDmCpt), static_cast<QWidget *>(m_cmdDel),
                       static_cast<QWidget *>(m_cmdOK), static_cast<QWidget *>(m_cmdCancel)})
        w->installEventFilter(this);
    m_lstDmCpt->viewport()->installEventFilter(this);

    connect(m_cmdOK, &QPushButton::clicked, this, &fmGrpCod::choose);
    connect(m_cmdDel, &QPushButton::clicked, this, &fmGrpCod::clearChoice);
    connect(m_cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &fmGrpCod::choose);
    connect(m_txtDm, &QLineEdit::textEdited, m_lblNoMatch, &QWidget::hide);
    // The lookup tab is for typing: its text box takes the focus whenever the tab is chosen.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 1)
            m_txtDm->setFocus(Qt::TabFocusReason);
    });
}

int fmGrpCod::exec()
{
    loadCodes();
    return QDialog::exec();
}

void fmGrpCod::loadCodes()
{
    // Every showing reads the code table again, so changes to it show at once.
    m_tree->clear();
    m_nodes.clear();
    m_txtDm->clear();
    m_lstDmCpt->clear();
    m_lstDmCod->clear();
    m_lblNoMatch->hide();
    m_pinyin.clear();
    loadTitle();
    m_tabs->setCurrentIndex(0);
    loadLevelWidths();
    m_tree->setUpdatesEnabled(false);
    bool topLevelFound = true;
    for (int level = 0; level < m_levelWidths.size(); ++level) {
        if (!buildTreeLevel(level)) {
            topLevelFound = level > 0;
            break;
        }
    }
    m_tree->setUpdatesEnabled(true);
    // An empty top level ends loading: no lookup either.
    if (!topLevelFound || l_SeachText.isEmpty())
        return;
    m_tabs->setCurrentIndex(1);
    m_txtDm->setText(l_SeachText);
    runLookup();
}

void fmGrpCod::loadTitle()
{
    Recordset rs = m_db.openRecordset(
        QStringLiteral("select codtbldsc from s_CodeTableDefine where dmgrp ='%1' ").arg(sqlEscape(l_sDmGrp)));
    // A table missing from the definitions is named by its group.
    const QString name = rs.eof() ? l_sDmGrp : rs.value(0).toString();
    setWindowTitle(name + QStringLiteral("代码表"));
}

void fmGrpCod::loadLevelWidths()
{
    m_levelWidths.clear();
    Recordset rs = m_db.openRecordset(
        QStringLiteral("select bit from s_CodeLevDefine where dmgrp ='%1' order by levelnum").arg(sqlEscape(l_sDmGrp)));
    for (; !rs.eof(); rs.moveNext())
        m_levelWidths << rs.value(0).toInt();
}

// Adds the codes of one level under their parents. False when there is nothing to build on:
// an empty top level, or a tree that is still empty.
bool fmGrpCod::buildTreeLevel(int level)
{
    if (level > 0 && m_nodes.isEmpty())
        return false;
    const QString sql =
        level == 0
            ? QStringLiteral("select dmcod,dmcpt,iif(dmattr is null,false,dmattr) as dmattr  from %1 where dmcod<>''  "
                             "and dmcpt<>''    and len(dmcod) =%2  order by dmcod")
            : QStringLiteral("select dmcod,dmcpt,iif(dmattr is null,false,dmattr) as dmattr from %1 where  dmcod<>'' "
                             "and dmcpt<>''  and len(dmcod) =%2  order by dmcod");
    Recordset rs = m_db.openRecordset(sql.arg(l_sDmGrp).arg(m_levelWidths.at(level)));
    if (level == 0 && rs.eof())
        return false;
    const int parentWidth = level > 0 ? m_levelWidths.at(level - 1) : 0;
    for (; !rs.eof(); rs.moveNext()) {
        const QString code = rs.value(0).toString();
        QTreeWidgetItem *parent = nullptr;
        if (level > 0) {
            parent = m_nodes.value(nodeKey(code.left(parentWidth)));
            if (!parent)
                continue;  // its parent code is missing from the table
        }
        addCodeNode(parent, code, rs.value(1).toString(), rs.value(2).toBool());
    }
    return true;
}

QTreeWidgetItem *fmGrpCod::addCodeNode(QTreeWidgetItem *parent, const QString &code, const QString &caption,
                                       bool selectable)
{
    auto *node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
    node->setText(0, caption);
    node->setData(0, kTagRole, selectable ? code : QString());
    node->setData(0, kKeyRole, nodeKey(code));
    node->setForeground(0, palette().color(selectable ? QPalette::ButtonText : QPalette::Dark));
    m_nodes.insert(nodeKey(code), node);
    return node;
}

void fmGrpCod::runLookup()
{
    const QString typed = m_txtDm->text();
    if (typed.isEmpty())
        return;
    m_pinyin.clear();
    m_lstDmCpt->clear();
    m_lstDmCod->clear();
    const QString pattern = sqlEscape(lookupPattern(typed));
    Recordset rs = m_db.openRecordset(
        QStringLiteral("select dmcod,dmcpt,iif(dmhnd is null, '',dmhnd) as dmhnd  from %1 where dmattr =true and   "
                       "dmcod<>''  and dmcpt<>''   and  ( DmCpt like '%2' or   DmHnd like '%2')     order by dmcod")
            .arg(l_sDmGrp, pattern));
    for (; !rs.eof(); rs.moveNext()) {
        m_lstDmCod->addItem(rs.value(0).toString());
        m_lstDmCpt->addItem(rs.value(1).toString());
        m_pinyin << rs.value(2).toString();
    }
    m_lblNoMatch->setVisible(m_lstDmCpt->count() == 0);
    if (m_lstDmCpt->count() > 0) {
        m_lstDmCpt->setCurrentRow(0);
        m_lstDmCpt->setFocus();
    } else {
        m_txtDm->selectAll();  // typed again at once
    }
}

void fmGrpCod::showPinyinTip(const QPoint &viewportPos)
{
    const int row = m_lstDmCpt->row(m_lstDmCpt->itemAt(viewportPos));
    if (row < 0 || row >= m_pinyin.size() || m_pinyin.at(row).isEmpty())
        return;
    m_lstDmCpt->setToolTip(QStringLiteral("拼音输入代码： ") + m_pinyin.at(row));
}

void fmGrpCod::choose()
{
    if (m_tabs->currentIndex() == 1) {
        const int row = m_lstDmCpt->currentRow();
        if (row < 0 || !m_lstDmCpt->currentItem()->isSelected()) {
            MsgBox(QStringLiteral("请选择代码。"));
            return;
        }
        l_GrpCpt = m_lstDmCpt->item(row)->text();
        l_GrpCod = m_lstDmCod->item(row)->text();
    } else {
        const QTreeWidgetItem *node = m_tree->currentItem();
        const QString tag = node ? node->data(0, kTagRole).toString() : QString();
        if (!node) {
            MsgBox(QStringLiteral("请选择代码。"));
            return;
        }
        if (tag.isEmpty()) {
            MsgBox(QStringLiteral("“%1”是分类标题，不能选作代码。请展开它，选择下面的具体代码。").arg(node->text(0)),
                   windowTitle(), MsgIcon::Information);
            m_tree->setFocus();
            return;
        }
        l_GrpCpt = node->text(0);
        l_GrpCod = tag;
    }
    l_IsCancel = false;
    accept();
}

void fmGrpCod::clearChoice()
{
    l_GrpCod.clear();
    l_GrpCpt.clear();
    l_IsCancel = false;
    accept();
}

bool fmGrpCod::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseMove && watched == m_lstDmCpt->viewport()) {
        const auto *e = static_cast<QMouseEvent *>(event);
        if (e->buttons() == Qt::NoButton)
            showPinyinTip(e->position().toPoint());
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *e = static_cast<QKeyEvent *>(event);
    if (e->text() == QLatin1String("'")) {
        // No apostrophe may reach a statement text.
        QApplication::beep();
        return true;
    }
    if (!isEnter(e))
        return false;
    if (watched == m_txtDm) {
        runLookup();
        return true;
    }
    if (watched == m_tree && m_tabs->currentIndex() == 0 && m_tree->currentItem()) {
        choose();
        return true;
    }
    if (watched == m_lstDmCpt && m_lstDmCpt->currentItem() && m_lstDmCpt->currentItem()->isSelected()) {
        choose();
        return true;
    }
    return false;
}

bool fmGrpCod::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate && m_tabs->currentIndex() == 0 && m_tree->topLevelItemCount() > 0) {
        m_tree->setFocus();
        if (QTreeWidgetItem *node = m_tree->currentItem())
            node->setExpanded(false);
    }
    return QDialog::event(event);
}

void fmGrpCod::keyPressEvent(QKeyEvent *event)
{
    // Esc acts as 取消: the field keeps its value.
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}
