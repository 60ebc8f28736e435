#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// Takes the options it knows out of `arguments`: those with a value
// ("--name VALUE") into `values`, the switches ("--name") into `switches`;
// every other argument stays, in order. False with "<option> needs a value"
// when the last argument lacks its value.
bool TakeCommandLineOptions(QStringList& arguments, const QHash<QString, QString*>& values,
                            const QHash<QString, bool*>& switches, QString& error);
