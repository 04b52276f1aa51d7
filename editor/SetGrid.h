#pragma once
// One generic grid for the rows of any information set: add, edit, delete, move up and move down.
// Rows are kept in memory in the order shown; the editor writes them when the person is saved.
#include "editor/PersonData.h"

#include <QDialog>
#include <QWidget>

class EditorContext;
class QTableWidget;
class RecordForm;
struct TableDef;

class SetGrid : public QWidget {
    Q_OBJECT
public:
    SetGrid(const TableDef &set, EditorContext &context, QWidget *parent = nullptr);
    const TableDef &set() const { return m_set; }
    QTableWidget *grid() const { return m_grid; }

    void setRows(const QList<RowValues> &rows);
    const QList<RowValues> &rows() const { return m_rows; }
    bool isModified() const { return m_rows != m_savedRows; }
    void markSaved() { m_savedRows = m_rows; }

    // Shows the page of the set with `row` selected and the focus in the grid.
    void showRow(int row);

    // The commands of the buttons; they act on the current row.
    void addRow();
    void editRow();
    void deleteRow();
    void moveUp();
    void moveDown();

signals:
    void edited();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool runRowForm(RowValues &row, const QString &caption);
    void refresh(int current);
    void fitColumns();
    void move(int by);
    QString cellText(int column, const QVariant &value) const;

    const TableDef &m_set;
    EditorContext &m_context;
    QList<int> m_columns;  // positions in m_set.columns shown in the grid
    QTableWidget *m_grid;
    QList<RowValues> m_rows;
    QList<RowValues> m_savedRows;
};

// The form of one row of an information set.
class FrmSetRow : public QDialog {
    Q_OBJECT
public:
    FrmSetRow(const TableDef &set, EditorContext &context, const RowValues &row, const QString &caption,
              QWidget *parent = nullptr);
    RecordForm *form() const { return m_form; }

    void accept() override;

private:
    RecordForm *m_form;
};
