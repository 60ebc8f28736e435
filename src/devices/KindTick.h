#pragma once

// What the engine's tick offers a kind for serving its devices: the serving
// of a flow controller and of a syringe pump. Each returns the device's value
// for the data row. A kind served otherwise serves its devices itself.
class TKindTick {
public:
    virtual double ServeController(int index) = 0;
    virtual double ServePump(int index) = 0;

protected:
    ~TKindTick() = default;
};
