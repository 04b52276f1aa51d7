#include "units/frmUnitCodEdit.h"

#include "app/FrmMain.h"
#include "app/MainModule.h"
#include "app/MessageBox.h"
#include "app/WidgetRoutines.h"
#include "data/Database.h"
#include "data/UnitCode.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString caption() { return QStringLiteral("归口单位关系调整"); }

// The level code of a list entry "level code|unit name".
QString levelCodeOfEntry(const QString &entry)
{
    return entry.trimmed().section(QLatin1Char('|'), 0, 0);
}

QString unitNameOfEntry(const QString &entry)
{
    return entry.trimmed().section(QLatin1Char('|'), 1);
}

QPushButton *makeButton(QWidget *parent, const char *name, const QString &text)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

} // namespace

frmUnitCodEdit::frmUnitCodEdit(QWidget *parent) : ChildWindow(parent)
{
    setObjectName(QStringLiteral("frmUnitCodEdit"));
    setWindowTitle(caption());
    buildControls();
    resize(TwipsToPixelsX(6000), TwipsToPixelsY(2400));
}

frmUnitCodEdit::~frmUnitCodEdit() = default;

void frmUnitCodEdit::buildControls()
{
    m_cmbUnitName = new QComboBox(this);
    m_cmbUnitName->setObjectName(QStringLiteral("cmbUnitName"));
    m_cmbSuperiorUnit = new QComboBox(this);
    m_cmbSuperiorUnit->setObjectName(QStringLiteral("cmbSuperiorUnit"));
    for (QComboBox *list : {m_cmbUnitName, m_cmbSuperiorUnit})
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_cmdOk = makeButton(this, "cmdOk", QStringLiteral("确定"));
    m_cmdExit = makeButton(this, "cmdExit", QStringLiteral("返回"));
    connect(m_cmdOk, &QPushButton::clicked, this, [this] { moveUnit(); });
    connect(m_cmdExit, &QPushButton::clicked, this, [this] { closeWindow(); });

    auto *fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("被调整的归口单位："), this), 0, 0);
    fields->addWidget(m_cmbUnitName, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("该归口的上级单位："), this), 1, 0);
    fields->addWidget(m_cmbSuperiorUnit, 1, 1);
    fields->setColumnStretch(1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cmdOk);
    buttons->addWidget(m_cmdExit);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addStretch();
    layout->addLayout(buttons);
}

void frmUnitCodEdit::loadWindow()
{
    Occurerror = false;
    try {
        fillUnitLists();
    } catch (const DbError &e) {
        MsgBox(DbFailureMessage(QStringLiteral("不能读取单位列表。"), e), caption(), MsgIcon::Critical);
        Occurerror = true;
        return;
    }
}

void frmUnitCodEdit::fillUnitLists()
{
    const QStringList fields{QStringLiteral("DmLevCod"), QStringLiteral("DmCpt")};
    FillComboFromSql(gcnnDatabase,
                     QStringLiteral("select DmLevCod,DmCpt from B01 where DmLevCod <> '001' order by len(DmLevCod),DmCod"),
                     m_cmbUnitName, fields);
    FillComboFromSql(gcnnDatabase, QStringLiteral("select DmLevCod,DmCpt from B01 order by len(DmLevCod),DmCod"),
                     m_cmbSuperiorUnit, fields);
}

void frmUnitCodEdit::onActivated()
{
    m_activated = true;
    // Shown inside the frame, the sub window holding this one is what gets placed.
    auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget());
    CenterForm(frame ? static_cast<QWidget *>(frame) : this, true);
    if (m_cmbUnitName->count() == 0)
        m_cmdExit->setFocus();
    else
        m_cmbUnitName->setFocus();
}

void frmUnitCodEdit::inform(const QString &text)
{
    MsgBox(text, caption(), MsgIcon::Information);
}

