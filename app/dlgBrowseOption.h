#pragma once
// The browse options: which persons the person lists show, and in which order.
#include <QDialog>

class QRadioButton;

class dlgBrowseOption : public QDialog {
    Q_OBJECT
public:
    explicit dlgBrowseOption(QWidget *parent = nullptr);

private:
    void accept() override;
    QRadioButton *m_list[2] = {};
    QRadioButton *m_order[2] = {};
};

// Writes gintListType and gintOrderType to PersonList.Ini, replacing whatever the file held.
void SaveListSettings();
