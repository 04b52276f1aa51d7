#include "persons/frmPersonOrder.h"

#include "app/FrmMain.h"
#include "app/MainModule.h"
#include "app/MessageBox.h"
#include "app/SharedRoutines.h"
#include "app/WidgetRoutines.h"
#include "data/Database.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString caption() { return QStringLiteral("人员排序"); }

// Hidden columns: the person's identifier, the number loaded with the person (moves with the
// person) and the number loaded at the position (stays with the position).
constexpr int kIdColumn = 5;
constexpr int kLoadedNumberColumn = 6;
constexpr int kPositionNumberColumn = 7;

const char kPersonOrderSql[] =
    "Select A01.A01098,A01.A00,A01.A0101,B01.Dmcpt as A01B00,A01.A0107,GB22611_A0104.dmcpt as A0104 From (A01 "
    "LEFT JOIN GB22611 GB22611_A0104 ON A01.A0104 = GB22611_A0104.dmcod) LEFT JOIN B01 ON A01.A01B00 = B01.dmcod "
    "Order by A01.A01098";

GridColumns personOrderColumns()
{
    return {
        {QStringLiteral("序号"), 1},     {QStringLiteral("姓名"), 2},     {QStringLiteral("性别"), 1},
        {QStringLiteral("出生日期"), 2}, {QStringLiteral("工作单位"), 4}, {QStringLiteral("人员代码"), 0},
        {QStringLiteral("原有序号"), 0}, {QStringLiteral("新的序号"), 0},
    };
}

QPushButton *makeButton(QWidget *parent, const char *name, const QString &text)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

// The numeric value of a cell text; 0 for a text that is no number.
double numericValue(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : 0;
}

// A number as a statement takes it: no exponent, no group separators.
QString plainNumber(double value)
{
    return QLocale::c().toString(value, 'f', QLocale::FloatingPointShortest);
}

} // namespace

frmPersonOrder::frmPersonOrder(QWidget *parent) : ChildWindow(parent)
{
    setObjectName(QStringLiteral("frmPersonOrder"));
    setWindowTitle(caption());
    buildControls();
    resize(TwipsToPixelsX(9600), TwipsToPixelsY(6600));
}

frmPersonOrder::~frmPersonOrder() = default;

void frmPersonOrder::buildControls()
{
    m_grid = new QTableWidget(this);
    m_grid->setObjectName(QStringLiteral("FlexGrdPerson"));
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // 工作单位, the last column shown, takes the room the window has beyond the designed widths.
    m_grid->horizontalHeader()->setStretchLastSection(true);
    connect(m_grid, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { onCurrentRowChanged(row); });

    m_cmdUp = makeButton(this, "cmdUp", QString());
    m_cmdUp->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    m_cmdDown = makeButton(this, "cmdDown", QString());
    m_cmdDown->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    m_cmdSave = makeButton(this, "cmdSave", QStringLiteral("保存"));
    m_cmdExit = makeButton(this, "cmdExit", QStringLiteral("退出"));
    connect(m_cmdUp, &QPushButton::clicked, this, [this] { moveCurrentRow(true); });
    connect(m_cmdDown, &QPushButton::clicked, this, [this] { moveCurrentRow(false); });
    connect(m_cmdSave, &QPushButton::clicked, this, [this] { savePersonOrder(); });
    connect(m_cmdExit, &QPushButton::clicked, this, [this] { closeWindow(); });

    auto *arrows = new QVBoxLayout;
    arrows->addStretch();
    arrows->addWidget(m_cmdUp);
    arrows->addWidget(m_cmdDown);
    auto *gridRow = new QHBoxLayout;
    gridRow->addWidget(m_grid, 1);
    gridRow->addLayout(arrows);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cmdSave);
    buttons->addWidget(m_cmdExit);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(gridRow, 1);
    layout->addLayout(buttons);
}

