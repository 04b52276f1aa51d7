#pragma once
// The field widgets of the editor's forms: a date that may stay empty, and a coded value that
// shows its caption and is chosen through the code picker.
#include <QDate>
#include <QHash>
#include <QString>
#include <QWidget>

#include <functional>

class Connection;
class QLineEdit;
class QToolButton;

// Text as it is kept: the vertical tabs and form feeds that word processors put into copied text
// (manual line and page breaks) become line breaks.
QString WithLineBreaks(const QString &text);
// Text for a one-line field: every kind of line break becomes a space.
QString OnOneLine(const QString &text);

// Opens the code picker on `table` for a field holding code/caption; `search` starts the typed lookup.
// Returns true when the user chose (code and caption set) or cleared (both empty); false on cancel.
using CodePicker = std::function<bool(QWidget *parent, const QString &table, const QString &search,
                                      QString &code, QString &caption)>;

// What the forms of one editor window share: the connection, the captions of codes and the picker.
class EditorContext {
public:
    EditorContext(Connection &db, CodePicker picker) : m_db(db), m_picker(std::move(picker)) {}
    Connection &db() const { return m_db; }
    const CodePicker &picker() const { return m_picker; }
    // The caption of a code; "" when the code table has no such code. Each table is read once.
    QString caption(const QString &table, const QString &code);

private:
    Connection &m_db;
    CodePicker m_picker;
    QHash<QString, QHash<QString, QString>> m_captions;
};

// The picker of the program: the code help window fmGrpCod.
bool PickWithCodeWindow(Connection &db, QWidget *parent, const QString &table, const QString &search,
                        QString &code, QString &caption);

// A date typed as text (see ParseDateText) or chosen from a calendar; empty means no date.
class DateField : public QWidget {
    Q_OBJECT
public:
    explicit DateField(QWidget *parent = nullptr);
    QLineEdit *lineEdit() const { return m_edit; }
    void setDate(const QDate &date);
    // The date shown; an invalid date when the field is empty or its text is no date.
    QDate date() const;
    bool isEmpty() const;
    // True when the field is empty or holds a valid date.
    bool isAcceptable() const;

signals:
    void edited();

private:
    void showCalendar();
    QLineEdit *m_edit;
    QToolButton *m_button;
};

// A coded value: shows the caption, keeps the code. Letters typed and then Enter or Tab, a double
// click, F4 or the button open the code picker; typed letters become its lookup text. Leaving the
// field otherwise undoes the typing, or clears the value when the text was rubbed out.
class CodeField : public QWidget {
    Q_OBJECT
public:
    CodeField(EditorContext &context, const QString &codeTable, QWidget *parent = nullptr);
    QLineEdit *lineEdit() const { return m_edit; }
    QToolButton *button() const { return m_button; }
    QString codeTable() const { return m_table; }
    QString code() const { return m_code; }
    QString caption() const { return m_caption; }
    // Sets the code and shows its caption from the code table.
    void setCode(const QString &code);
    // Opens the picker; `search` is the lookup text ("" opens on the tree).
    void pick(const QString &search);

signals:
    void edited();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void show(const QString &code, const QString &caption);
    EditorContext &m_context;
    QString m_table;
    QString m_code;
    QString m_caption;
    bool m_typing = false;  // the text shown is letters typed for the lookup, not the caption
    QLineEdit *m_edit;
    QToolButton *m_button;
};
