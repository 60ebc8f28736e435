// Remote access: the preferences, the status bar's note and the token.
#include "ui/GUIF.h"

#include "base/Prompts.h"
#include "net/RemoteAccess.h"
#include "net/RemoteApi.h"
#include "ui/RemoteAccessDialog.h"

#include <QAction>
#include <QApplication>
#include <QLabel>

void TGUIF::CreateRemoteAccess()
{
    // The remote access object works on the rig and is created before the preferences are read, so
    // the status label has an object to ask even when starting fails.
    remoteAccess = std::make_unique<TRemoteAccess>(rig);
    // A command never opens a dialog; one the operator has open holds it off.
    remoteAccess->SetBusySource(
        [] { return QApplication::activeModalWidget() ? QStringLiteral("a message box") : QString(); });
    // Each change of the remote access state refreshes the status label and the token action.
    connect(remoteAccess.get(), &TRemoteAccess::Changed, this, &TGUIF::ShowRemoteAccess);
    const TRemotePreferences preferences = ReadRemotePreferences(DefaultRemotePreferencesFile());
    // A start that fails leaves remote access off; the reason is reported, and the label is still
    // refreshed below.
    const QString error = StartRemoteAccess(preferences);
    if (!error.isEmpty())
        MM(error);
    ShowRemoteAccess();
}

QString TGUIF::StartRemoteAccess(const TRemotePreferences& preferences)
{
    TRemoteAccessSettings settings;
    QString error;
    // The && stops at the first failure: preferences that do not convert are never started, and
    // error holds that step's reason. An empty result means remote access is running.
    if (RemoteAccessSettingsFrom(preferences, settings, error) && remoteAccess->Start(settings, error))
        return QString();
    return QStringLiteral("Remote access is off: ") + error;
}

void TGUIF::RemoteAccess1Click()
{
    TRemoteAccessDialog dialog(ReadRemotePreferences(DefaultRemotePreferencesFile()), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const TRemotePreferences preferences = dialog.Preferences();
    QString error;
    // A file that cannot be written does not stop the new preferences from being started for this
    // session.
    if (!WriteRemotePreferences(preferences, DefaultRemotePreferencesFile(), error))
        ShowMessage(error);
    error = StartRemoteAccess(preferences);
    if (!error.isEmpty())
        ShowMessage(error);
}

void TGUIF::RenewApiToken1Click()
{
    TRemoteApi* api = remoteAccess->Api();
    QString error;
    if (!api)
        return;
    if (api->RenewToken(error))
        MM(QStringLiteral("New API token: every client needs it now"));
    else
        ShowMessage(error);
}

void TGUIF::ShowRemoteAccess()
{
    // remoteAccess may still be null here; then the label is hidden and the token action disabled.
    const QString text = remoteAccess ? remoteAccess->StatusText() : QString();
    LabelRemoteAccess->setText(text);
    LabelRemoteAccess->setVisible(!text.isEmpty());
    RenewApiToken1->setEnabled(remoteAccess && remoteAccess->Api());
}
