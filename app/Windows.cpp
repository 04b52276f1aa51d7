#include "app/Windows.h"

#include "app/ChildWindow.h"

ChildWindow *CreatePersonWindow() { return nullptr; }
ChildWindow *CreatePersonOrderWindow() { return nullptr; }
ChildWindow *CreateUnitCodEditWindow() { return nullptr; }
ChildWindow *CreateDataEmportWindow() { return nullptr; }
ChildWindow *CreateDataImportWindow() { return nullptr; }
ChildWindow *CreatePersonApplyOutWindow() { return nullptr; }

void ShowUserUnitSet(const QString &, QWidget *) {}
void ShowBrowseOption(QWidget *) {}
void ShowDataSend(QWidget *) {}
void ShowDataBackup(bool, QWidget *) {}
void ShowAbout(QWidget *) {}
void ShowHelp(QWidget *) {}
