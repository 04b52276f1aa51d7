#include "editor/EditorFields.h"

#include "app/WidgetRoutines.h"
#include "data/Database.h"
#include "editor/PersonChecks.h"
#include "units/fmGrpCod.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QWidgetAction>

namespace {

QToolButton *makeSideButton(const QString &text, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(tip);
    button->setFocusPolicy(Qt::NoFocus);  // Enter and Tab go from field to field
    return button;
}
} // namespace

QString WithLineBreaks(const QString &text)
{
    QString clean = text;
    for (const QChar c : {QChar(0x0B), QChar(0x0C), QChar(QChar::LineSeparator), QChar(QChar::ParagraphSeparator)})
        clean.replace(c, QLatin1Char('\n'));
    return clean;
}

QString OnOneLine(const QString &text)
{
    QString clean = WithLineBreaks(text);
    clean.replace(QLatin1String("\r\n"), QLatin1String(" "));
    for (const QChar c : {QLatin1Char('\n'), QLatin1Char('\r')})
        clean.replace(c, QLatin1Char(' '));
    return clean;
}

QString EditorContext::caption(const QString &table, const QString &code)
{
    if (code.isEmpty())
        return {};
    auto it = m_captions.find(table);
    if (it == m_captions.end()) {
        QHash<QString, QString> captions;
        try {
            for (Recordset rs = m_db.openRecordset(QStringLiteral("select DmCod, DmCpt from %1").arg(table)); !rs.eof();
                 rs.moveNext())
                captions.insert(rs.value(0).toString(), rs.value(1).toString());
        } catch (const DbError &) {
            // A code table that cannot be read shows its codes without captions, like unknown codes;
            // the values themselves are kept.
        }
        it = m_captions.insert(table, captions);
    }
    return it->value(code);
}

bool PickWithCodeWindow(Connection &db, QWidget *parent, const QString &table, const QString &search,
                        QString &code, QString &caption)
{
    fmGrpCod picker(db, parent);
    picker.l_sDmGrp = table;
    picker.l_SeachText = search;
    picker.l_IsCancel = true;
    picker.l_GrpCod = code;
    picker.l_GrpCpt = caption;
    ExecModal(picker);
    if (picker.l_IsCancel)
        return false;
    code = picker.l_GrpCod;
    caption = picker.l_GrpCpt;
    return true;
}

// ---------------------------------------------------------------- DateField

DateField::DateField(QWidget *parent)
    : QWidget(parent), m_edit(new QLineEdit(this)), m_button(makeSideButton(QString(), QStringLiteral("从日历中选择"), this))
{
    m_button->setArrowType(Qt::DownArrow);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_button);
    m_edit->setPlaceholderText(QStringLiteral("年-月-日"));
    m_edit->setMaxLength(10);
    setFocusProxy(m_edit);
    connect(m_edit, &QLineEdit::textEdited, this, &DateField::edited);
    connect(m_edit, &QLineEdit::editingFinished, this, [this] {
        // Show every date the same way, whatever form it was typed in.
        const QDate d = date();
        if (d.isValid() && m_edit->text() != DateText(d))
            m_edit->setText(DateText(d));
    });
    connect(m_button, &QToolButton::clicked, this, &DateField::showCalendar);
}

void DateField::setDate(const QDate &date)
{
    m_edit->setText(DateText(date));
}

QDate DateField::date() const
{
    return ParseDateText(m_edit->text());
}

bool DateField::isEmpty() const
{
    return m_edit->text().trimmed().isEmpty();
}

bool DateField::isAcceptable() const
{
    return isEmpty() || date().isValid();
}

void DateField::showCalendar()
{
    QMenu menu(this);
    auto *calendar = new QCalendarWidget(&menu);
    calendar->setSelectedDate(date().isValid() ? date() : QDate::currentDate());
    auto *action = new QWidgetAction(&menu);
    action->setDefaultWidget(calendar);
    menu.addAction(action);
    connect(calendar, &QCalendarWidget::activated, &menu, [this, &menu](const QDate &d) {
        setDate(d);
        emit edited();
        menu.close();
    });
    connect(calendar, &QCalendarWidget::clicked, calendar, &QCalendarWidget::activated);
    menu.exec(m_button->mapToGlobal(QPoint(0, m_button->height())));
    m_edit->setFocus();
}

// ---------------------------------------------------------------- CodeField

CodeField::CodeField(EditorContext &context, const QString &codeTable, QWidget *parent)
    : QWidget(parent), m_context(context), m_table(codeTable), m_edit(new QLineEdit(this)),
      m_button(makeSideButton(QStringLiteral("…"), QStringLiteral("选择代码（F4）"), this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_button);
    setFocusProxy(m_edit);
    m_edit->installEventFilter(this);
    connect(m_edit, &QLineEdit::textEdited, this, [this] { m_typing = true; });
    connect(m_button, &QToolButton::clicked, this, [this] { pick(QString()); });
    m_button->setEnabled(bool(m_context.picker()));
}

void CodeField::setCode(const QString &code)
{
    show(code, m_context.caption(m_table, code));
}

void CodeField::show(const QString &code, const QString &caption)
{
    m_code = code;
    m_caption = caption;
    m_typing = false;
    m_edit->setText(caption);
    m_edit->setCursorPosition(0);
    static const QString hint = QStringLiteral("输入名称或拼音缩写后回车查找；双击或按 F4 从代码表中选择");
    m_edit->setToolTip(code.isEmpty() ? hint : QStringLiteral("代码：%1\n%2").arg(code, hint));
}

void CodeField::pick(const QString &search)
{
    const CodePicker &picker = m_context.picker();
    if (!picker)
        return;
    QString code = m_code;
    QString caption = m_caption;
    m_typing = false;
    const bool chosen = picker(this, m_table, search, code, caption);
    m_edit->setFocus();
    if (!chosen) {
        show(m_code, m_caption);
        return;
    }
    if (code.isEmpty() || caption.isEmpty()) {
        code.clear();
        caption.clear();
    }
    const bool changed = code != m_code;
    show(code, caption);
    if (changed)
        emit edited();
}

bool CodeField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_edit)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const bool lookup = (enter || key->key() == Qt::Key_Tab) && m_typing && !m_edit->text().trimmed().isEmpty();
        if (key->key() == Qt::Key_F4 || lookup) {
            pick(m_typing ? m_edit->text().trimmed() : QString());
            return true;
        }
        if (enter && m_typing) {  // the caption was rubbed out: no value
            const bool changed = !m_code.isEmpty();
            show(QString(), QString());
            if (changed)
                emit edited();
        }
        return enter && EnterToTab(key, m_edit);
    }
    case QEvent::MouseButtonDblClick:
        pick(QString());
        return true;
    case QEvent::FocusOut:
        if (m_typing) {  // letters typed but no lookup run: an empty text clears, anything else is undone
            const bool clear = m_edit->text().trimmed().isEmpty() && !m_code.isEmpty();
            clear ? show(QString(), QString()) : show(m_code, m_caption);
            if (clear)
                emit edited();
        }
        return false;
    default:
        return false;
    }
}
