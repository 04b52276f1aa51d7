#pragma once
// The question between two previewed persons: go on with the next one, or stop.
#include <QDialog>
#include <QString>

class QLabel;

// A fixed dialog without caption or control box, centred on its owner.
class dlgPrintGoOn : public QDialog {
    Q_OBJECT
public:
    explicit dlgPrintGoOn(QWidget *owner = nullptr);
    QString strTitle;
    bool blnOkOrCancel = false;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_lblTitle;
};

class clsPrintGoOn {
public:
    QString ClsTitle;
    // Shows the question modally; true when the user chose to go on.
    bool blnGoOn(QWidget *owner = nullptr) const;
};
