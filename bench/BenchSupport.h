#pragma once
// Shared by the benchmark programs: a copy of the shipped database to work on, and the start of a
// benchmark program with widgets.
#include <QString>
#include <QTemporaryDir>

#include <functional>

// A temporary folder holding a fresh copy of the built Dravik.mdb, open as gcnnDatabase while this lives.
class ShippedDatabaseCopy {
public:
    ShippedDatabaseCopy();
    ~ShippedDatabaseCopy();
    QString folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// Runs the benchmarks chosen on the command line inside a widget application, offscreen unless
// QT_QPA_PLATFORM names another platform. `prepare` runs once the application exists.
int RunWidgetBenchmarks(int argc, char **argv, const std::function<void()> &prepare = {});
