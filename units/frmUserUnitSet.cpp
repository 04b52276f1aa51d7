#include "units/frmUserUnitSet.h"

#include "app/FrmMain.h"
#include "app/MainModule.h"
#include "app/MessageBox.h"
#include "app/WidgetRoutines.h"
#include "data/Database.h"
#include "data/UnitCode.h"
#include "units/fmGrpCod.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

struct CodedField {
    const char *column;
    const char *codeTable;
    const char *label;
    bool required;
};

const CodedField kCodedFields[] = {
    {"B0117", "BJB44", "单位所在行政区：", false}, {"B0124", "ZB87", "单位隶属关系：", false},
    {"B0127", "ZB03", "单位级别：", false},         {"B0131", "ZB04", "单位性质类别：", false},
    {"B0134", "GBT4754", "单位所属行业：", false},  {"B0157", "BJB76", "单位归口：", true},
};

// The plain text boxes that a save writes, in the order of the INSERT after DmLevCod and B00.
const char *const kSavedTextColumns[] = {"B0101", "B0104", "B01002", "B01004", "B0144", "B0161"};
const char *const kSavedTextColumns2[] = {"B01018", "B01007A", "B01007B", "B01007C", "B01008A",
                                          "B01008B", "B01009",  "B01010",  "B01016",  "B01017"};

const char kSelectUnit[] =
    "SELECT B01.DmCod,B01.Dmcpt,B01.DmlevCod,B00,B0101,B0104,B0144,B0161,B01001,B01002,B01004,B01007A,B01007B,"
    "B01007C,B01008A,B01008B,B01009,B01010,B01016,B01017,B01018,B01020,B0117 as B0117_code,B0124 as B0124_code,"
    "B0127 as B0127_code,B0131 as B0131_code,B0134 as B0134_code,B0157 as B0157_code,BJB44_B0117.dmcpt as "
    "B0117_desc,ZB87_B0124.dmcpt as B0124_desc,ZB03_B0127.dmcpt as B0127_desc,ZB04_B0131.dmcpt as B0131_desc,"
    "GBT4754_B0134.dmcpt as B0134_desc,BJB76_B0157.dmcpt as B0157_desc From (((((( B01 LEFT JOIN BJB44 BJB44_B0117 "
    "ON B01.B0117 = BJB44_B0117.dmcod) LEFT JOIN ZB87 ZB87_B0124 ON B01.B0124 = ZB87_B0124.dmcod) LEFT JOIN ZB03 "
    "ZB03_B0127 ON B01.B0127 = ZB03_B0127.dmcod) LEFT JOIN ZB04 ZB04_B0131 ON B01.B0131 = ZB04_B0131.dmcod) LEFT "
    "JOIN BJB76 BJB76_B0157 ON B01.B0157 = BJB76_B0157.dmcod) LEFT JOIN GBT4754 GBT4754_B0134 ON B01.B0134 = "
    "GBT4754_B0134.dmcod) WHERE B01.Dmcod = '%1' ORDER BY B01.DmCod";

bool isEnter(const QKeyEvent *e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

// Keys that type a character, as opposed to navigation, editing and shortcut keys.
bool typesCharacter(const QKeyEvent *e)
{
    return !e->text().isEmpty() && e->text().at(0).isPrint() && !(e->modifiers() & Qt::ControlModifier);
}

QString quoted(const QString &value) { return QLatin1Char('\'') + sqlEscape(value) + QLatin1Char('\''); }

// The phones of the status text: the first alone, or joined with those of the other two that are filled.
QString phonesText(const QString &a, const QString &b, const QString &c)
{
    QStringList phones{a};
    for (const QString &more : {b, c})
        if (!more.isEmpty())
            phones << more;
    return phones.join(QLatin1Char(','));
}

} // namespace

