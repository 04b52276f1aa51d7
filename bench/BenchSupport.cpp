#include "BenchSupport.h"

#include "app/MainModule.h"
#include "data/Database.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

ShippedDatabaseCopy::ShippedDatabaseCopy()
{
    const QString copy = QDir(m_dir.path()).filePath(QStringLiteral("Dravik.mdb"));
    QFile::copy(QStringLiteral(WELVARIN_BUILD_DIR "/Dravik.mdb"), copy);
    gcnnDatabase.openFile(copy);
}

ShippedDatabaseCopy::~ShippedDatabaseCopy()
{
    gcnnDatabase.close();
}

int RunWidgetBenchmarks(int argc, char **argv, const std::function<void()> &prepare)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (prepare)
        prepare();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
