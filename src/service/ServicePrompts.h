#pragma once

#include "base/Prompts.h"

#include <functional>

// The service's answers to the questions the window asks an operator. Nobody
// is there to confirm anything: every question is answered No and every file
// dialog cancelled, and said. The one question answered is the data log's
// name, with the name given on the command line, once: a name refused then
// is not tried again.
class TServicePrompts final : public Prompts {
public:
    // `say` puts a line where the operator reads it later.
    TServicePrompts(const QString& logName, std::function<void(const QString&)> say);

    void ShowMessage(const QString& text) override { say(text); }
    bool AskYesNo(const QString& question) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override;
    bool SaveFileName(const FileDialogRequest& request, QString& fileName) override;
    bool OpenFileName(const FileDialogRequest& request, QString& fileName) override;

private:
    QString logName;
    bool logNameGiven = false;
    std::function<void(const QString&)> say;
};
