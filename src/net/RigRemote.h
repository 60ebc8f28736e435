#pragma once

#include "net/RemoteRig.h"

#include <QHash>
#include <QJsonObject>

#include <deque>
#include <functional>

class TRig;
struct TDeviceInfo;

// A running rig as remote access sees it: the devices of the registry named
// by serial number, its readings, data rows and message lines as they come,
// and commands run through the run-control paths of the window's buttons
// without ever asking the operator anything.
//
// The rig keeps its data table but numbers neither rows nor message lines:
// the newest of each are kept here, numbered from 1 (rows over the data
// log, message lines since this object was made).
class TRigRemote final : public TRemoteRig {
public:
    TRigRemote(TRig& rig, const QString& rigName, QObject* parent = nullptr);
    ~TRigRemote() override;

    // What else keeps the rig from taking a command, as Busy() names it (the
    // window: "a message box" while one is open); empty when nothing does.
    void SetBusySource(std::function<QString()> source) { busySource = std::move(source); }

    QString RigName() const override { return name; }
    QList<TRemoteDevice> Devices() const override;
    QList<TRemoteAlarm> Alarms() const override;
    QList<TRemoteRow> RowsSince(qint64 number, int limit) const override;
    QList<TRemoteMessage> MessagesSince(qint64 number, int limit) const override;
    qint64 NewestMessageNumber() const override { return messageCount; }
    QString Busy() const override;
    TRemoteResult Run(const TRemoteCommand& command) override;
    void Log(const QString& line) override;

    static constexpr qsizetype KeptRows = 20000;
    static constexpr qsizetype KeptMessages = 20000;

private:
    TRemoteDevice Describe(const TDeviceInfo& device) const;
    void TakeReading(const QString& port, double value);
    void TakeStatusCodes(const QString& port, const QString& explanations);
    void TakeDeviation(const QStringList& ports, const QString& reasons);
    void TakeWriteAlarm(bool raised, const QString& reasons);
    // One line of the data table, the `index`th: a header line or a row.
    void TakeTableLine(const QString& line, int index);
    void TakeMessages(const QStringList& lines);
    // Emits DeviceChanged for a device whose record differs from the one last
    // told (readings carry the flow: it alone is no change).
    void CheckDevice(const QString& port);
    void CheckDevices();
    TRemoteResult RunOnDevice(const TRemoteCommand& command, TDeviceInfo& device);

    TRig& rig;
    QString name;
    std::function<QString()> busySource;
    QString busyWith; // the rig's own: a search, a tool, stopping every device
    QHash<QString, std::optional<double>> flows;  // the last reading's, by port
    QHash<QString, double> chartPoints;           // the window's chart's point of this tick, by port
    QHash<QString, QStringList> statusCodes;      // by port
    QHash<QString, QJsonObject> told;             // what DeviceChanged last said, by port
    QStringList deviationPorts;
    QString deviationReasons;
    QString writeReasons; // empty while the files are written
    QStringList headerLines; // the current header block of the data table
    int headerFirstLine = 0;
    bool lastLineWasRow = false;
    qint64 rowCount = 0;
    qint64 messageCount = 0;
    std::deque<TRemoteRow> rows;
    std::deque<TRemoteMessage> messages;
};
