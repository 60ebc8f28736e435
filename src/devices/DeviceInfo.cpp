/*
 * Small helpers on one device record: they read names and the configure group from its kind row,
 * pick or hand off its worker, and format its label and elapsed time.
 */
#include "devices/DeviceInfo.h"

#include "base/Clock.h"
#include "devices/DeviceKind.h"
#include "mfc/MFCThread.h"
#include "pump/PSD4Thread.h"

QString DeviceTypeName(tDeviceType type)
{
    return DeviceKindRow(type).TypeName;
}

QString DeviceInstrumentName(tDeviceType type)
{
    return DeviceKind(type).InstrumentName();
}

bool DosesGas(tDeviceType type)
{
    return DeviceKind(type).ConfigureGroup() == tConfigureGroup::Gas;
}

// The typed controller worker is checked first, then the pump's, then the untyped one; the result
// is null when none is set.
TWorkerThread* WorkerThread(const TDeviceInfo& device)
{
    if (device.ThreadMFC)
        return device.ThreadMFC;
    if (device.ThreadPump)
        return device.ThreadPump;
    return device.Worker;
}

// Clears only this record's three pointers, so HasWorkerThread becomes false for it; other copies
// keep their pointers until this record is stored back.
TWorkerThread* ReleaseWorker(TDeviceInfo& device)
{
    TWorkerThread* worker = WorkerThread(device);
    device.ThreadMFC = nullptr;
    device.ThreadPump = nullptr;
    device.Worker = nullptr;
    return worker;
}

QString DeviceLabel(const TDeviceInfo& device)
{
    return device.COMPort + QStringLiteral(" (") + DeviceTypeName(device.DevType) + u')';
}

double DeviceElapsedMinutes(const TDeviceInfo& device)
{
    return (MonotonicNow() - device.FlowStartTime) * MinutesPerDay;
}
