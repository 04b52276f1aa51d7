#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/DialogHandlers.h"
#include "app/MainModule.h"

#include <QDirIterator>
#include <QIcon>

namespace {

// The icon theme's when the package installed it, otherwise the sizes built into the program.
QIcon programIcon()
{
    QIcon builtIn;
    for (QDirIterator it(QStringLiteral(":/icons"), {QStringLiteral("welvarin.png")}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();)
        builtIn.addFile(it.next());
    return QIcon::fromTheme(QStringLiteral("welvarin"), builtIn);
}

} // namespace

int main(int argc, char **argv)
{
    if (const std::optional<int> exitCode = RunCommandLineOptions(argc, argv))
        return *exitCode;
    Application app(argc, argv);
    app.setWindowIcon(programIcon());
    InstallDialogHandlers();
    return Main();
}
