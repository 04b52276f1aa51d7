#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/DialogHandlers.h"
#include "app/MainModule.h"

#include <QIcon>

int main(int argc, char **argv)
{
    if (const std::optional<int> exitCode = RunCommandLineOptions(argc, argv))
        return *exitCode;
    Application app(argc, argv);
    app.setWindowIcon(QIcon::fromTheme(QStringLiteral("welvarin")));  // installed with the package
    InstallDialogHandlers();
    return Main();
}
