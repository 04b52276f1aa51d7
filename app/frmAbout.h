#pragma once
// The about box, with the way to the system information tool.
#include <QDialog>

class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget *parent = nullptr);

    // Starts the first system information program found on the search path; tells the user when there is none.
    void StartSysInfo();
};

// Opens the help of the edition in a help window owned by `owner`; does nothing when the edition has
// no help file or the file is missing.
void ShowEditionHelp(QWidget *owner);
// The help file of an edition in the program folder, "" when the edition has none.
QString HelpFilePath(int edition);