void frmPersonOrder::loadWindow()
{
    Occurerror = false;
    try {
        fillGrid();
    } catch (const DbError &e) {
        MsgBox(DbFailureMessage(QStringLiteral("不能读取人员顺序。"), e), caption(), MsgIcon::Critical);
        Occurerror = true;
        return;
    }
}

void frmPersonOrder::fillGrid()
{
    m_flex.FillGridtitle(m_grid, personOrderColumns());
    Recordset rs = gcnnDatabase.openRecordset(QLatin1String(kPersonOrderSql));
    for (; !rs.eof(); rs.moveNext()) {
        const QString number = ValueToText(rs.value(QStringLiteral("A01098")), 1);
        m_flex.FillGrid(m_grid, {ValueToText(rs.value(QStringLiteral("A0101")), 0),
                                 ValueToText(rs.value(QStringLiteral("A0104")), 0),
                                 ValueToText(rs.value(QStringLiteral("A0107")), 0),
                                 ValueToText(rs.value(QStringLiteral("A01B00")), 0),
                                 ValueToText(rs.value(QStringLiteral("A00")), 0), number, number});
    }
}

void frmPersonOrder::onActivated()
{
    m_activated = true;
    // Shown inside the frame, the sub window holding this one is what gets placed.
    auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget());
    CenterForm(frame ? static_cast<QWidget *>(frame) : this, true);
    if (m_grid->rowCount() == 0) {
        m_cmdExit->setFocus();
        return;
    }
    m_grid->setCurrentCell(0, 0);
    m_grid->selectRow(0);
    updateButtons();
    m_grid->setFocus();
}

void frmPersonOrder::onCurrentRowChanged(int tableRow)
{
    m_currentRow = tableRow + 1;
    updateButtons();
}

void frmPersonOrder::moveCurrentRow(bool up)
{
    if (up)
        m_flex.FlxCurRowUp(m_grid, true, kPositionNumberColumn);
    else
        m_flex.FlxCurRowDown(m_grid, true, kPositionNumberColumn);
    m_currentRow = m_grid->currentRow() + 1;
    updateButtons();
}

void frmPersonOrder::updateButtons()
{
    const int rows = m_grid->rowCount() + 1;  // heading row included
    const int r = m_currentRow;
    SetControlsEnabled({{m_cmdUp, r > 1}, {m_cmdDown, r >= 1 && r < rows - 1}, {m_cmdSave, r >= 1}});
}

// Writes the number of each position to the person now standing there, all or nothing.
void frmPersonOrder::savePersonOrder()
{
    try {
        Transaction transaction(gcnnDatabase);
        for (int row = 0; row < m_grid->rowCount(); ++row) {
            const double positionNumber = numericValue(m_grid->item(row, kPositionNumberColumn)->text());
            if (positionNumber == numericValue(m_grid->item(row, kLoadedNumberColumn)->text()))
                continue;
            gcnnDatabase.execute(QStringLiteral("Update A01 set A01098 = %1 where A00 = '%2'")
                                     .arg(plainNumber(positionNumber),
                                          sqlEscape(m_grid->item(row, kIdColumn)->text().trimmed())));
        }
        transaction.commit();
        // Each person now holds the number of his position: a later save compares with those, so
        // moving a person back and saving again writes his old number back.
        for (int row = 0; row < m_grid->rowCount(); ++row)
            m_grid->item(row, kLoadedNumberColumn)->setText(m_grid->item(row, kPositionNumberColumn)->text());
    } catch (const DbError &e) {
        MsgBox(DbFailureMessage(QStringLiteral("不能保存人员顺序。"), e), caption(), MsgIcon::Critical);
        return;
    }
    MsgBox(QStringLiteral("保存成功！"), caption(), MsgIcon::Information);
}

void frmPersonOrder::closeWindow()
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}

void frmPersonOrder::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        m_cmdExit->click();
        return;
    }
    ChildWindow::keyPressEvent(event);
}
