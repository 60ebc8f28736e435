#pragma once

#include "service/ServiceOptions.h"

#include <QObject>

#include <memory>

class TRemoteAccess;
class TRig;
class TServicePrompts;
struct TSoftwareState;

// A rig with no window: sets it up as the command line says, starts what
// the software state runs (all of it or nothing), serves it until told to
// close, and closes as the window's close does.
class TService : public QObject {
    Q_OBJECT
public:
    explicit TService(const TServiceOptions& options, QObject* parent = nullptr);
    ~TService() override;

    // The exit code when the service has ended already (2: the arguments or
    // the state file; 1: the state could not be started, nothing runs), or
    // -1 while it serves.
    int Start();
    // A termination signal: closes now, or once the start has got where it
    // can stop (a search ends at its next port).
    void RequestClose();

signals:
    // The service has closed; 0 when every instrument was confirmed at rest.
    void Finished(int exitCode);

private:
    int StartRig(const TSoftwareState& state);
    void ListFoundDevices() const;
    void ResumeInterruptedRun(const QString& recordFile);
    int StartState(const TSoftwareState& state);
    // Saves, brings every instrument to rest and saves again: 0, or 1 when
    // an instrument did not confirm it is at rest.
    int Close();
    // On stderr and in the message file.
    void Say(const QString& text) const;

    TServiceOptions options;
    std::unique_ptr<TRig> rig;
    std::unique_ptr<TRemoteAccess> remote; // goes before the rig
    std::unique_ptr<TServicePrompts> prompts;
    bool starting = false;
    bool closeRequested = false;
    bool closing = false;
};
