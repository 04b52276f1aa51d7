#include "app/Windows.h"

#include "app/ChildWindow.h"
#include "app/MainModule.h"
#include "app/dlgBrowseOption.h"
#include "app/frmAbout.h"
#include "data/Database.h"
#include "persons/frmPersonWh.h"
#include "units/frmUserUnitSet.h"

#include <cstdlib>

namespace {
// Ends the program at once: nothing else runs, and the database is closed first.
[[noreturn]] void EndProgramNow()
{
    gcnnDatabase.close();
    std::_Exit(0);
}
} // namespace

ChildWindow *CreatePersonWindow()
{
    auto *window = new frmPersonWh;
    QObject::connect(window, &frmPersonWh::programEndRequested, [] { EndProgramNow(); });
    return window;
}
ChildWindow *CreatePersonOrderWindow() { return nullptr; }
ChildWindow *CreateUnitCodEditWindow() { return nullptr; }
ChildWindow *CreateDataEmportWindow() { return nullptr; }
ChildWindow *CreateDataImportWindow() { return nullptr; }
ChildWindow *CreatePersonApplyOutWindow() { return nullptr; }

void ShowUserUnitSet(const QString &deptId, QWidget *owner)
{
    frmUserUnitSet window(owner);
    window.DeptID = deptId;
    QObject::connect(&window, &frmUserUnitSet::programEndRequested, [] { EndProgramNow(); });
    window.loadWindow();
    if (!window.Occurerror)
        window.exec();
}
void ShowBrowseOption(QWidget *owner)
{
    dlgBrowseOption dialog(owner);
    dialog.exec();
}
void ShowDataSend(QWidget *) {}
void ShowDataBackup(bool, QWidget *) {}
void ShowAbout(QWidget *owner)
{
    frmAbout about(owner);
    about.exec();
}
void ShowHelp(QWidget *owner)
{
    ShowEditionHelp(owner);
}
