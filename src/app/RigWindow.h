#pragma once

#include "rig/Rig.h"
#include "ui/GUIF.h"

namespace RigWindowDetail {
struct TOwnRig {
    TRig ownRig;
};
} // namespace RigWindowDetail

// The program as the operator runs it: the window on a rig of its own. The
// rig is made before the window and goes after it.
class TRigWindow : private RigWindowDetail::TOwnRig, public TGUIF {
public:
    TRigWindow()
        : TGUIF(ownRig)
    {
    }
};