frmUserUnitSet::frmUserUnitSet(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmUserUnitSet"));
    setWindowTitle(QStringLiteral("本级单位设置"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
    buildControls();
}

frmUserUnitSet::~frmUserUnitSet() = default;

QLabel *frmUserUnitSet::addLabel(const QString &text, bool required)
{
    auto *label = new QLabel(text);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (required) {
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
    }
    return label;
}

QLineEdit *frmUserUnitSet::addTextBox(const QString &column, int maxLength)
{
    auto *box = new QLineEdit(this);
    box->setObjectName(QStringLiteral("txt") + column);
    box->setMaxLength(maxLength);
    box->installEventFilter(this);
    m_boxes.insert(column, box);
    m_tabOrder << box;
    return box;
}

void frmUserUnitSet::buildControls()
{
    auto *basic = new QGroupBox(QStringLiteral("基本信息"));
    auto *g = new QGridLayout(basic);
    const auto row = [&](int r, int c, const char *label, bool required, const char *column, int max, int span = 1) {
        g->addWidget(addLabel(QString::fromUtf8(label), required), r, c);
        g->addWidget(addTextBox(QLatin1String(column), max), r, c + 1, 1, span);
    };
    row(0, 0, "单位名称：", true, "B0101", 50, 5);
    row(1, 0, "单位简称：", false, "B0104", 20);
    row(1, 2, "单位负责人：", false, "B0161", 20, 3);
    row(2, 0, "通信地址：", true, "B01002", 60, 5);
    row(3, 0, "邮政编码：", true, "B01004", 6);
    row(3, 2, "专家工作负责人：", true, "B01018", 20, 3);
    g->addWidget(addLabel(QStringLiteral("联系电话："), true), 4, 0);
    g->addWidget(addTextBox(QStringLiteral("B01007A"), 20), 4, 1);
    g->addWidget(addTextBox(QStringLiteral("B01007B"), 20), 4, 2, 1, 2);
    g->addWidget(addTextBox(QStringLiteral("B01007C"), 20), 4, 4, 1, 2);
    g->addWidget(addLabel(QStringLiteral("传真："), false), 5, 0);
    g->addWidget(addTextBox(QStringLiteral("B01008A"), 15), 5, 1);
    g->addWidget(addTextBox(QStringLiteral("B01008B"), 15), 5, 2, 1, 2);
    row(6, 0, "单位网址：", false, "B01009", 40);
    row(6, 2, "电子邮箱：", false, "B01010", 100, 3);
    row(7, 0, "数据库负责部门：", false, "B01016", 30);
    row(7, 2, "部门负责人：", false, "B01017", 15, 3);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    QLineEdit *unitNumber = addTextBox(QStringLiteral("B01001"), 30);  // "单位编码：", kept hidden
    unitNumber->hide();

    auto *other = new QGroupBox(QStringLiteral("其他信息"));
    auto *o = new QGridLayout(other);
    int index = 0;
    for (const CodedField &f : kCodedFields) {
        const QString column = QLatin1String(f.column);
        QLineEdit *box = addTextBox(column, 200);
        box->setReadOnly(true);
        box->setStyleSheet(QStringLiteral("QLineEdit { background-color: #cfe8ff; }"));
        box->setToolTip(QStringLiteral("双击或按 F4 选择代码"));
        o->addWidget(addLabel(QString::fromUtf8(f.label), f.required), index / 2, (index % 2) * 2);
        o->addWidget(box, index / 2, (index % 2) * 2 + 1);
        ++index;
    }
    o->addWidget(addLabel(QStringLiteral("单位隶属部门："), false), 3, 0);
    o->addWidget(addTextBox(QStringLiteral("B0144"), 80), 3, 1, 1, 3);
    o->setColumnStretch(1, 1);
    o->setColumnStretch(3, 1);

    m_cmdOk = new QPushButton(this);
    m_cmdOk->setObjectName(QStringLiteral("cmdOk"));
    m_cmdExit = new QPushButton(this);
    m_cmdExit->setObjectName(QStringLiteral("cmdExit"));
    for (QPushButton *b : {m_cmdOk, m_cmdExit}) {
        b->setAutoDefault(false);
        b->setMinimumWidth(96);
    }
    connect(m_cmdOk, &QPushButton::clicked, this, &frmUserUnitSet::onOk);
    connect(m_cmdExit, &QPushButton::clicked, this, &frmUserUnitSet::onExit);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cmdOk);
    buttons->addWidget(m_cmdExit);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(basic);
    layout->addWidget(other);
    layout->addLayout(buttons);
    setMinimumWidth(640);

    // Tab and Enter move through the boxes in reading order, then to the buttons.
    m_tabOrder << m_cmdOk << m_cmdExit;
    for (int i = 1; i < m_tabOrder.size(); ++i)
        setTabOrder(m_tabOrder.at(i - 1), m_tabOrder.at(i));

    setEditing(false);

    auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    auto *phone = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 .\\-]*")), this);
    m_boxes.value(QStringLiteral("B01004"))->setValidator(digits);
    m_boxes.value(QStringLiteral("B01007A"))->setValidator(phone);
    m_boxes.value(QStringLiteral("B01008A"))->setValidator(phone);
}

