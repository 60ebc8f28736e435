/*
 * Keeps the two global device lists: DevicesLocal holds the devices in use keyed by port, and
 * KnownDevices is matched by serial. Records move in and out as copies: GetDeviceByPort copies one
 * out and StoreDevice writes one back under its port, so a change to a copy is lost unless it is
 * stored. An index from IndexOfDevicePort holds only until the next sort.
 */
#include "devices/DeviceRegistry.h"

#include "base/TextHelpers.h"

#include <algorithm>
#include <utility>

QList<TDeviceInfo> DevicesLocal;
QList<TDeviceInfo> KnownDevices;

int IndexOfDevicePort(const QString& port)
{
    // Both sides are trimmed the same way. The first match wins, and the result is -1 when none
    // matches.
    const QString wanted = TrimControl(port);
    for (int i = 0; i < DevicesLocal.size(); ++i) {
        if (TrimControl(DevicesLocal.at(i).COMPort) == wanted)
            return i;
    }
    return -1;
}

bool GetDeviceByPort(const QString& port, TDeviceInfo& device)
{
    const int index = IndexOfDevicePort(port);
    if (index < 0)
        return false;
    device = DevicesLocal.at(index);
    return true;
}

bool StoreDevice(const TDeviceInfo& device)
{
    const int index = IndexOfDevicePort(device.COMPort);
    if (index < 0)
        return false;
    DevicesLocal[index] = device;
    return true;
}

bool FindKnownDevice(const QString& serialText, TDeviceInfo& device)
{
    if (serialText.isEmpty())
        return false;
    for (const TDeviceInfo& known : std::as_const(KnownDevices)) {
        if (known.Serial.isEmpty())
            continue;
        // Matches either way round: the text "SN 12345" finds a known serial "12345", and so does
        // the text "2345". The first entry in table order wins.
        if (serialText.contains(known.Serial) || known.Serial.contains(serialText)) {
            device = known;
            return true;
        }
    }
    return false;
}

void SortDevicesLocalArray()
{
    // Sorts case-insensitively by name, then by type number. std::sort may swap records that are
    // equal on both.
    std::sort(DevicesLocal.begin(), DevicesLocal.end(), [](const TDeviceInfo& a, const TDeviceInfo& b) {
        const int byName = a.NameRole.compare(b.NameRole, Qt::CaseInsensitive);
        if (byName != 0)
            return byName < 0;
        return a.DevType < b.DevType;
    });
}
