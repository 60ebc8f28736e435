/*
 * Serves the web page's compiled-in files: "/" maps to index.html and "/web/<name>" maps to the
 * resource ":/web/<name>". Each answer carries the page's security headers. Any other path, any
 * disallowed name, or any missing resource yields none.
 */
#include "net/WebPage.h"

#include <QFile>

namespace {

constexpr QStringView FilesPath = u"/web/";

// Only plain names of the page's own kinds of file: no folder, no "..".
QByteArray ContentType(QStringView name)
{
    for (const QChar c : name) {
        // isLetterOrNumber also accepts non-ASCII letters, which the check above 127 rejects. With
        // no '/' allowed, the name cannot reach another folder.
        if (!(c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u'.') || c.unicode() > 127)
            return QByteArray();
    }
    // A leading dot rules out ".." and hidden names.
    if (name.startsWith(u'.'))
        return QByteArray();
    if (name.endsWith(u".html"))
        return "text/html; charset=utf-8";
    if (name.endsWith(u".js"))
        return "text/javascript; charset=utf-8";
    if (name.endsWith(u".css"))
        return "text/css; charset=utf-8";
    if (name.endsWith(u".svg"))
        return "image/svg+xml";
    return QByteArray();
}

} // namespace

std::optional<TApiResponse> WebPageFile(const QString& path)
{
    // Any other path gives an empty name, which ContentType rejects.
    const QString name = path == u"/" ? QStringLiteral("index.html")
                         : path.startsWith(FilesPath) ? path.mid(FilesPath.size())
                                                      : QString();
    const QByteArray type = ContentType(name);
    if (type.isEmpty())
        return std::nullopt;
    QFile file(QStringLiteral(":/web/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return TApiResponse{200,
                        type,
                        file.readAll(),
                        {{"Content-Security-Policy", WebPagePolicy},
                         {"Referrer-Policy", "no-referrer"},
                         {"X-Frame-Options", "DENY"}},
                        false,
                        std::nullopt};
}
