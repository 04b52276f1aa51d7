#include "editor/RecordForm.h"

#include "app/MessageBox.h"
#include "app/WidgetRoutines.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "editor/EditorFields.h"
#include "editor/PersonChecks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QToolButton>

namespace {
// Texts this long get a row of their own.
constexpr int kWideText = 100;

QVariant textValue(const QString &text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? QVariant() : QVariant(t);
}

// A long text box that takes pasted text without the vertical tabs and form feeds of word processors.
class MemoEdit : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void insertFromMimeData(const QMimeData *source) override
    {
        if (!source->hasText()) {
            QPlainTextEdit::insertFromMimeData(source);
            return;
        }
        insertPlainText(WithLineBreaks(source->text()));
    }
};

// Replaces in a one-line box, keeping the cursor, characters typed or pasted that break a line.
void keepOnOneLine(QLineEdit *edit)
{
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString &text) {
        const QString clean = OnOneLine(text);
        if (clean == text)
            return;
        const int cursor = edit->cursorPosition();
        edit->setText(clean);
        edit->setCursorPosition(cursor);
    });
}
} // namespace

void ShowAndFocus(QWidget *widget)
{
    for (QWidget *w = widget; w && w->parentWidget(); w = w->parentWidget())
        if (auto *stack = qobject_cast<QStackedWidget *>(w->parentWidget()))
            stack->setCurrentWidget(w);  // the page of the editor that holds the field
    widget->setFocus(Qt::OtherFocusReason);
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        edit->selectAll();
}

RecordForm::RecordForm(const TableDef &table, EditorContext &context, int pairsPerRow, QWidget *parent)
    : QWidget(parent), m_table(table), m_context(context)
{
    auto *grid = new QGridLayout(this);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    int row = 0;
    int pair = 0;
    for (const ColumnDef &column : table.columns) {
        if (column.name == QLatin1String("A00") || column.name == table.orderColumn())
            continue;
        Field field{&column, kindOf(table, column), nullptr};
        field.widget = createWidget(field);
        m_fields.push_back(field);
        const bool wide = field.kind == Kind::Memo || field.kind == Kind::Unit
                          || (field.kind == Kind::Text && column.length >= kWideText);
        if (wide && pair > 0) {
            ++row;
            pair = 0;
        }
        auto *label = new QLabel(column.caption + QStringLiteral("："), this);
        m_labels.insert(column.name, label);
        label->setBuddy(field.widget);
        label->setAlignment(Qt::AlignRight | (field.kind == Kind::Memo ? Qt::AlignTop : Qt::AlignVCenter));
        grid->addWidget(label, row, 2 * pair);
        grid->addWidget(field.widget, row, 2 * pair + 1, 1, wide ? 2 * pairsPerRow - 1 : 1);
        if (wide || ++pair == pairsPerRow) {
            ++row;
            pair = 0;
        }
    }
    for (int p = 0; p < pairsPerRow; ++p)
        grid->setColumnStretch(2 * p + 1, 1);
    grid->setRowStretch(row + 1, 1);
}

RecordForm::Kind RecordForm::kindOf(const TableDef &table, const ColumnDef &column)
{
    if (table.name == QLatin1String("A01") && column.name == QLatin1String("A01B00"))
        return Kind::Unit;
    if (table.name == QLatin1String("A01") && column.name == QLatin1String("A01098"))
        return Kind::Fixed;  // the order number belongs to the ordering command
    switch (column.kind) {
    case ColumnKind::Memo: return Kind::Memo;
    case ColumnKind::Date: return Kind::Date;
    case ColumnKind::Number: return Kind::Number;
    case ColumnKind::YesNo: return Kind::YesNo;
    case ColumnKind::Code: return Kind::Code;
    case ColumnKind::Text: break;
    }
    return Kind::Text;
}

