/*
 * Holds the table from device type number to its row (type name, chart marker, kind object) and
 * TDeviceKind's default behaviour, which is no probe and no initialisation. The table starts with
 * the built-in rows. RegisterDeviceKind adds a row or overwrites one, DeviceKindRow reads a row
 * and falls back to a controller, and DeviceKinds lists the distinct kinds.
 */
#include "devices/DeviceKind.h"

#include "devices/ControllerKind.h"
#include "devices/PumpKind.h"

#include <map>

namespace {

std::map<tDeviceType, TDeviceKindRow>& Table()
{
    // A function-local static is built on the first call, so a lookup from any translation unit
    // finds the rows whatever the order of static initialisation.
    static std::map<tDeviceType, TDeviceKindRow> table{
        {dtMFCA, {QStringLiteral("MFC-A"), tChartMarker::Circle, &ControllerKind()}},
        {dtMFCB, {QStringLiteral("MFC-B"), tChartMarker::Square, &ControllerKind()}},
        {dtMFCC, {QStringLiteral("MFC-C"), tChartMarker::Star, &ControllerKind()}},
        {dtMFCD, {QStringLiteral("MFC-D"), tChartMarker::Delta, &ControllerKind()}},
        {dtPump, {QStringLiteral("Pump"), tChartMarker::Diamond, &PumpKind()}},
        {dtMFCDemo, {QStringLiteral("MFC"), tChartMarker::ChartDefault, &DemoControllerKind()}},
    };
    return table;
}

} // namespace

bool TDeviceKind::Probe(const QString&, const std::function<void(const QString&)>&, QString&, TDeviceInfo&) const
{
    return false;
}

QString TDeviceKind::InitializeRefusal() const
{
    // With KindName "controller" this reads "There is no Initialize procedure for controller
    // device". Because the text is never empty, the Tools page refuses such a kind unless the kind
    // overrides this.
    return QStringLiteral("There is no Initialize procedure for ") + KindName() + QStringLiteral(" device");
}

bool TDeviceKind::Initialize(const QString&, QString& why) const
{
    why = InitializeRefusal();
    return false;
}

void RegisterDeviceKind(tDeviceType type, const TDeviceKindRow& row)
{
    Table()[type] = row;
}

const TDeviceKindRow& DeviceKindRow(tDeviceType type)
{
    // A type with no row gets an empty name, the default marker and the controller kind.
    static const TDeviceKindRow unknown{QString(), tChartMarker::ChartDefault, &ControllerKind()};
    const auto found = Table().find(type);
    return found == Table().end() ? unknown : found->second;
}

QList<const TDeviceKind*> DeviceKinds()
{
    QList<const TDeviceKind*> kinds;
    // A std::map walks in type-number order. Kinds are compared by address, so the four MFC rows,
    // which all point at ControllerKind(), add their kind once.
    for (const auto& [type, row] : Table()) {
        if (!kinds.contains(row.Kind))
            kinds.append(row.Kind);
    }
    return kinds;
}
