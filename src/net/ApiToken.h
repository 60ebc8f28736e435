#pragma once

#include <QByteArray>
#include <QString>

// The secret a client shows to use the API: 256 bits from the operating
// system's random source as 64 hex digits, kept in a file only its owner can
// read. Compared in constant time.
class TApiToken {
public:
    // Reads the token from `fileName`; when `create` is set and the file is
    // missing or empty, makes a new token and writes it there first. False
    // with `error` when the file cannot be read or written, can be read by
    // other users, or holds no usable token (fewer than 32 characters, or
    // characters that cannot go in a header).
    bool Load(const QString& fileName, bool create, QString& error);
    // A new token, written to the same file; the old one stops working.
    bool Renew(QString& error);

    bool Matches(const QByteArray& candidate) const;
    const QByteArray& Text() const { return token; }
    const QString& FileName() const { return file; }

    static constexpr int MinimumLength = 32;

private:
    QByteArray token;
    QString file;
};

// "tarvo/api-token" in the user's configuration folder, shared by the window
// and the service of one user.
QString DefaultApiTokenFile();

// 32 random bytes from the operating system as 64 hex digits.
QByteArray RandomHexSecret();

// Whether `candidate` is `secret`, in a time that says nothing about how
// much of it was right.
bool SecretsMatch(const QByteArray& secret, const QByteArray& candidate);
