#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

struct mosquitto;

// Another client of the test broker: a subscriber that records what it
// receives, or an operator who publishes. Runs the library's own thread.
class TestPeer {
public:
    struct TMessage {
        QString Topic;
        QByteArray Payload;
        bool Retained = false;
        qint64 ReceivedMS = 0; // since the epoch
    };

    // An empty user signs in without credentials. An empty client id lets
    // the broker choose; `persistent` keeps the
    // session (and what arrives for it) while the peer is away.
    TestPeer(quint16 port, const QString& user, const QString& clientId = {}, bool persistent = false);
    ~TestPeer();

    // Signs in with the user's test password; the broker's answer (0 = accepted).
    int Connect();
    void Disconnect();
    // Subscribes at QoS 1 and waits for the broker's answer.
    bool Subscribe(const QString& filter);
    // Publishes at QoS 1 and waits for the acknowledgement: its reason code
    // (0 accepted, 135 not authorised), or -1 without one.
    int Publish(const QString& topic, const QByteArray& payload, bool retain = false);

    QList<TMessage> Messages() const;
    QList<QByteArray> Payloads(const QString& topic) const;
    // Waits (processing events) until `done` holds for what has arrived.
    bool WaitFor(const std::function<bool(const QList<TMessage>&)>& done, int timeoutMS = 15000) const;

    struct TState;

private:
    std::shared_ptr<TState> state;
    mosquitto* mosq = nullptr;
    quint16 port;
    QString user;
    bool persistent;
};