QWidget *RecordForm::createWidget(const Field &field)
{
    const QString name = field.column->name;
    const auto editedSignal = [this] { emit edited(); };
    switch (field.kind) {
    case Kind::Memo: {
        auto *memo = new MemoEdit(this);
        memo->setObjectName(QStringLiteral("txt") + name);
        memo->setTabChangesFocus(true);
        memo->setMinimumHeight(200);
        connect(memo, &QPlainTextEdit::textChanged, this, editedSignal);
        return memo;
    }
    case Kind::Date: {
        auto *date = new DateField(this);
        date->lineEdit()->setObjectName(QStringLiteral("txt") + name);
        date->lineEdit()->installEventFilter(this);
        connect(date, &DateField::edited, this, editedSignal);
        return date;
    }
    case Kind::Code: {
        auto *code = new CodeField(m_context, field.column->codeTable, this);
        code->lineEdit()->setObjectName(QStringLiteral("txt") + name);
        code->button()->setObjectName(QStringLiteral("cmd") + name);
        connect(code, &CodeField::edited, this, editedSignal);
        return code;
    }
    case Kind::YesNo: {
        auto *check = new QCheckBox(this);
        check->setObjectName(QStringLiteral("chk") + name);
        check->installEventFilter(this);
        connect(check, &QCheckBox::toggled, this, editedSignal);
        return check;
    }
    case Kind::Unit: {
        auto *combo = new QComboBox(this);
        combo->setObjectName(QStringLiteral("cmb") + name);
        fillUnits(combo);
        combo->installEventFilter(this);
        connect(combo, &QComboBox::currentIndexChanged, this, editedSignal);
        return combo;
    }
    case Kind::Text:
    case Kind::Number:
    case Kind::Fixed:
        break;
    }
    auto *edit = new QLineEdit(this);
    edit->setObjectName(QStringLiteral("txt") + name);
    if (field.column->length > 0)
        edit->setMaxLength(field.column->length);
    if (field.kind == Kind::Number) {
        static const QRegularExpression number(QStringLiteral("^-?\\d{0,12}(\\.\\d{0,4})?$"));
        edit->setValidator(new QRegularExpressionValidator(number, edit));
    }
    if (field.kind == Kind::Fixed) {
        edit->setEnabled(false);
        edit->setPlaceholderText(QStringLiteral("保存时自动编号"));
    }
    edit->installEventFilter(this);
    keepOnOneLine(edit);
    connect(edit, &QLineEdit::textEdited, this, editedSignal);
    return edit;
}

void RecordForm::fillUnits(QWidget *widget) const
{
    auto *combo = static_cast<QComboBox *>(widget);
    combo->addItem(QString(), QVariant());
    Recordset rs = m_context.db().openRecordset(
        QStringLiteral("select DmCod, DmCpt, DmLevCod from B01 order by DmLevCod"));
    for (; !rs.eof(); rs.moveNext()) {
        const int depth = qMax(0, int(rs.value(2).toString().trimmed().size()) / 3 - 1);
        combo->addItem(QString(depth * 2, QChar(0x3000)) + rs.value(1).toString(), rs.value(0).toString());
    }
}

