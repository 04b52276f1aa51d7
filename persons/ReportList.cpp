#include "persons/ReportList.h"

#include <QCollator>
#include <QHeaderView>
#include <QKeyEvent>

#include <algorithm>
#include <numeric>

Qt::Alignment ListColumnAlignment(int column)
{
    return column == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter;
}

ReportListModel::ReportListModel(QObject *parent) : QAbstractTableModel(parent) {}

void ReportListModel::setColumns(const ColumnTable &columns)
{
    beginResetModel();
    if (columns != m_columns)
        m_sort = ListSort();
    m_columns = columns;
    m_fields.clear();
    m_keyField = -1;
    m_rows = Recordset();
    m_order.clear();
    endResetModel();
}

void ReportListModel::setRows(Recordset rows, const QString &keyField, bool numberRows)
{
    const auto fieldOf = [&rows](const QString &name) {
        const int field = rows.fieldIndex(name);
        if (field < 0)
            throw DbError(QStringLiteral("记录集中没有字段 %1。").arg(name));
        return field;
    };
    QList<int> fields;
    for (const ListColumn &column : std::as_const(m_columns))
        fields << fieldOf(column.field);
    const int keyFieldIndex = fieldOf(keyField);

    beginResetModel();
    m_fields = fields;
    m_keyField = keyFieldIndex;
    m_numberRows = numberRows;
    m_rows = std::move(rows);
    m_order.resize(size_t(m_rows.recordCount()));
    std::iota(m_order.begin(), m_order.end(), 0);
    applySort();
    endResetModel();
}

QString ReportListModel::key(int row) const
{
    if (row < 0 || row >= rowCount())
        return QString();
    return VariantText(m_rows.valueAt(m_order[size_t(row)], m_keyField));
}

QString ReportListModel::text(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= m_fields.size())
        return QString();
    const int record = m_order[size_t(row)];
    if (column == 0)
        return m_numberRows ? QString::number(record + 1) : VariantText(m_rows.valueAt(record, m_fields.first()));
    return ValueToText(m_rows.valueAt(record, m_fields.at(column)), m_columns.at(column).kind);
}

int ReportListModel::rowOfKey(const QString &wanted) const
{
    for (int row = 0; row < rowCount(); ++row)
        if (key(row).compare(wanted, Qt::CaseInsensitive) == 0)
            return row;
    return -1;
}

int ReportListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_order.size());
}

int ReportListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant ReportListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return text(index.row(), index.column());
    case Qt::TextAlignmentRole: return index.column() == 0 ? QVariant() : QVariant(int(ListColumnAlignment(index.column())));
    case kListKeyRole: return index.column() == 0 ? QVariant(key(index.row())) : QVariant();
    default: return {};
    }
}

QVariant ReportListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return {};
    switch (role) {
    case Qt::DisplayRole: return m_columns.at(section).caption;
    case Qt::TextAlignmentRole: return int(ListColumnAlignment(section));
    case kColumnKeyRole: return QStringLiteral("K%1").arg(section + 1);
    default: return {};
    }
}

void ReportListModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= m_columns.size())
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> records;
    records.reserve(size_t(before.size()));
    for (const QModelIndex &index : before)
        records.push_back(m_order[size_t(index.row())]);

    m_sort.column = column;
    m_sort.order = order;
    applySort();

    std::vector<int> rowOfRecord(m_order.size());
    for (size_t row = 0; row < m_order.size(); ++row)
        rowOfRecord[size_t(m_order[row])] = int(row);
    QModelIndexList after;
    for (qsizetype i = 0; i < before.size(); ++i)
        after << index(rowOfRecord[size_t(records[size_t(i)])], before.at(i).column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Orders m_order by the remembered sort column; recordset order when there is none.
void ReportListModel::applySort()
{
    std::iota(m_order.begin(), m_order.end(), 0);
    const int column = m_sort.column;
    if (column < 0 || column >= m_fields.size())
        return;
    const bool descending = m_sort.order == Qt::DescendingOrder;
    if (column == 0 && m_numberRows) {
        if (descending)
            std::reverse(m_order.begin(), m_order.end());
        return;
    }
    QCollator collator{QLocale(QLocale::Chinese, QLocale::China)};
    collator.setNumericMode(true);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(m_order.size());
    for (int record : m_order)
        keys.push_back(collator.sortKey(text(record, column)));
    std::stable_sort(m_order.begin(), m_order.end(), [&keys, descending](int a, int b) {
        const int order = keys[size_t(a)].compare(keys[size_t(b)]);
        return descending ? order > 0 : order < 0;
    });
}

ReportListView::ReportListView(QWidget *parent) : QTreeView(parent), m_model(new ReportListModel(this))
{
    setModel(m_model);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setSectionsClickable(true);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
        ListSort sort = m_model->sortState();
        SortListByColumn(this, column, sort);
        if (currentIndex().isValid())
            scrollTo(currentIndex());
    });
}

int ReportListView::currentRow() const
{
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

void ReportListView::selectRow(int row)
{
    const QModelIndex index = m_model->index(row, 0);
    if (!index.isValid())
        return;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

void ReportListView::keyPressEvent(QKeyEvent *event)
{
    const bool onRow = currentIndex().isValid() && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (onRow && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        emit enterPressed();
        return;
    }
    if (onRow && event->key() == Qt::Key_Delete) {
        emit deletePressed();
        return;
    }
    QTreeView::keyPressEvent(event);
}
