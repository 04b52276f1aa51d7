#include "app/DialogHandlers.h"
#include "app/MainModule.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    InstallDialogHandlers();
    return Main();
}
