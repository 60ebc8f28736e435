#pragma once

#include "cli/CliCommands.h"

#include <QStringList>

class QTextStream;

// tarvo-cli fleet --mqtt HOST[:PORT] [--mqtt-user NAME --mqtt-password-file
// FILE] [--mqtt-ca FILE] [--once]: every rig on the broker and its devices,
// as a table redrawn in place until the program is ended; --once prints it
// when the broker has sent what it holds, and fails when a rig is offline.
TCliExit RunFleet(const QStringList& arguments, QTextStream& out, QTextStream& err);
