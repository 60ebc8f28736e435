/*
 * Checks the HTTP API's access guards: which Host headers and listen addresses count as loopback,
 * how bearer tokens, cookies and origins are read from headers, a per-client command rate over
 * one-second spans, and how the API token file is created, reloaded, renewed and refused. Each
 * token test works in its own TempFolder, and each table test reports the failing input with its
 * expectation.
 */
#include "net/ApiAccess.h"
#include "net/ApiSettings.h"
#include "net/ApiToken.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QFile>

TEST(ApiAccess, LoopbackHosts)
{
    const struct {
        QByteArray host;
        bool loopback;
    } cases[] = {
        {"127.0.0.1", true},
        {"127.0.0.1:8080", true},
        {"127.3.2.1:80", true},
        {"localhost:8080", true},
        {"LocalHost", true},
        {"[::1]:8080", true},
        {"[::1]", true},
        {"[::ffff:127.0.0.1]:8080", true},
        {"", false},
        {"127.1", false},            // an odd form a browser would not send for a real loopback page
        {"2130706433", false},
        {"0.0.0.0:8080", false},
        {"10.0.0.5:8080", false},
        {"evil.example", false},
        {"localhost.evil.example", false},
        {"127.0.0.1.evil.example", false},
        {"[::1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsLoopbackHost(c.host), c.loopback) << c.host.toStdString();
}

TEST(ApiAccess, HeaderParts)
{
    // The scheme matches without regard to case and blanks around the parts are dropped; another
    // scheme or a missing token gives an empty result.
    EXPECT_EQ(BearerToken("Bearer abc"), QByteArray("abc"));
    EXPECT_EQ(BearerToken("  bearer   abc  "), QByteArray("abc"));
    EXPECT_TRUE(BearerToken("Basic abc").isEmpty());
    EXPECT_TRUE(BearerToken("Bearer").isEmpty());
    // The cookie name must match whole, so my-tarvo-session does not yield the tarvo-session
    // value.
    EXPECT_EQ(CookieValue("a=1; tarvo-session=xyz; b=2", "tarvo-session"), QByteArray("xyz"));
    EXPECT_TRUE(CookieValue("my-tarvo-session=xyz", "tarvo-session").isEmpty());
    EXPECT_TRUE(CookieValue("", "tarvo-session").isEmpty());
    // Scheme and host compare without regard to case; an origin with no host is never taken as the
    // page's own.
    EXPECT_TRUE(IsOwnOrigin("HTTP://Localhost:8080", "localhost:8080", false));
    EXPECT_FALSE(IsOwnOrigin("http://", "", false));
}

TEST(ApiAccess, ListenAddresses)
{
    const struct {
        QString text;
        QString address; // empty: refused
        quint16 port;
    } cases[] = {
        {QStringLiteral("8080"), QStringLiteral("127.0.0.1"), 8080},
        {QStringLiteral("0.0.0.0:8443"), QStringLiteral("0.0.0.0"), 8443},
        {QStringLiteral("[::1]:8080"), QStringLiteral("::1"), 8080},
        {QStringLiteral("localhost:1"), QStringLiteral("localhost"), 1},
        {QStringLiteral("0"), QString(), 0},
        {QStringLiteral("65536"), QString(), 0},
        {QStringLiteral("http"), QString(), 0},
        {QStringLiteral("rig.example:8080"), QString(), 0},
        {QStringLiteral("127.0.0.1:"), QString(), 0},
        {QString(), QString(), 0},
    };
    for (const auto& c : cases) {
        TApiSettings settings;
        QString error;
        EXPECT_EQ(ParseApiListen(c.text, settings, error), !c.address.isEmpty()) << c.text.toStdString();
        if (!c.address.isEmpty()) {
            EXPECT_EQ(settings.Address, c.address) << c.text.toStdString();
            EXPECT_EQ(settings.Port, c.port) << c.text.toStdString();
        } else {
            EXPECT_FALSE(error.isEmpty()) << c.text.toStdString();
        }
    }
    EXPECT_TRUE(IsLoopbackAddress(QStringLiteral("127.0.0.1")));
    EXPECT_TRUE(IsLoopbackAddress(QStringLiteral("::1")));
    EXPECT_FALSE(IsLoopbackAddress(QStringLiteral("0.0.0.0")));
}

TEST(ApiAccess, CommandRatePerClientAndSecond)
{
    // Three commands per client in any one-second span, counted per client. Client a gets 0, 500
    // and 999 but not a second 999; at 1000 the command at 0 has left the span, so it passes; at
    // 1400 the ones at 500, 999 and 1000 still fill it.
    TApiRateLimit rate(3);
    EXPECT_TRUE(rate.Allow(QStringLiteral("a"), 0));
    EXPECT_TRUE(rate.Allow(QStringLiteral("a"), 500));
    EXPECT_TRUE(rate.Allow(QStringLiteral("a"), 999));
    EXPECT_FALSE(rate.Allow(QStringLiteral("a"), 999));
    EXPECT_TRUE(rate.Allow(QStringLiteral("b"), 999));
    EXPECT_TRUE(rate.Allow(QStringLiteral("a"), 1000));
    EXPECT_FALSE(rate.Allow(QStringLiteral("a"), 1400));
    // Many clients do not grow the table without bound: quiet ones go.
    for (int i = 0; i < 1000; ++i)
        EXPECT_TRUE(rate.Allow(QString::number(i), 5000 + 2 * i));
}

TEST(ApiToken, MadeOnFirstUseForItsOwnerOnly)
{
    // Loading with creation allowed writes 64 hex characters, that is 32 random bytes, readable
    // and writable by the owner only; the user bits are masked because Qt reports them alongside
    // the owner bits.
    TempFolder folder;
    const QString file = folder.FilePath(QStringLiteral("config/tarvo/api-token"));
    TApiToken token;
    QString error;
    ASSERT_TRUE(token.Load(file, true, error)) << error.toStdString();
    EXPECT_EQ(token.Text().size(), 64);
    EXPECT_EQ(QByteArray::fromHex(token.Text()).size(), 32);
    EXPECT_EQ(QFile::permissions(file) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_TRUE(token.Matches(token.Text()));
    EXPECT_FALSE(token.Matches(token.Text() + "0"));
    EXPECT_FALSE(token.Matches(QByteArray()));

    // Reloading the same file gives the same token, while a new path gets a different one.
    TApiToken again;
    ASSERT_TRUE(again.Load(file, true, error));
    EXPECT_EQ(again.Text(), token.Text());
    TApiToken other;
    ASSERT_TRUE(other.Load(folder.FilePath(QStringLiteral("other")), true, error));
    EXPECT_NE(other.Text(), token.Text());

    // Renew replaces the text in memory and on disk: the old token stops matching, and a load
    // without creation reads the new one.
    const QByteArray old = token.Text();
    ASSERT_TRUE(token.Renew(error)) << error.toStdString();
    EXPECT_NE(token.Text(), old);
    EXPECT_FALSE(token.Matches(old));
    ASSERT_TRUE(again.Load(file, false, error));
    EXPECT_EQ(again.Text(), token.Text());
    EXPECT_EQ(QFile::permissions(file) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
}

TEST(ApiToken, RefusesFilesThatHoldNoSafeToken)
{
    TempFolder folder;
    const auto write = [&folder](const char* name, const QByteArray& text, QFileDevice::Permissions permissions) {
        const QString file = folder.FilePath(QLatin1String(name));
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
        out.close();
        QFile::setPermissions(file, permissions);
        return file;
    };
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // Each case is refused with its own message: a missing file when creation is off, group or
    // other access, fewer than 32 printable characters, or a blank inside.
    const struct {
        const char* name;
        QString file;
        QString error;
    } cases[] = {
        {"missing", folder.FilePath(QStringLiteral("absent")), QStringLiteral("holds no token")},
        {"readable by all", write("open", RandomHexSecret(), owner | QFileDevice::ReadOther),
         QStringLiteral("can be read or changed by other users")},
        {"group may write", write("group", RandomHexSecret(), owner | QFileDevice::WriteGroup),
         QStringLiteral("can be read or changed by other users")},
        {"short", write("short", "secret\n", owner), QStringLiteral("at least 32 printable characters")},
        {"blank inside", write("blank", RandomHexSecret().insert(10, ' '), owner),
         QStringLiteral("at least 32 printable characters")},
    };
    for (const auto& c : cases) {
        TApiToken token;
        QString error;
        EXPECT_FALSE(token.Load(c.file, false, error)) << c.name;
        EXPECT_TRUE(error.contains(c.error)) << c.name << ": " << error.toStdString();
        // A failed load leaves a token that matches nothing.
        EXPECT_FALSE(token.Matches(QByteArray())) << c.name;
    }
    // An operator's own token of enough characters serves.
    TApiToken token;
    QString error;
    EXPECT_TRUE(token.Load(write("own", "correct-horse-battery-staple-0123456789\n", owner), false, error))
        << error.toStdString();
    EXPECT_TRUE(token.Matches("correct-horse-battery-staple-0123456789"));
}
