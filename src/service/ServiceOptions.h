#pragma once

#include <QString>
#include <QStringList>

// What the command line asks of the service.
struct TServiceOptions {
    QString StateFile;                       // the software state to start; none: serve idle
    bool Search = false;                     // search every port first
    QString DataDir;                         // Logs, Segment Programs and run records; empty: the window's
    QString LogName = QStringLiteral("log"); // the data log's name, as the window proposes it
    QString RigName;                         // empty: the host name
    bool Resume = false;                     // take up a run the service did not end
    bool Help = false;
};

// False with the reason in `error` for arguments the service does not take:
// an unknown option, one without its value (an empty one, or the next
// option), anything else.
bool ParseServiceArguments(const QStringList& arguments, TServiceOptions& options, QString& error);

QString ServiceUsage();
