#pragma once
// The import wizard ("数据接收、数据导入"): unpacks a package from a subordinate installation,
// checks its version and unit depth, lets the user tick the persons to take over and merges
// them with the sender's units under one unit of the own tree.
#include "exchange/frmDataWizard.h"

class QComboBox;
class Recordset;
class QLineEdit;
class QPushButton;

class frmDataImport : public frmDataWizard {
    Q_OBJECT
public:
    explicit frmDataImport(QWidget *parent = nullptr);
    ~frmDataImport() override;

    void loadWindow() override;

    // The unpack folder "inputTemp" of the program folder.
    QString FilePath;

    // The level code under which the sender's tree is placed; "" when the import cannot go on.
    QString ResolveTargetLevCod();

protected:
    void nextStep() override;
    void finish() override;
    void changeEvent(QEvent *event) override;

private:
    void explainNoNewLevCod();
    void buildFileFrame();
    void buildPersonFrame();
    void leaveFileStep();
    bool unpackPackage(const QString &fileName);
    bool readSenderUnit();
    bool unitDepthAllowed();
    void leavePersonStep();
    QString FindExistingPersons();
    bool ValidateFileName();
    void refuseFileName(const QString &text, bool clear);
    void browse();
    bool memberPresent(const QString &name);
    Recordset openMember(const QString &name, const QStringList &requiredFields) const;
    bool everyListedPersonIdentified(const Recordset &persons);
    void forgetLastPackage() { m_lastPackage.clear(); }
    void removeUnpacked();

    QLineEdit *m_txtFileDir = nullptr;
    QPushButton *m_cmdBrowse = nullptr;
    QComboBox *m_cmbUnitGK = nullptr;
    QString m_lastPackage;
    QString m_senderLevCod;
    QString m_senderName;
};
