#pragma once
// Person ordering ("人员排序"): every person of the database in the stored order. The user moves
// persons up and down; saving gives each person the order number that was loaded at the position
// the person now holds, so the set of numbers never changes.
#include "app/ChildWindow.h"
#include "persons/FillFlxFromArray.h"

class QKeyEvent;
class QPushButton;
class QTableWidget;

class frmPersonOrder : public ChildWindow {
    Q_OBJECT
public:
    explicit frmPersonOrder(QWidget *parent = nullptr);
    ~frmPersonOrder() override;

    void loadWindow() override;
    void activated() override { if (!m_activated) onActivated(); }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildControls();
    void fillGrid();
    void onActivated();
    void onCurrentRowChanged(int tableRow);
    void moveCurrentRow(bool up);
    void updateButtons();
    void savePersonOrder();
    void closeWindow();

    QTableWidget *m_grid = nullptr;
    QPushButton *m_cmdUp = nullptr;
    QPushButton *m_cmdDown = nullptr;
    QPushButton *m_cmdSave = nullptr;
    QPushButton *m_cmdExit = nullptr;
    FillFlxFromArray m_flex;
    int m_currentRow = 0;  // data row from 1; 0 while none is chosen
    bool m_activated = false;
};
