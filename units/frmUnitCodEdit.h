#pragma once
// Unit re-parenting ("归口单位关系调整"): moves a unit with its whole subtree under another
// superior. The hierarchy lives in the codes alone, so a move gives the unit a fresh code under
// the new superior, keeps every descendant's code relative to it, and lets the persons of these
// units follow their new codes. The whole move is one transaction.
#include "app/ChildWindow.h"

#include <QList>
#include <QString>

class QComboBox;
class QKeyEvent;
class QPushButton;

// One unit of a moved subtree: its codes before and after the move.
struct UnitCodeChange {
    QString oldCode;
    QString oldLevelCode;
    QString newCode;
    QString newLevelCode;
};
using UnitMovePlan = QList<UnitCodeChange>;

class frmUnitCodEdit : public ChildWindow {
    Q_OBJECT
public:
    explicit frmUnitCodEdit(QWidget *parent = nullptr);
    ~frmUnitCodEdit() override;

    void loadWindow() override;
    void activated() override { if (!m_activated) onActivated(); }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildControls();
    void fillUnitLists();
    void onActivated();
    void moveUnit();
    bool chosenLevelCodes(QString &moved, QString &superior);
    // The plan of a move of `moved` under `superior`; empty when the move must be refused.
    UnitMovePlan prepareMovePlan(const QString &moved, const QString &superior);
    void applyMovePlan(const UnitMovePlan &plan);
    void closeWindow();
    void inform(const QString &text);

    QComboBox *m_cmbUnitName = nullptr;
    QComboBox *m_cmbSuperiorUnit = nullptr;
    QPushButton *m_cmdOk = nullptr;
    QPushButton *m_cmdExit = nullptr;
    bool m_activated = false;
};