void frmUserUnitSet::loadWindow()
{
    Occurerror = false;
    if (!m_placed) {
        adjustSize();
        setFixedSize(size());
        CenterForm(this, true);
        m_placed = true;
    }
    readRecord();
}

void frmUserUnitSet::readRecord()
{
    Recordset rs = gcnnDatabase.openRecordset(QString::fromLatin1(kSelectUnit).arg(sqlEscape(DeptID)));
    m_codeFields.clear();
    for (const CodedField &f : kCodedFields)
        m_codeFields[QLatin1String(f.column)].CodeTable = QLatin1String(f.codeTable);
    if (rs.eof()) {
        for (QLineEdit *box : std::as_const(m_boxes))
            box->clear();
        return;
    }
    fillFromRow(rs);
}

void frmUserUnitSet::fillFromRow(const Recordset &rs)
{
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it) {
        const bool coded = m_codeFields.contains(it.key());
        it.value()->setText(ValueToText(rs.value(coded ? it.key() + QStringLiteral("_desc") : it.key()), 0));
    }
    for (auto it = m_codeFields.begin(); it != m_codeFields.end(); ++it) {
        it->Dmcod = ValueToText(rs.value(it.key() + QStringLiteral("_code")), 0);
        it->Dmcpt = ValueToText(rs.value(it.key() + QStringLiteral("_desc")), 0);
    }
    if (rs.value(QStringLiteral("DmlevCod")).toString().trimmed() == QLatin1String("001"))
        gstrUnitName = boxText(QStringLiteral("B0101"));
}

QString frmUserUnitSet::boxText(const QString &column) const
{
    return m_boxes.value(column)->text().trimmed();
}

bool frmUserUnitSet::isOwnUnit() const
{
    return DeptID.isEmpty() || DeptID.trimmed() == gstrUnitCode;
}

void frmUserUnitSet::setEditing(bool editing)
{
    m_editing = editing;
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it)
        if (it.key() != QLatin1String("B01001"))
            it.value()->setEnabled(editing);
    m_cmdOk->setText(editing ? QStringLiteral("保存(&S)") : QStringLiteral("编辑(&E)"));
    m_cmdExit->setText(editing ? QStringLiteral("放弃(&C)") : QStringLiteral("返回(&X)"));
}

// A known own unit opens for viewing; a new installation starts editing at once, in the unit name.
// A window already editing keeps its focus when it becomes active again: after a message box the
// focus stays on the box the message named (returning from the code picker is handled there).
void frmUserUnitSet::applyMode()
{
    if (!gstrUnitName.isEmpty() && !m_editing) {
        setEditing(false);
        m_cmdExit->setFocus();
    } else if (!m_editing) {
        setEditing(true);
        m_boxes.value(QStringLiteral("B0101"))->setFocus();
    }
}

bool frmUserUnitSet::event(QEvent *event)
{
    // Showing counts too: the mode must not wait for the window manager to activate the window.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::Show)
        applyMode();
    return QDialog::event(event);
}

void frmUserUnitSet::reject() {}