const RecordForm::Field *RecordForm::find(const QString &column) const
{
    for (const Field &f : m_fields)
        if (f.column->name.compare(column, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

QWidget *RecordForm::field(const QString &column) const
{
    const Field *f = find(column);
    if (!f)
        return nullptr;
    return f->widget->focusProxy() ? f->widget->focusProxy() : f->widget;
}

void RecordForm::focusField(const QString &column) const
{
    if (QWidget *w = field(column))
        ShowAndFocus(w);
}

QVariant RecordForm::read(const Field &f) const
{
    switch (f.kind) {
    case Kind::Memo: return textValue(WithLineBreaks(static_cast<QPlainTextEdit *>(f.widget)->toPlainText()));
    case Kind::Date: {
        auto *date = static_cast<DateField *>(f.widget);
        // An unreadable date keeps its text, so that it counts as a change and checkDates finds it.
        return date->isEmpty() ? QVariant() : date->date().isValid() ? QVariant(date->date()) : QVariant(date->lineEdit()->text());
    }
    case Kind::Code: {
        const QString code = static_cast<CodeField *>(f.widget)->code();
        return code.isEmpty() ? QVariant() : QVariant(code);
    }
    case Kind::YesNo: return static_cast<QCheckBox *>(f.widget)->isChecked();
    case Kind::Unit: return static_cast<QComboBox *>(f.widget)->currentData();
    case Kind::Number: {
        const QString text = static_cast<QLineEdit *>(f.widget)->text().trimmed();
        if (text.isEmpty() || text == QLatin1String("-"))
            return {};
        return text.contains(QLatin1Char('.')) ? QVariant(text.toDouble()) : QVariant(text.toLongLong());
    }
    case Kind::Text:
    case Kind::Fixed:
        break;
    }
    return textValue(OnOneLine(static_cast<QLineEdit *>(f.widget)->text()));
}

void RecordForm::write(const Field &f, const QVariant &value)
{
    const QSignalBlocker block(f.widget);
    switch (f.kind) {
    case Kind::Memo:
        static_cast<QPlainTextEdit *>(f.widget)->setPlainText(value.toString());
        return;
    case Kind::Date:
        static_cast<DateField *>(f.widget)->setDate(value.toDate());
        return;
    case Kind::Code:
        static_cast<CodeField *>(f.widget)->setCode(value.toString().trimmed());
        return;
    case Kind::YesNo:
        static_cast<QCheckBox *>(f.widget)->setChecked(value.toBool());
        return;
    case Kind::Unit: {
        auto *combo = static_cast<QComboBox *>(f.widget);
        const QString code = value.toString().trimmed();
        int index = code.isEmpty() ? 0 : combo->findData(code);
        if (index < 0) {  // a unit that is no longer in the unit table: keep the code, show it
            combo->addItem(QStringLiteral("（单位代码 %1）").arg(code), code);
            index = combo->count() - 1;
        }
        combo->setCurrentIndex(index);
        return;
    }
    case Kind::Number:
    case Kind::Text:
    case Kind::Fixed:
        break;
    }
    static_cast<QLineEdit *>(f.widget)->setText(VariantText(value));
}

void RecordForm::setValues(const RowValues &row)
{
    m_row = row;
    for (const Field &f : m_fields)
        write(f, row.value(f.column->name));
    m_baseline = values();
}

RowValues RecordForm::values() const
{
    RowValues row = m_row;
    for (const Field &f : m_fields)
        row.insert(f.column->name, read(f));
    return row;
}

bool RecordForm::isBlank() const
{
    for (const Field &f : m_fields) {
        const QVariant v = read(f);
        if (f.kind == Kind::YesNo ? v.toBool() : !v.isNull())
            return false;
    }
    return true;
}

void RecordForm::markRequired(const QString &column, const QString &why)
{
    QLabel *label = m_labels.value(column);
    if (!label)
        return;
    label->setTextFormat(Qt::RichText);
    label->setText(QStringLiteral("<span style=\"color:#b00000\">*</span>%1：").arg(findColumnCaption(column)));
    label->setToolTip(why);
}

QString RecordForm::findColumnCaption(const QString &column) const
{
    const ColumnDef *c = m_table.column(column);
    return c ? c->caption : column;
}

void RecordForm::setValue(const QString &column, const QVariant &value)
{
    if (const Field *f = find(column)) {
        write(*f, value);
        emit edited();
    }
}

QVariant RecordForm::value(const QString &column) const
{
    const Field *f = find(column);
    return f ? read(*f) : QVariant();
}

bool RecordForm::checkDates(const QString &title) const
{
    for (const Field &f : m_fields) {
        if (IsYearColumn(*f.column) && !IsYearText(value(f.column->name).toString())) {
            MsgBox(YearMessage(f.column->caption), title, MsgIcon::Warning);
            focusField(f.column->name);
            return false;
        }
        if (f.kind != Kind::Date)
            continue;
        const auto *date = static_cast<DateField *>(f.widget);
        QString problem;
        if (!date->isAcceptable())
            problem = QStringLiteral("“%1”不是有效的日期，请按“年-月-日”输入，例如 1965-03-08。").arg(f.column->caption);
        else if (IsBirthDateColumn(m_table.name, f.column->name) && date->date() > QDate::currentDate())
            problem = QStringLiteral("“%1”不能晚于今天。").arg(f.column->caption);
        if (!problem.isEmpty()) {
            MsgBox(problem, title, MsgIcon::Warning);
            focusField(f.column->name);
            return false;
        }
    }
    for (const DateRange &range : DateRanges()) {
        if (range.table != m_table.name)
            continue;
        const QDate from = value(range.from).toDate();
        const QDate to = value(range.to).toDate();
        if (from.isValid() && to.isValid() && from > to) {
            MsgBox(QStringLiteral("“%1”不能晚于“%2”。")
                       .arg(m_table.column(range.from)->caption, m_table.column(range.to)->caption),
                   title, MsgIcon::Warning);
            focusField(range.to);
            return false;
        }
    }
    return true;
}

bool RecordForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress)
        return EnterToTab(static_cast<QKeyEvent *>(event), static_cast<QWidget *>(watched));
    return QWidget::eventFilter(watched, event);
}
