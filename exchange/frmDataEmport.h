#pragma once
// The export wizard ("数据上报、数据导出"): the user ticks the persons to report, names a package
// file and the package is written. Persons without an expert category and duplicates are refused.
#include "exchange/frmDataWizard.h"

class QLineEdit;
class QPushButton;

class frmDataEmport : public frmDataWizard {
    Q_OBJECT
public:
    explicit frmDataEmport(QWidget *parent = nullptr);

    void loadWindow() override;

    // The package path handed to the writer by the last finish.
    QString FilePath;

    // Names of the chosen persons without an expert category (A24) row, joined with ",".
    QString FindPersonsWithoutCategory(const Collection &persons);

protected:
    void nextStep() override;
    void finish() override;

private:
    void buildFileFrame();
    void leavePersonStep();
    QString DefaultPackageName() const;
    bool ValidateFileName();
    void refuseFileName(const QString &text, bool clear);
    void browse();

    QLineEdit *m_txtFileDir = nullptr;
    QPushButton *m_cmdBrowse = nullptr;
};