void frmUserUnitSet::onOk()
{
    if (!m_editing) {
        setEditing(true);
        m_boxes.value(QStringLiteral("B0101"))->setFocus();
        return;
    }
    if (!validate() || !save())
        return;
    setEditing(false);
    done(QDialog::Accepted);
}

void frmUserUnitSet::onExit()
{
    if (!m_editing) {
        done(QDialog::Accepted);
        return;
    }
    readRecord();
    if (gstrUnitName.isEmpty() && gintEdition == 1) {
        if (MsgBox(QStringLiteral("单位推选版必须设置本单位信息！否则，不能进入该系统。放弃进入吗？"),
                   QStringLiteral("单位信息设置"), MsgIcon::Information, MsgButtons::YesNo) == MsgResult::Yes) {
            emit programEndRequested();
            done(QDialog::Rejected);
        }
        return;
    }
    setEditing(false);
}

bool frmUserUnitSet::validate()
{
    struct Rule {
        const char *column;
        const char *message;
        bool (*fails)(const QString &);
    };
    static const Rule rules[] = {
        {"B0157", "单位归口不能为空！", [](const QString &t) { return t.isEmpty(); }},
        {"B0101", "单位名称不能为空！", [](const QString &t) { return t.isEmpty(); }},
        {"B01004", "邮政编码不能为空！", [](const QString &t) { return t.isEmpty(); }},
        {"B01004", "邮政编码必须为六位数字编码！", [](const QString &t) { return t.size() < 6; }},
        {"B01002", "单位地址不能为空！", [](const QString &t) { return t.isEmpty(); }},
        {"B01018", "专家工作负责人不能为空！", [](const QString &t) { return t.isEmpty(); }},
        {"B01007A", "联系电话不能为空！", [](const QString &t) { return t.isEmpty(); }},
    };
    for (const Rule &rule : rules) {
        const QString column = QLatin1String(rule.column);
        if (rule.fails(boxText(column))) {
            MsgBox(QString::fromUtf8(rule.message), QStringLiteral("系统初始化"), MsgIcon::Information);
            m_boxes.value(column)->setFocus();
            return false;
        }
    }
    return true;
}

bool frmUserUnitSet::save()
{
    try {
        // Delete and insert together: a failed insert must not lose the unit's row.
        Transaction tx(gcnnDatabase);
        Recordset rs = gcnnDatabase.openRecordset(
            QStringLiteral("SELECT DmLevCod FROM B01 WHERE DmCod='%1'").arg(sqlEscape(DeptID)));
        QString levelCode = rs.eof() ? QString() : rs.value(0).toString();
        if (levelCode.isEmpty())
            levelCode = QStringLiteral("001");
        const QString unitCode = DeptID.isEmpty() ? PadUnitCode(levelCode) : DeptID;
        writeRow(unitCode, levelCode);
        tx.commit();
        if (isOwnUnit())
            applyOwnUnit(unitCode);
        return true;
    } catch (const DbError &e) {
        MsgBox(DbFailureMessage(QStringLiteral("不能保存单位“%1”的信息。").arg(boxText(QStringLiteral("B0101"))), e),
               QStringLiteral("本级单位设置"), MsgIcon::Critical);
        return false;
    }
}

void frmUserUnitSet::writeRow(const QString &unitCode, const QString &levelCode)
{
    const QString b00 = GetGuid(gcnnDatabase);
    gcnnDatabase.execute(QStringLiteral("delete from B01 where DmCod = '%1'").arg(sqlEscape(unitCode)));
    QStringList values{quoted(m_boxes.value(QStringLiteral("B0101"))->text()), quoted(unitCode), quoted(levelCode),
                       quoted(b00)};
    for (const char *column : kSavedTextColumns)
        values << quoted(boxText(QLatin1String(column)));
    values << QStringLiteral("'A01000'");
    for (const char *column : kSavedTextColumns2)
        values << quoted(boxText(QLatin1String(column)));
    for (const CodedField &f : kCodedFields)
        values << quoted(VariantText(m_codeFields.value(QLatin1String(f.column)).Dmcod));
    gcnnDatabase.execute(
        QStringLiteral("INSERT INTO B01 (DmCpt,DmCod,DmLevCod,B00,B0101,B0104,B01002,B01004,B0144,B0161,B01001,"
                       "B01018,B01007A,B01007B,B01007C,B01008A,B01008B,B01009,B01010,B01016,B01017,B0117,B0124,B0127,"
                       "B0131,B0134,B0157) VALUES(%1)")
            .arg(values.join(QLatin1Char(','))));
}

