/*
 * Gives the name a device's fluid is shown under: a kind that does not dose gas gets its type
 * name, and a gas device gets a name chosen by the type of its FluidID gas.
 */
#include "devices/DeviceFluidName.h"

#include "devices/DeviceInfo.h"
#include "gas/GasList.h"

QString DeviceFluidName(const TDeviceInfo& device)
{
    if (!DosesGas(device.DevType))
        return DeviceTypeName(device.DevType);
    TGasItem gas;
    GetGas_ID(device.FluidID, gas);
    switch (gas.GasType()) {
    case tElemental: return gas.NameShort;
    case tMixture: return QStringLiteral("Mixture");
    case tDesignTimeMix: return QStringLiteral("Unknown");
    }
    return QStringLiteral("Unknown");
}
