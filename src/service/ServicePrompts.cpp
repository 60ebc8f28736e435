/*
 * Stands in for the operator the window would ask. Every refusal is passed to the `say` callback
 * and answered false, which callers read as No or as a cancelled dialog. InputQuery answers only
 * the data log's name, and only once.
 */
#include "service/ServicePrompts.h"

TServicePrompts::TServicePrompts(const QString& logName, std::function<void(const QString&)> say)
    : logName(logName)
    , say(std::move(say))
{
}

bool TServicePrompts::AskYesNo(const QString& question)
{
    say(QStringLiteral("Refused, no operator to confirm it: ") + question);
    return false;
}

bool TServicePrompts::InputQuery(const QString& caption, const QString& prompt, QString& value)
{
    // The data log's name is asked by this caption (DataLog.cpp).
    if (caption == QLatin1String("Data log file") && !logNameGiven) {
        logNameGiven = true;
        value = logName;
        return true;
    }
    say(QStringLiteral("Refused, no operator to answer it: ") + caption + QStringLiteral(": ") + prompt);
    return false;
}

bool TServicePrompts::SaveFileName(const FileDialogRequest& request, QString&)
{
    // The file name is left untouched; false counts as a cancelled dialog.
    say(QStringLiteral("Refused, no operator to choose a file to save (") + request.Filter + u')');
    return false;
}

bool TServicePrompts::OpenFileName(const FileDialogRequest& request, QString&)
{
    say(QStringLiteral("Refused, no operator to choose a file to open (") + request.Filter + u')');
    return false;
}
