#pragma once
// The distribution window ("数据下发"): hands a subordinate unit, or one expert, a reduced copy of
// the database together with the photos of the persons in it.
#include "exchange/DataSend.h"

#include <QDialog>

#include <optional>

class Connection;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTreeWidget;

class frmDataSend : public QDialog {
    Q_OBJECT
public:
    explicit frmDataSend(QWidget *parent = nullptr);

    // Fills the unit tree and the person list from gcnnDatabase.
    void loadWindow();

    // Opens `copy` on the file `fileName` of the program folder; tells the user and returns false
    // when it cannot.
    static bool OpenCopyConnection(Connection &copy, const QString &fileName);

private:
    void fillUnitTree(const QString &sql);
    void addPerson(const QString &personId, const QString &name, const QString &birthText);
    void queryUnits();
    void queryExperts();
    void distribute();
    std::optional<DistributionSubject> chosenSubject() const;
    bool nameUsableAsFileName(const QString &name);
    QString askTargetPath(const QString &name);
    bool targetUsable(const QString &target, const QString &name);
    bool writeDistribution(const DistributionSubject &subject, const QString &target);

    QTabWidget *SSTab1 = nullptr;
    QLineEdit *txtUnitQuery = nullptr;
    QTreeWidget *TVUnitNode = nullptr;
    QLineEdit *txtExpertQuery = nullptr;
    QListWidget *lstPerson = nullptr;
    QPushButton *cmdOk = nullptr;
};
