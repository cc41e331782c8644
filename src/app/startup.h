#pragma once

#include "main/frm_main.h"
#include "state/module1.h"
#include "store/database.h"
#include "store/inventory.h"

#include <QStringList>

#include <memory>

namespace app {

// Exit statuses of a start that did not reach the main window.
// A command line it cannot use ends with 2, as command-line tools do.
enum ExitCode { Started = 0, NoStore = 1, BadArguments = 2, StoreUnusable = 3 };

// Where the data file lives: beside the program when it is there, else in the user's data
// folder, so that the data never lives inside a build tree.
QString defaultStorePath();

// The data file named by --db PATH, or the default. Returns false on arguments it cannot use.
bool storePathFromArguments(const QStringList& arguments, QString* path, QString* error);

// Everything that lives for one run of the program.
struct Session {
    store::Database db;
    store::Inventory inventory{db};
    Module1 state;
    std::unique_ptr<FrmMain> window;
};

// Opens the store (asking to create it when it is missing), loads the main window and shows
// it. Returns Started, or the exit status after telling the user what is wrong.
int start(Session& session, const QString& path);

// The program: start() and the event loop.
int run(int argc, char** argv);

} // namespace app
