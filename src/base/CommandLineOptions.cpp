/*
 * Strips known options from the argument list in one pass, filling the caller's values and
 * switches and keeping every other argument in its order.
 */
#include "base/CommandLineOptions.h"

bool TakeCommandLineOptions(QStringList& arguments, const QHash<QString, QString*>& values,
                            const QHash<QString, bool*>& switches, QString& error)
{
    QStringList rest;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& option = arguments[i];
        if (bool* on = switches.value(option)) {
            *on = true;
        } else if (QString* value = values.value(option)) {
            // On failure `arguments` is left unchanged, though values and switches met earlier are
            // already set; a value option otherwise takes the next argument whatever it is, so
            // "--log --x" sets log to "--x".
            if (i + 1 >= arguments.size()) {
                error = QStringLiteral("%1 needs a value").arg(option);
                return false;
            }
            *value = arguments[++i];
        } else {
            rest.append(option);
        }
    }
    arguments = rest;
    return true;
}
