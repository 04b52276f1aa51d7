#include "app/Application.h"
#include "app/DialogHandlers.h"
#include "app/MainModule.h"

int main(int argc, char **argv)
{
    Application app(argc, argv);
    InstallDialogHandlers();
    return Main();
}