void frmUnitCodEdit::moveUnit()
{
    if (MsgBox(QStringLiteral("该操作将改变所选单位的上级单位属性，请慎重操作！\r\n继续吗？"), caption(),
               MsgIcon::Information, MsgButtons::YesNo) != MsgResult::Yes)
        return;
    QString moved;
    QString superior;
    if (!chosenLevelCodes(moved, superior))
        return;
    try {
        const UnitMovePlan plan = prepareMovePlan(moved, superior);
        if (plan.isEmpty())
            return;
        applyMovePlan(plan);
        fillUnitLists();
    } catch (const DbError &e) {
        const QString what =
            QStringLiteral("不能调整单位“%1”的上级单位。").arg(unitNameOfEntry(m_cmbUnitName->currentText()));
        MsgBox(DbFailureMessage(what, e), caption(), MsgIcon::Critical);
        return;
    }
    inform(QStringLiteral("保存成功！"));
}

// The level codes of the chosen units, when the two choices make a possible move.
bool frmUnitCodEdit::chosenLevelCodes(QString &moved, QString &superior)
{
    if (m_cmbUnitName->currentIndex() < 0) {
        inform(QStringLiteral("请选择要调整的单位！"));
        return false;
    }
    moved = levelCodeOfEntry(m_cmbUnitName->currentText());
    if (m_cmbSuperiorUnit->currentIndex() < 0) {
        inform(QStringLiteral("请选择要设置的上级单位！"));
        return false;
    }
    superior = levelCodeOfEntry(m_cmbSuperiorUnit->currentText());
    if (superior == moved) {
        inform(QStringLiteral("被调整单位与将要设置的上级单位不能为同一单位！"));
        return false;
    }
    if (superior.startsWith(moved)) {
        inform(QStringLiteral("被调整单位不能将其下级单位调整为该单位的上级单位！"));
        return false;
    }
    return true;
}

UnitMovePlan frmUnitCodEdit::prepareMovePlan(const QString &moved, const QString &superior)
{
    const QString tooDeep = QStringLiteral("被调整单位的最低下级单位和将要设置的上级单位编码合成的长度不能大于45位！");
    Recordset rs = gcnnDatabase.openRecordset(
        QStringLiteral("select DmLevCod,DmCod from B01 where DmCod like '%1%' order by len(DmLevCod),DmCod")
            .arg(sqlEscape(moved)));
    if (rs.eof()) {
        inform(tooDeep);
        return {};
    }
    rs.moveLast();
    const int deepest = int(rs.value(QStringLiteral("DmLevCod")).toString().trimmed().size());
    if (deepest + superior.size() - moved.size() + 3 > kUnitCodeLength) {
        inform(tooDeep);
        return {};
    }
    const QString newLevelCode = GetNextLevCod(gcnnDatabase, PadUnitCode(superior));
    if (newLevelCode.isEmpty()) {
        inform(QStringLiteral("该上级单位下已没有可用的单位编码，不能调整！"));
        return {};
    }
    UnitMovePlan plan;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        UnitCodeChange change;
        change.oldCode = rs.value(QStringLiteral("DmCod")).toString().trimmed();
        change.oldLevelCode = rs.value(QStringLiteral("DmLevCod")).toString().trimmed();
        change.newLevelCode = newLevelCode + change.oldLevelCode.mid(moved.size());
        change.newCode = PadUnitCode(change.newLevelCode);
        plan << change;
    }
    return plan;
}

// Rewrites the units of the plan and the persons' references to them, all or nothing.
void frmUnitCodEdit::applyMovePlan(const UnitMovePlan &plan)
{
    Transaction transaction(gcnnDatabase);
    for (const UnitCodeChange &change : plan) {
        gcnnDatabase.execute(QStringLiteral("Update B01 set DmCod = '%1',DmLevCod = '%2' where DmCod = '%3'")
                                 .arg(sqlEscape(change.newCode), sqlEscape(change.newLevelCode), sqlEscape(change.oldCode)));
        gcnnDatabase.execute(QStringLiteral("Update A01 set A01B00 = '%1' where A01B00 = '%2'")
                                 .arg(sqlEscape(change.newCode), sqlEscape(change.oldCode)));
    }
    transaction.commit();
}

void frmUnitCodEdit::closeWindow()
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}

void frmUnitCodEdit::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        m_cmdExit->click();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter presses the focused button, and 确定 from anywhere else.
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()))
            button->click();
        else
            m_cmdOk->click();
        return;
    default:
        ChildWindow::keyPressEvent(event);
    }
}
