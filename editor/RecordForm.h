#pragma once
// One generic form for a row of any person table, generated from the schema catalog: a labelled
// field per column, of the kind the catalog gives it.
#include "editor/PersonData.h"

#include <QHash>
#include <QWidget>

#include <vector>

class EditorContext;
class QLabel;
struct ColumnDef;
struct TableDef;

class RecordForm : public QWidget {
    Q_OBJECT
public:
    // pairsPerRow: how many caption/field pairs stand side by side.
    RecordForm(const TableDef &table, EditorContext &context, int pairsPerRow, QWidget *parent = nullptr);
    const TableDef &table() const { return m_table; }

    // Shows a row; columns that have no field (the key, the order) are kept and given back by values().
    void setValues(const RowValues &row);
    // The row last set with the fields' values laid over it. Empty texts are null.
    RowValues values() const;
    bool isModified() const { return values() != m_baseline; }
    // True when no field holds anything (an unticked box counts as nothing).
    bool isBlank() const;
    // The current values become the unmodified state.
    void markSaved() { m_baseline = values(); }

    // The widget that takes the focus for a column; nullptr when the column has no field.
    QWidget *field(const QString &column) const;
    void setValue(const QString &column, const QVariant &value);
    QVariant value(const QString &column) const;
    // Marks the field's caption as one that must be filled in; `why` is its tool tip.
    void markRequired(const QString &column, const QString &why);
    // Shows the field (switching pages as needed) and gives it the focus.
    void focusField(const QString &column) const;

    // Dates that cannot be read, from-dates after to-dates, birth dates in the future, years that are
    // not four digits: tells the user
    // (message title `title`), puts the focus on the field and returns false.
    bool checkDates(const QString &title) const;

signals:
    void edited();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Kind { Text, Memo, Date, Number, YesNo, Code, Unit, Fixed };
    struct Field {
        const ColumnDef *column;
        Kind kind;
        QWidget *widget;  // the DateField / CodeField / editor itself
    };
    static Kind kindOf(const TableDef &table, const ColumnDef &column);
    QWidget *createWidget(const Field &field);
    void fillUnits(QWidget *combo) const;
    const Field *find(const QString &column) const;
    QString findColumnCaption(const QString &column) const;
    QVariant read(const Field &field) const;
    void write(const Field &field, const QVariant &value);

    const TableDef &m_table;
    EditorContext &m_context;
    std::vector<Field> m_fields;
    RowValues m_row;
    RowValues m_baseline;
    QHash<QString, QLabel *> m_labels;  // column -> its caption
};

// Makes the pages that hold `widget` current and gives it the focus.
void ShowAndFocus(QWidget *widget);
