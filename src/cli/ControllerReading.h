#pragma once

#include "mfc/AlicatMFC.h"

// What tarvo-cli reads of a controller: its status line and the units its
// flow and setpoint columns read in, which the line itself does not give
// (counts once the window has set the controller up, the front panel's unit
// before).
struct TControllerReading {
    TAlicatData Status;
    TAlicatUnit FlowUnit; // Code 0: the controller did not say
    TAlicatUnit SetpointUnit;
};

// One status read and the two unit queries; false when no status line came.
bool ReadController(TAlicatMFC& mfc, TControllerReading& reading);

// "flow 31994 counts (50.0 %), setpoint 32000 counts (50.0 %), gas N2,
// codes HLD MOV".
QString ControllerStatusText(const TControllerReading& reading);

// Reads the controller's status back after setpoint `percent` was written:
// why it does not show that setpoint, or empty when it does. A controller
// answers a setpoint it ignores (a held valve, setpoints taken from
// elsewhere) as it answers one it takes; only its setpoint column tells. A
// setpoint in an engineering unit is compared through the full scale in that
// unit.
QString SetpointNotTaken(TAlicatMFC& mfc, double percent);