void frmUserUnitSet::applyOwnUnit(const QString &unitCode)
{
    gstrUnitCode = unitCode;
    gstrUnitName = boxText(QStringLiteral("B0101"));
    if (!gfrmMain)
        return;
    const QString phones = phonesText(boxText(QStringLiteral("B01007A")), boxText(QStringLiteral("B01007B")),
                                      boxText(QStringLiteral("B01007C")));
    gfrmMain->setStatusText(1, QStringLiteral("单位:") + gstrUnitName + QStringLiteral("  ") + QStringLiteral("地址:") +
                                   boxText(QStringLiteral("B01002")) + QStringLiteral("  ") + QStringLiteral("电话:") +
                                   phones + QStringLiteral("  ") + QStringLiteral("专家工作负责人:") +
                                   boxText(QStringLiteral("B01018")));
}

void frmUserUnitSet::pickCode(const QString &column)
{
    cFieldItem &field = m_codeFields[column];
    if (field.CodeTable.isEmpty())
        return;
    if (!m_picker)
        m_picker = new fmGrpCod(gcnnDatabase, this);
    m_picker->l_sDmGrp = field.CodeTable;
    m_picker->l_SeachText.clear();
    m_picker->l_IsCancel = true;
    m_picker->l_GrpCod = VariantText(field.Dmcod);
    m_picker->l_GrpCpt = field.Dmcpt;
    ExecModal(*m_picker);
    const bool chosen = !m_picker->l_GrpCod.isEmpty() && !m_picker->l_GrpCpt.isEmpty();
    field.Dmcod = chosen ? m_picker->l_GrpCod : QString();
    field.Dmcpt = chosen ? m_picker->l_GrpCpt : QString();
    m_boxes.value(column)->setText(field.Dmcpt);
    // Back from the picker the clerk goes on in the unit name.
    m_boxes.value(QStringLiteral("B0101"))->setFocus();
}

bool frmUserUnitSet::eventFilter(QObject *watched, QEvent *event)
{
    auto *box = qobject_cast<QLineEdit *>(watched);
    if (!box || !box->isEnabled())
        return false;
    const QString column = box->objectName().mid(3);
    if (m_codeFields.contains(column)) {
        const bool f4 = event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F4;
        if (event->type() == QEvent::MouseButtonDblClick || f4) {
            pickCode(column);
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress)
        return filterKey(box, static_cast<QKeyEvent *>(event));
    return false;
}

// Enter moves on in the boxes that want it; the post code, first phone and first fax take only
// the characters they can hold, and every other typed character rings the bell.
bool frmUserUnitSet::filterKey(QLineEdit *box, QKeyEvent *event)
{
    const QString column = box->objectName().mid(3);
    if (column == QLatin1String("B01018") && isEnter(event)) {
        m_cmdOk->setFocus();
        return true;
    }
    const bool postCode = column == QLatin1String("B01004");
    const bool phoneOrFax = column == QLatin1String("B01007A") || column == QLatin1String("B01008A");
    if (column == QLatin1String("B0101") || column == QLatin1String("B01002") || postCode || phoneOrFax)
        if (EnterToTab(event, box))
            return true;
    if (!(postCode || phoneOrFax) || !typesCharacter(event))
        return false;
    const QChar c = event->text().at(0);
    const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
    const bool allowed = digit || (phoneOrFax && (c == QLatin1Char(' ') || c == QLatin1Char('-') ||
                                                        c == QLatin1Char('.')));
    if (allowed)
        return false;
    QApplication::beep();
    return true;
}
