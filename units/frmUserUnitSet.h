#pragma once
// Own-unit settings ("本级单位设置"): shows and edits the descriptive row of one unit in B01.
// Opened with an empty DeptID it creates the own unit; the person window opens it for any unit
// of its tree. View mode shows the row; edit mode validates and replaces the whole row on saving.
#include "units/cFieldItem.h"

#include <QDialog>
#include <QMap>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class Recordset;
class fmGrpCod;

class frmUserUnitSet : public QDialog {
    Q_OBJECT
public:
    explicit frmUserUnitSet(QWidget *parent = nullptr);
    ~frmUserUnitSet() override;

    QString DeptID;          // DmCod of the unit shown; "" when no unit exists yet (the own unit is created)
    bool Occurerror = false; // set by loadWindow() when the window cannot be shown

    // The load step: places the window on its first load and reads the unit's row.
    void loadWindow();
    bool isEditing() const { return m_editing; }

signals:
    // The user abandoned the first setting of the own unit and chose to leave the program.
    void programEndRequested();

public slots:
    void reject() override;  // Esc and the close box do nothing: the two buttons are the ways out

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    QLineEdit *addTextBox(const QString &column, int maxLength);
    QLabel *addLabel(const QString &text, bool required);
    void readRecord();
    void fillFromRow(const Recordset &rs);
    void setEditing(bool editing);
    void applyMode();
    void onOk();
    void onExit();
    bool validate();
    bool save();
    void writeRow(const QString &unitCode, const QString &levelCode);
    void applyOwnUnit(const QString &unitCode);
    void pickCode(const QString &column);
    bool filterKey(QLineEdit *box, QKeyEvent *event);
    QString boxText(const QString &column) const;
    bool isOwnUnit() const;

    QMap<QString, QLineEdit *> m_boxes;       // by column: B0101, B0117, …
    QMap<QString, cFieldItem> m_codeFields;   // by column: the six coded fields
    QList<QWidget *> m_tabOrder;             // boxes in reading order, then the buttons
    QPushButton *m_cmdOk = nullptr;
    QPushButton *m_cmdExit = nullptr;
    fmGrpCod *m_picker = nullptr;
    bool m_editing = false;
    bool m_placed = false;
};
