/*
 * Keeps the API token. Load reads it from its file, refusing a file others may read or change
 * where the file system tracks that, and on request first writes a new random one there. Renew
 * replaces it in the same file. Writes go to a sibling ".new" file that is owner-only from
 * creation and is then renamed over the token file. Comparisons hash both sides with SHA-256 and
 * compare the digests without stopping early.
 */
#include "net/ApiToken.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <array>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Only where the file system keeps owner, group and others apart.
bool OthersMayUse(const QFile& file)
{
#ifdef Q_OS_UNIX
    // Any group or other read or write bit counts, so a file with mode 0640 is refused as well as
    // one with 0644.
    return file.permissions()
         & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther);
#else
    Q_UNUSED(file);
    return false;
#endif
}

bool IsHeaderSafe(const QByteArray& text)
{
    for (const char c : text) {
        // Refuses control characters, the space and DEL; bytes at or above 0x80 fail one of the
        // two tests whichever signedness char has.
        if (c <= ' ' || c > '~')
            return false;
    }
    return true;
}

// Writes `text` to `fileName` through a new file that only the owner can
// read from the moment it exists, renamed over the old one.
bool WriteOwnerOnly(const QString& fileName, const QByteArray& text, QString& error)
{
    const QString folder = QFileInfo(fileName).absolutePath();
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("Cannot create the folder \"%1\".").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    const QString temporary = fileName + QStringLiteral(".new");
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(temporary);
    ::unlink(path.constData());
    // O_EXCL with mode 0600 means the file is owner-only from the moment it exists, never briefly
    // wider.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    bool written = fd >= 0 && ::write(fd, text.constData(), size_t(text.size())) == text.size();
    // The data must be on disk before the rename makes it the token file; a short write or a
    // failed fsync leaves `written` false.
    written = fd >= 0 && ::fsync(fd) == 0 && written;
    if (fd >= 0)
        ::close(fd);
    // On POSIX, rename replaces an existing token file in one step, so readers see either the old
    // token or the new one.
    if (written && ::rename(path.constData(), QFile::encodeName(fileName).constData()) == 0)
        return true;
#else
    QFile file(temporary);
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::NewOnly)
                      && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
                      && file.write(text) == text.size() && file.flush();
    file.close();
    // QFile::rename does not overwrite, so an existing token file is removed first.
    if (written && (!QFile::exists(fileName) || QFile::remove(fileName)) && QFile::rename(temporary, fileName))
        return true;
#endif
    // Every failure on either path ends here, and the temporary file is removed.
    QFile::remove(temporary);
    error = QStringLiteral("Cannot write the token file \"%1\".").arg(QDir::toNativeSeparators(fileName));
    return false;
}

} // namespace

QByteArray RandomHexSecret()
{
    std::array<quint32, 8> words;
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    // Eight 4-byte words give 32 bytes, so toHex yields 64 hex digits, twice MinimumLength.
    return QByteArray(reinterpret_cast<const char*>(words.data()), sizeof(words)).toHex();
}

QString DefaultApiTokenFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("tarvo/api-token"));
}

bool TApiToken::Load(const QString& fileName, bool create, QString& error)
{
    QFile input(fileName);
    QByteArray text;
    // A missing file is not an error here: it leaves `text` empty, which `create` then fills or
    // the length check refuses.
    if (input.exists()) {
        if (OthersMayUse(input)) {
            error = QStringLiteral("The token file \"%1\" can be read or changed by other users: make it readable by its "
                                   "owner only.")
                        .arg(QDir::toNativeSeparators(fileName));
            return false;
        }
        if (!input.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("Cannot read the token file \"%1\". %2")
                        .arg(QDir::toNativeSeparators(fileName), input.errorString());
            return false;
        }
        // A token is one short line; more is no token file.
        text = input.read(4096).trimmed();
    }
    // An existing file that is empty or holds only blanks is also replaced when `create` is set.
    if (text.isEmpty() && create) {
        text = RandomHexSecret();
        if (!WriteOwnerOnly(fileName, text, error))
            return false;
    }
    // This check also applies to a token the user wrote by hand. The file name is kept only on
    // success, so Renew writes where the last successful Load read.
    if (text.size() < MinimumLength || !IsHeaderSafe(text)) {
        error = QStringLiteral("The token file \"%1\" holds no token of at least %2 printable characters without blanks.")
                    .arg(QDir::toNativeSeparators(fileName))
                    .arg(MinimumLength);
        return false;
    }
    token = text;
    file = fileName;
    return true;
}

bool TApiToken::Renew(QString& error)
{
    const QByteArray text = RandomHexSecret();
    // The token in memory changes only after the file is written, so when writing fails the old
    // token keeps working.
    if (!WriteOwnerOnly(file, text, error))
        return false;
    token = text;
    return true;
}

bool TApiToken::Matches(const QByteArray& candidate) const
{
    // An empty token, as before any successful Load, matches nothing, not even an empty candidate.
    return !token.isEmpty() && SecretsMatch(token, candidate);
}

bool SecretsMatch(const QByteArray& secret, const QByteArray& candidate)
{
    // Digests have one length whatever was sent, and are compared without
    // an early end.
    const QByteArray known = QCryptographicHash::hash(secret, QCryptographicHash::Sha256);
    const QByteArray other = QCryptographicHash::hash(candidate, QCryptographicHash::Sha256);
    // Both digests are 32 bytes, so indexing `other` by the size of `known` stays in range. OR-ing
    // every byte difference keeps the loop's time independent of where the digests differ.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < known.size(); ++i)
        difference |= static_cast<unsigned char>(known[i] ^ other[i]);
    return difference == 0;
}
