#pragma once

class TDeviceKind;

// The mass flow controller, driven over its serial line.
const TDeviceKind& ControllerKind();
// A controller whose readings the worker makes up: no port, no instrument.
const TDeviceKind& DemoControllerKind();
