#pragma once
// The windows the main window's commands open. Each returns nullptr (or does nothing) until
// its window exists in the program.
#include <QString>

class ChildWindow;
class QWidget;

ChildWindow *CreatePersonWindow();       // frmPersonWh
ChildWindow *CreatePersonOrderWindow();  // frmPersonOrder
ChildWindow *CreateUnitCodEditWindow();  // frmUnitCodEdit
ChildWindow *CreateDataEmportWindow();   // frmDataEmport
ChildWindow *CreateDataImportWindow();   // frmDataImport
ChildWindow *CreatePersonApplyOutWindow(); // frmPersonApplyOut

// Modal windows. Failures pass to the caller as exceptions.
void ShowUserUnitSet(const QString &deptId, QWidget *owner);  // frmUserUnitSet
void ShowBrowseOption(QWidget *owner);                        // dlgBrowseOption
void ShowDataSend(QWidget *owner);                            // frmDataSend
void ShowDataBackup(bool backup, QWidget *owner);             // FrmDataBackUp, backup or restore side
void ShowAbout(QWidget *owner);                               // frmAbout
void ShowHelp(QWidget *owner);                                // help of the edition
