#pragma once

#include "mfc/AlicatMFC.h"

#include <QString>
#include <QStringList>

#include <optional>

// The status codes one controller reports (a held valve, a flow out of
// range, ...), told when they change: each code that appears gets one line
// with its explanation, each that goes away one line saying so, and a poll
// that repeats them says nothing.
class TStatusCodeWatch {
public:
    // `name` is how the lines name the device. `codes` are those of the
    // status line read since the last call; none when no line was read,
    // which changes nothing: an unread status is no sign that a code went.
    QStringList Feed(const QString& name, const std::optional<TAlicatErrors>& codes);
    // The device is no longer read: the codes it showed are not known any more.
    QStringList End(const QString& name);

    TAlicatErrors Present() const { return present; }

private:
    TAlicatErrors present;
};

// One line per code, "HLD: " and its explanation; empty for none.
QString StatusCodeExplanations(TAlicatErrors codes);
