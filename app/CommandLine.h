#pragma once
// The command line: the program takes no arguments of its own besides --version and --help.
#include <optional>

// Prints the version (-v, --version) or the options and the program's folders (-h, --help) on
// standard output and gives the exit code; nullopt when neither was asked for and the program runs.
std::optional<int> RunCommandLineOptions(int argc, char **argv);
