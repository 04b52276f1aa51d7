#pragma once
// The about box, with the way to the system information tool.
#include <QDialog>

class QPushButton;

class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget *parent = nullptr);

    // Starts the first system information program found on the search path; when there is none,
    // shows the program's own summary (SystemSummary). Afterwards 确定 has the focus again.
    void StartSysInfo();

private:
    QPushButton *m_ok = nullptr;
};

// The program's own system summary in Chinese: versions of the program, Qt, SQLite and the system,
// the database file with its size, and the number of persons in it.
QString SystemSummary();
