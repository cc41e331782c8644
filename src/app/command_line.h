#pragma once

#include <QString>
#include <QStringList>

namespace app {

// What the command line asks for.
struct Arguments {
    enum Action { Run, Help, Version, Bad };
    Action action = Run;
    QString path;  // the data file, for Run
    QString error; // what is wrong, for Bad
};

// Reads --db PATH, -h/--help and -v/--version; the first argument is the program itself.
Arguments parseArguments(const QStringList& arguments);

// Whether any argument asks for the usage or the version, which need no window system.
bool asksForTextOnly(int argc, char** argv);

// The usage, in Korean: the options, what a start without them does, where it looks for
// the data file.
QString usageText();
QString versionText();

} // namespace app
