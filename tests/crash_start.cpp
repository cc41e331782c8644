// crash_child's second use: one start of the program on a store that is missing or a legacy
// Access file, every question answered yes, killed with SIGKILL at a named step of creating
// or converting the store, or at the Nth write, sync, truncation or deletion SQLite makes.
//   crash_child --start STORE step:NAME | io:N | count
// With "count" nothing is killed and the number of SQLite's writing calls is printed.
#include "crash_start.h"

#include "app/startup.h"
#include "store/store_files.h"
#include "toolkit/message_box.h"

#include <QByteArray>
#include <QString>

#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

QByteArray s_step;     // the step to die at
long s_countdown = -1; // writing calls left before the kill; -1 never
long s_calls = 0;

void die() {
    std::fflush(nullptr);
    kill(getpid(), SIGKILL);
}

void onStep(const char* step) {
    if (!s_step.isEmpty() && s_step == step)
        die();
}

void writing() {
    ++s_calls;
    if (s_countdown >= 0 && s_countdown-- == 0)
        die();
}

// A VFS over the default one that counts the calls that change a file.
sqlite3_vfs* s_base = nullptr;
sqlite3_vfs s_vfs;
sqlite3_io_methods s_io;

struct File {
    sqlite3_file base;
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};
File* self(sqlite3_file* f) {
    return reinterpret_cast<File*>(f);
}

int xClose(sqlite3_file* f) {
    return self(f)->real()->pMethods->xClose(self(f)->real());
}
int xRead(sqlite3_file* f, void* p, int n, sqlite3_int64 at) {
    return self(f)->real()->pMethods->xRead(self(f)->real(), p, n, at);
}
int xWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
    writing();
    return self(f)->real()->pMethods->xWrite(self(f)->real(), p, n, at);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
    writing();
    return self(f)->real()->pMethods->xTruncate(self(f)->real(), size);
}
int xSync(sqlite3_file* f, int flags) {
    writing();
    return self(f)->real()->pMethods->xSync(self(f)->real(), flags);
}
int xFileSize(sqlite3_file* f, sqlite3_int64* size) {
    return self(f)->real()->pMethods->xFileSize(self(f)->real(), size);
}
int xLock(sqlite3_file* f, int l) {
    return self(f)->real()->pMethods->xLock(self(f)->real(), l);
}
int xUnlock(sqlite3_file* f, int l) {
    return self(f)->real()->pMethods->xUnlock(self(f)->real(), l);
}
int xCheckReservedLock(sqlite3_file* f, int* out) {
    return self(f)->real()->pMethods->xCheckReservedLock(self(f)->real(), out);
}
int xFileControl(sqlite3_file* f, int op, void* arg) {
    return self(f)->real()->pMethods->xFileControl(self(f)->real(), op, arg);
}
int xSectorSize(sqlite3_file* f) {
    return self(f)->real()->pMethods->xSectorSize(self(f)->real());
}
int xDeviceCharacteristics(sqlite3_file* f) {
    return self(f)->real()->pMethods->xDeviceCharacteristics(self(f)->real());
}

int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out) {
    File* file = self(f);
    const int rc = s_base->xOpen(s_base, name, file->real(), flags, out);
    file->base.pMethods = file->real()->pMethods ? &s_io : nullptr;
    return rc;
}
int xDelete(sqlite3_vfs*, const char* name, int syncDir) {
    writing();
    return s_base->xDelete(s_base, name, syncDir);
}
int xAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
    return s_base->xAccess(s_base, name, flags, out);
}
int xFullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
    return s_base->xFullPathname(s_base, name, n, out);
}

void installVfs() {
    s_base = sqlite3_vfs_find(nullptr);
    s_vfs = *s_base;
    s_vfs.iVersion = 1;
    s_vfs.szOsFile = int(sizeof(File)) + s_base->szOsFile;
    s_vfs.zName = "crash-counting";
    s_vfs.xOpen = xOpen;
    s_vfs.xDelete = xDelete;
    s_vfs.xAccess = xAccess;
    s_vfs.xFullPathname = xFullPathname;
    s_io = {};
    s_io.iVersion = 1; // no shared memory and no mapping: the store keeps a rollback journal
    s_io.xClose = xClose;
    s_io.xRead = xRead;
    s_io.xWrite = xWrite;
    s_io.xTruncate = xTruncate;
    s_io.xSync = xSync;
    s_io.xFileSize = xFileSize;
    s_io.xLock = xLock;
    s_io.xUnlock = xUnlock;
    s_io.xCheckReservedLock = xCheckReservedLock;
    s_io.xFileControl = xFileControl;
    s_io.xSectorSize = xSectorSize;
    s_io.xDeviceCharacteristics = xDeviceCharacteristics;
    sqlite3_vfs_register(&s_vfs, 1);
}

} // namespace

int runKilledStart(const QString& store, const QByteArray& kill) {
    if (kill.startsWith("step:"))
        s_step = kill.mid(5);
    else if (kill.startsWith("io:"))
        s_countdown = kill.mid(3).toLong();
    else if (kill != "count")
        return 2;
    installVfs();
    store::setStepHookForTesting(onStep);
    toolkit::MessageBox::Script boxes;
    boxes.otherwise(toolkit::MessageBox::Yes);
    app::Session session;
    const int rc = app::start(session, store);
    // The day's backup runs on a worker thread: waited for, its writes are counted on
    // every run, and not on some only, as the window's end cut it short or not.
    if (session.window)
        session.window->settleDailyBackup();
    session.window.reset();
    session.db.close();
    std::printf("calls %ld\n", s_calls);
    std::fflush(stdout);
    return rc;
}
