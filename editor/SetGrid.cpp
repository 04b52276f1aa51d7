#include "editor/SetGrid.h"

#include "app/MessageBox.h"
#include "app/SharedRoutines.h"
#include "app/WidgetRoutines.h"
#include "data/Schema.h"
#include "editor/EditorFields.h"
#include "editor/PersonChecks.h"
#include "editor/RecordForm.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
constexpr int kMemoPreview = 60;  // characters of a long text shown in the grid
constexpr int kMinColumnWidth = 90;
constexpr int kMaxColumnWidth = 320;
constexpr int kColumnPadding = 16;

QPushButton *commandButton(const char *name, const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}
} // namespace

SetGrid::SetGrid(const TableDef &set, EditorContext &context, QWidget *parent)
    : QWidget(parent), m_set(set), m_context(context), m_grid(new QTableWidget(this))
{
    setObjectName(QStringLiteral("set") + set.name);
    m_grid->setObjectName(QStringLiteral("grdRows"));
    QStringList headers;
    for (int i = 0; i < set.columns.size(); ++i) {
        const ColumnDef &c = set.columns[i];
        if (c.name == QLatin1String("A00") || c.name == set.orderColumn())
            continue;
        m_columns << i;
        headers << c.caption;
    }
    m_grid->setColumnCount(int(m_columns.size()));
    m_grid->setHorizontalHeaderLabels(headers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setAlternatingRowColors(true);
    m_grid->setWordWrap(false);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 10);
    m_grid->installEventFilter(this);
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, &SetGrid::editRow);

    auto *buttons = new QVBoxLayout;
    const struct {
        const char *name;
        QString text;
        void (SetGrid::*command)();
    } commands[] = {
        {"cmdAdd", QStringLiteral("增加(&N)"), &SetGrid::addRow},
        {"cmdEdit", QStringLiteral("修改(&E)"), &SetGrid::editRow},
        {"cmdDelete", QStringLiteral("删除(&D)"), &SetGrid::deleteRow},
        {"cmdUp", QStringLiteral("上移(&U)"), &SetGrid::moveUp},
        {"cmdDown", QStringLiteral("下移(&W)"), &SetGrid::moveDown},
    };
    for (const auto &c : commands) {
        QPushButton *button = commandButton(c.name, c.text, this);
        connect(button, &QPushButton::clicked, this, c.command);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
}

void SetGrid::setRows(const QList<RowValues> &rows)
{
    m_rows = rows;
    m_savedRows = rows;
    refresh(rows.isEmpty() ? -1 : 0);
    fitColumns();
}

void SetGrid::fitColumns()
{
    m_grid->resizeColumnsToContents();
    for (int c = 0; c < m_grid->columnCount(); ++c)
        m_grid->setColumnWidth(c, qBound(kMinColumnWidth, m_grid->columnWidth(c) + kColumnPadding, kMaxColumnWidth));
}

QString SetGrid::cellText(int column, const QVariant &value) const
{
    const ColumnDef &c = m_set.columns[column];
    switch (c.kind) {
    case ColumnKind::Code: return m_context.caption(c.codeTable, value.toString().trimmed());
    case ColumnKind::Date:  // a stored time of day is not shown
        return value.canConvert<QDate>() && value.toDate().isValid() ? DateText(value.toDate()) : VariantText(value);
    case ColumnKind::YesNo: return value.isNull() ? QString() : value.toBool() ? QStringLiteral("是") : QStringLiteral("否");
    case ColumnKind::Memo: {
        const QString text = value.toString().simplified();
        return text.size() > kMemoPreview ? text.left(kMemoPreview) + QStringLiteral("…") : text;
    }
    default: return VariantText(value);
    }
}

void SetGrid::refresh(int current)
{
    m_grid->setRowCount(int(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r) {
        for (int k = 0; k < m_columns.size(); ++k) {
            const QVariant value = m_rows[r].value(m_set.columns[m_columns[k]].name);
            auto *item = new QTableWidgetItem(cellText(m_columns[k], value));
            item->setToolTip(item->text());
            m_grid->setItem(r, k, item);
        }
    }
    if (current >= 0 && current < m_rows.size())
        m_grid->selectRow(current);
    else
        m_grid->clearSelection();
}

void SetGrid::showRow(int row)
{
    if (row >= 0 && row < m_rows.size())
        m_grid->selectRow(row);
    ShowAndFocus(m_grid);
}

bool SetGrid::runRowForm(RowValues &row, const QString &caption)
{
    FrmSetRow form(m_set, m_context, row, caption, this);
    if (ExecModal(form) != QDialog::Accepted)
        return false;
    row = form.form()->values();
    return true;
}

void SetGrid::addRow()
{
    RowValues row;
    if (!runRowForm(row, QStringLiteral("增加%1").arg(m_set.caption)))
        return;
    const int at = int(m_rows.size());
    m_rows << row;
    refresh(at);
    if (at == 0)
        fitColumns();
    emit edited();
}

void SetGrid::editRow()
{
    const int at = m_grid->currentRow();
    if (at < 0 || at >= m_rows.size() || !m_grid->selectionModel()->hasSelection()) {
        MsgBox(QStringLiteral("请先选择要修改的记录。"), m_set.caption, MsgIcon::Information);
        return;
    }
    RowValues row = m_rows[at];
    if (!runRowForm(row, QStringLiteral("修改%1").arg(m_set.caption)) || row == m_rows[at])
        return;
    m_rows[at] = row;
    refresh(at);
    emit edited();
}

void SetGrid::deleteRow()
{
    const int at = m_grid->currentRow();
    if (at < 0 || at >= m_rows.size() || !m_grid->selectionModel()->hasSelection()) {
        MsgBox(QStringLiteral("请先选择要删除的记录。"), m_set.caption, MsgIcon::Information);
        return;
    }
    if (MsgBox(QStringLiteral("删除选中的记录吗？"), m_set.caption, MsgIcon::Question, MsgButtons::YesNo) != MsgResult::Yes)
        return;
    m_rows.removeAt(at);
    refresh(qMin(at, int(m_rows.size()) - 1));
    emit edited();
}

void SetGrid::moveUp()
{
    move(-1);
}

void SetGrid::moveDown()
{
    move(1);
}

void SetGrid::move(int by)
{
    const int at = m_grid->currentRow();
    const int to = at + by;
    if (at < 0 || at >= m_rows.size() || to < 0 || to >= m_rows.size())
        return;
    m_rows.swapItemsAt(at, to);
    refresh(to);
    emit edited();
}

bool SetGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: editRow(); return true;
        case Qt::Key_Insert: addRow(); return true;
        case Qt::Key_Delete: deleteRow(); return true;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- FrmSetRow

FrmSetRow::FrmSetRow(const TableDef &set, EditorContext &context, const RowValues &row, const QString &caption,
                     QWidget *parent)
    : QDialog(parent), m_form(new RecordForm(set, context, 2, this))
{
    setObjectName(QStringLiteral("FrmSetRow"));
    setWindowTitle(caption);
    m_form->setValues(row);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("cmdOk"));
    QPushButton *cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &FrmSetRow::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &FrmSetRow::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_form, 1);
    layout->addWidget(buttons);
    setMinimumWidth(720);
}

void FrmSetRow::accept()
{
    if (!m_form->checkDates(windowTitle()))
        return;
    if (m_form->isBlank()) {
        MsgBox(QStringLiteral("这条记录什么也没有填写。"), windowTitle(), MsgIcon::Information);
        m_form->focusField(m_form->table().columns.value(1).name);
        return;
    }
    QDialog::accept();
}
