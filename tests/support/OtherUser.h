#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

// Starts `program` as the user "nobody" (group nogroup, no others), as
// another user than the tests' (root) would run it, with its own runtime
// folder. Only root can do it.
inline void StartAsNobody(QProcess& process, const QString& program, const QStringList& arguments,
                          const QString& runtimeFolder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("setpriv"),
                  QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                              QStringLiteral("--clear-groups"), program}
                      + arguments);
}
