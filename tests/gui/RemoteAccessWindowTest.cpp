/*
 * Checks the status-bar label and the token-renewal action against the remote-access preferences
 * that are written before the window is built. With none written, the label stays hidden and
 * renewal is disabled. With the API on and commands allowed, the label shows the listen address,
 * and renewing rewrites the token file without a message box.
 */
#include "WindowFixture.h"

#include "net/RemotePreferences.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QTcpServer>

namespace {

QByteArray FileText(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The window of a user who switched the API on, commands allowed.
class RemoteAccessWindowTest : public WindowFixture {
protected:
    // Writes the preferences before the window is created, so the window finds them at start-up.
    void BeforeWindow() override
    {
        // Listening without a port lets the system pick a free one; the server is closed again so
        // the window can bind that port.
        QTcpServer free;
        ASSERT_TRUE(free.listen(QHostAddress::LocalHost));
        port = free.serverPort();
        free.close();
        TRemotePreferences preferences;
        preferences.ApiOn = true;
        preferences.ApiListen = QStringLiteral("127.0.0.1:%1").arg(port);
        preferences.ApiCommands = true;
        QString error;
        ASSERT_TRUE(WriteRemotePreferences(preferences, DefaultRemotePreferencesFile(), error)) << error.toStdString();
    }

    quint16 port = 0;
};

// Writes no preferences, so the window starts with its defaults.
class RemoteAccessOffWindowTest : public WindowFixture {};

} // namespace

TEST_F(RemoteAccessOffWindowTest, OffUnlessTheUserSwitchedItOn)
{
    EXPECT_FALSE(Find<QLabel>("LabelRemoteAccess")->isVisible());
    EXPECT_FALSE(Find<QAction>("RenewApiToken1")->isEnabled());
}

TEST_F(RemoteAccessWindowTest, TheStatusBarSaysWhereAndWhetherCommandsAreAllowed)
{
    auto* label = Find<QLabel>("LabelRemoteAccess");
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->text(), QStringLiteral("Remote access: API http://127.0.0.1:%1, commands allowed").arg(port));

    const QString tokenFile = folder.FilePath(QStringLiteral("tarvo/api-token"));
    const QByteArray before = FileText(tokenFile);
    // Start-up has already written a token; renewal must change the file's bytes.
    ASSERT_FALSE(before.isEmpty());
    auto* renew = Find<QAction>("RenewApiToken1");
    ASSERT_TRUE(renew->isEnabled());
    renew->trigger();
    EXPECT_NE(FileText(tokenFile), before);
    EXPECT_TRUE(prompts.Messages.isEmpty()) << prompts.Messages.join(u'|').toStdString();
}
