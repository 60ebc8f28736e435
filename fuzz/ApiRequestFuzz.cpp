// One request to the HTTP API, written as HTTP writes it ("METHOD TARGET",
// header lines, a blank line, the body), answered by the API's own handler
// over a rig that records what reaches it. Whatever arrives: the answer is a
// status from 200 to 599 with JSON (an "error" in every refusal) or the
// program's text; no message box opens; a command reaches the rig only with
// the token and only when it was answered 200, and then with a setpoint from
// 0 to 100 or a program that loads; no logged line holds a control character.
#include "base/Prompts.h"
#include "net/ApiHandler.h"
#include "net/ApiToken.h"
#include "net/FakeRemoteRig.h"
#include "segments/SegmentProgramFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>

namespace {

const QByteArray FuzzToken = "fuzz-token-0123456789abcdef0123456789abcdef";

class NoBoxes final : public Prompts {
public:
    void ShowMessage(const QString&) override { std::abort(); }
    bool AskYesNo(const QString&) override { std::abort(); }
    bool InputQuery(const QString&, const QString&, QString&) override { std::abort(); }
    bool SaveFileName(const FileDialogRequest&, QString&) override { std::abort(); }
    bool OpenFileName(const FileDialogRequest&, QString&) override { std::abort(); }
};

struct TSetup {
    TSetup()
    {
        SetPrompts(&noBoxes);
        QFile file(folder.filePath(QStringLiteral("token")));
        if (!file.open(QIODevice::WriteOnly) || file.write(FuzzToken) != FuzzToken.size())
            std::abort();
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QString error;
        if (!token.Load(file.fileName(), false, error))
            std::abort();
    }
    NoBoxes noBoxes;
    QTemporaryDir folder;
    TApiToken token;
    FakeRemoteRig rig;
    qint64 nowMs = 0;
    TApiHandler handler{rig, token, {true, true}, [this] { return nowMs; }};
};

TApiRequest ReadRequest(const QByteArray& bytes)
{
    TApiRequest request;
    request.Peer = QStringLiteral("127.0.0.1");
    const qsizetype headEnd = bytes.indexOf("\n\n");
    const QByteArray head = headEnd < 0 ? bytes : bytes.left(headEnd);
    request.Body = headEnd < 0 ? QByteArray() : bytes.mid(headEnd + 2);
    const QList<QByteArray> lines = head.split('\n');
    const QByteArray first = lines.value(0);
    const qsizetype space = first.indexOf(' ');
    request.Method = first.left(space);
    const QString target = QString::fromUtf8(space < 0 ? QByteArray() : first.mid(space + 1));
    const qsizetype question = target.indexOf(u'?');
    request.Path = target.left(question);
    request.Query = question < 0 ? QString() : target.mid(question + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = colon < 0 ? QByteArray() : lines[i].mid(colon + 1).trimmed();
        if (name == "host")
            request.Host = value;
        else if (name == "origin")
            request.Origin = value;
        else if (name == "authorization")
            request.Authorization = value;
        else if (name == "cookie")
            request.Cookie = value;
        else if (name == "last-event-id")
            request.LastEventId = value;
    }
    return request;
}

bool HoldsControlCharacter(const QString& text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TSetup setup;
    setup.nowMs += 1000; // never the command rate
    setup.rig.Commands.clear();
    setup.rig.Logged.clear();
    const TApiRequest request = ReadRequest(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const TApiResponse response = setup.handler.Handle(request);

    if (response.Status < 200 || response.Status > 599)
        std::abort();
    if (response.ContentType.startsWith("application/json")) {
        const QJsonDocument answer = QJsonDocument::fromJson(response.Body);
        if (!answer.isObject() || (response.Status >= 400 && !answer.object().value(QStringLiteral("error")).isString()))
            std::abort();
    }
    const qsizetype reached = setup.rig.Commands.size();
    if (reached > 1 || (reached == 1 && response.Status != 200))
        std::abort();
    if (reached == 1) {
        if (!request.Authorization.contains(FuzzToken))
            std::abort();
        const TRemoteCommand& command = setup.rig.Commands.last();
        if (!std::isfinite(command.Setpoint_pct) || command.Setpoint_pct < 0 || command.Setpoint_pct > 100)
            std::abort();
        QString program;
        QString error;
        if (command.Kind == TRemoteCommandKind::Program && !command.Program.isEmpty()
            && (CheckSegmentProgramText(command.Program, program, error) != sflLoaded || program != command.Program))
            std::abort();
    }
    for (const QString& line : setup.rig.Logged) {
        if (HoldsControlCharacter(line))
            std::abort();
    }
    return 0;
}
