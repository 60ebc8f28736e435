/*
 * Builds a form of check boxes and line edits filled from a preferences record, with Ok and Cancel
 * wired to accept and reject, and reads the widgets back into a new record on request. The caller
 * runs exec() and calls Preferences() after an accepted close. The dialog neither checks nor
 * stores the values itself.
 */
#include "ui/RemoteAccessDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

namespace {

QLineEdit* Edit(const QString& text, const QString& placeholder, const char* name)
{
    // Created without a parent; the form layout in the dialog's constructor adopts it, and the
    // dialog then owns it.
    auto* edit = new QLineEdit(text);
    // The placeholder shows only while the field is empty, as a hint, and text() never returns it
    // as a value.
    edit->setPlaceholderText(placeholder);
    // The object name lets the widget be found by name, for example with findChild.
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

QCheckBox* Check(const QString& text, bool checked, const char* name)
{
    auto* box = new QCheckBox(text);
    box->setChecked(checked);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

} // namespace

TRemoteAccessDialog::TRemoteAccessDialog(const TRemotePreferences& preferences, QWidget* parent)
    : QDialog(parent)
    , apiOn(Check(QStringLiteral("Offer the HTTP API"), preferences.ApiOn, "CheckBoxApiOn"))
    , apiListen(Edit(preferences.ApiListen, QStringLiteral("127.0.0.1:8080"), "EditApiListen"))
    , apiCommands(Check(QStringLiteral("Allow commands over the API"), preferences.ApiCommands, "CheckBoxApiCommands"))
    , mqttBroker(Edit(preferences.MqttBroker, QStringLiteral("none"), "EditMqttBroker"))
    , mqttUser(Edit(preferences.MqttUser, QString(), "EditMqttUser"))
    , mqttPasswordFile(Edit(preferences.MqttPasswordFile, QString(), "EditMqttPasswordFile"))
    , mqttCA(Edit(preferences.MqttCA, QStringLiteral("none: no TLS"), "EditMqttCA"))
    , mqttCommands(Check(QStringLiteral("Allow commands over MQTT"), preferences.MqttCommands, "CheckBoxMqttCommands"))
{
    setObjectName(QStringLiteral("RemoteAccessDialog"));
    setWindowTitle(QStringLiteral("Remote access"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Passing this installs the layout on the dialog, which takes every widget added below.
    auto* form = new QFormLayout(this);
    form->addRow(apiOn);
    form->addRow(QStringLiteral("Address and port"), apiListen);
    form->addRow(apiCommands);
    form->addRow(QStringLiteral("MQTT broker (host[:port])"), mqttBroker);
    form->addRow(QStringLiteral("MQTT user"), mqttUser);
    form->addRow(QStringLiteral("MQTT password file"), mqttPasswordFile);
    form->addRow(QStringLiteral("MQTT CA certificate"), mqttCA);
    form->addRow(mqttCommands);
    form->addRow(buttons);
}

TRemotePreferences TRemoteAccessDialog::Preferences() const
{
    TRemotePreferences preferences;
    preferences.ApiOn = apiOn->isChecked();
    // Edits are trimmed, so " host " reads back as "host", and an empty field stays empty.
    preferences.ApiListen = apiListen->text().trimmed();
    preferences.ApiCommands = apiCommands->isChecked();
    preferences.MqttBroker = mqttBroker->text().trimmed();
    preferences.MqttUser = mqttUser->text().trimmed();
    preferences.MqttPasswordFile = mqttPasswordFile->text().trimmed();
    preferences.MqttCA = mqttCA->text().trimmed();
    preferences.MqttCommands = mqttCommands->isChecked();
    return preferences;
}
