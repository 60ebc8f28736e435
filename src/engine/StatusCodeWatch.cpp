/*
 * Turns a controller's status codes, read poll after poll, into lines that report only changes.
 * TStatusCodeWatch keeps the last set it saw in `present`. Feed compares each new reading with it,
 * and End reports what was held as no longer read and empties it. StatusCodeExplanations explains
 * a whole set at once. Codes are always listed in enumeration order.
 */
#include "engine/StatusCodeWatch.h"

#include <QList>

#include <utility>

namespace {

// In enumeration order, as the explanations are given.
QList<TAlicatError> Listed(TAlicatErrors codes)
{
    QList<TAlicatError> listed;
    // Each code is one bit from 0 up to AlicatErrorCount - 1.
    for (int bit = 0; bit < AlicatErrorCount; ++bit) {
        if (codes.Contains(TAlicatError(bit)))
            listed << TAlicatError(bit);
    }
    return listed;
}

QString CodeAndExplanation(TAlicatError code)
{
    // A record holding only this code makes Errors explain that code alone.
    TAlicatData only;
    only.ErrorFlags.Include(code);
    QString explanation;
    only.Errors(explanation);
    return AlicatErrorName(code) + QStringLiteral(": ") + explanation;
}

QString CodeLine(const QString& name, const QString& text)
{
    return name + QStringLiteral(": status code ") + text;
}

} // namespace

QStringList TStatusCodeWatch::Feed(const QString& name, const std::optional<TAlicatErrors>& codes)
{
    QStringList lines;
    if (!codes)
        return lines;
    // The new set is stored and the old one kept for the comparison.
    const TAlicatErrors was = std::exchange(present, *codes);
    // Cleared codes come before new ones: from {A, B} to {B, C} gives "A cleared", then C with its
    // explanation, and nothing for B.
    for (const TAlicatError code : Listed(was)) {
        if (!present.Contains(code))
            lines << CodeLine(name, AlicatErrorName(code) + QStringLiteral(" cleared"));
    }
    for (const TAlicatError code : Listed(present)) {
        if (!was.Contains(code))
            lines << CodeLine(name, CodeAndExplanation(code));
    }
    return lines;
}

QStringList TStatusCodeWatch::End(const QString& name)
{
    QStringList lines;
    // Emptying `present` means a later Feed reports every code as new.
    for (const TAlicatError code : Listed(std::exchange(present, {})))
        lines << CodeLine(name, AlicatErrorName(code) + QStringLiteral(" no longer read: the device stopped"));
    return lines;
}

QString StatusCodeExplanations(TAlicatErrors codes)
{
    QStringList lines;
    for (const TAlicatError code : Listed(codes))
        lines << CodeAndExplanation(code);
    return lines.join(QLatin1Char('\n'));
}
