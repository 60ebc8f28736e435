#pragma once

class TDeviceKind;

// The syringe pump, driven over its serial line.
const TDeviceKind& PumpKind();
