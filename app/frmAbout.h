#pragma once
// The about box, with the way to the system information tool.
#include <QDialog>

class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget *parent = nullptr);

    // Starts the first system information program found on the search path; when there is none,
    // shows the program's own summary (SystemSummary).
    void StartSysInfo();
};

// The program's own system summary in Chinese: versions of the program, Qt, SQLite and the system,
// the database file with its size, and the number of persons in it.
QString SystemSummary();
