#pragma once

#include <QByteArray>
#include <QString>

// One start of the program, killed where `kill` says (crash_start.cpp). Returns the start's
// exit status when nothing killed it.
int runKilledStart(const QString& store, const QByteArray& kill);
