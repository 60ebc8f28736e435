#pragma once

#include "net/RemoteRig.h"

#include <QStringList>

#include <functional>

// What a rig serving the web page's browser test shares, whichever rig it
// is: its API on the address and token file the test gives
// ("--api [ADDRESS:]PORT --api-token-file FILE [--api-commands]"), a line
// "API on URL" once it listens and "command KIND [DEVICE]" for each command
// that reaches the rig. Serves until SIGTERM, then calls `ending` and
// returns the exit code.
int ServeWebRig(TRemoteRig& rig, const QStringList& arguments, const std::function<void()>& ending = {});

// One line on standard output, at once.
void PrintLine(const QString& line);
