#pragma once

#include "engine/DeviceConfiguration.h"
#include "rig/Rig.h"
#include "sim/VirtualMFC.h"
#include "support/RecordingPrompts.h"
#include "support/TempFolder.h"

#include <QByteArrayList>
#include <QStringList>

// A rig with no window on two virtual controllers (432389 on COM6, 432390
// on COM7), found by a search, configured for nitrogen in ml/min and
// ticking. Its folder is the program folder.
class SimRig {
public:
    static const QStringList Ports;
    static const QStringList Serials;

    // False with the reason when a controller is not found or not ready.
    bool Open(QString& error);
    // Every device idle and its worker ended.
    void Close();

    // The data log the operator would have named: remote starts need none.
    bool ChooseDataLog();
    // Waits, serving events, until the instrument holds `percent` of its
    // full scale.
    bool Holds(const VirtualMFC& instrument, double percent) const;
    // The setpoints an instrument was sent ("A32000"), not its status polls.
    static QByteArrayList Setpoints(const VirtualMFC& instrument);

    TempFolder Folder;
    RecordingPrompts Prompts;
    VirtualMFC Instruments[2];
    TRig Rig;
};
