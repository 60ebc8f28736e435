/*
 * Keeps one global prompt service pointer, with a tracing fallback while none is installed;
 * MessageRedirect swaps itself in and puts back the previous pointer.
 */
#include "base/Prompts.h"

#include <QLoggingCategory>

namespace {

// Warnings and above are enabled, so traced messages show without configuration.
Q_LOGGING_CATEGORY(lcPrompts, "Prompts", QtWarningMsg)

// Used before a window exists: nothing may block, so questions are cancelled.
class TracingPrompts final : public Prompts {
public:
    void ShowMessage(const QString& text) override { qCWarning(lcPrompts).noquote() << text; }
    bool AskYesNo(const QString&) override { return false; }
    bool InputQuery(const QString&, const QString&, QString&) override { return false; }
    bool SaveFileName(const FileDialogRequest&, QString&) override { return false; }
    bool OpenFileName(const FileDialogRequest&, QString&) override { return false; }
};

TracingPrompts fallbackPrompts;
Prompts* installedPrompts = nullptr;

} // namespace

void SetPrompts(Prompts* prompts)
{
    installedPrompts = prompts;
}

Prompts& CurrentPrompts()
{
    return installedPrompts ? *installedPrompts : fallbackPrompts;
}

Prompts* InstalledPrompts()
{
    return installedPrompts;
}

void ShowMessage(const QString& text)
{
    CurrentPrompts().ShowMessage(text);
}

MessageRedirect::MessageRedirect(std::function<void(const QString&)> sink)
    : sink(std::move(sink))
    , installedBefore(installedPrompts)
    , outer(CurrentPrompts())
{
    // Installed after `outer` is bound, so questions go to the previous service or the fallback,
    // never back to this object.
    SetPrompts(this);
}

MessageRedirect::~MessageRedirect()
{
    // Puts back the saved pointer, nullptr included, so nested redirects must end in reverse order
    // of their making.
    SetPrompts(installedBefore);
}
