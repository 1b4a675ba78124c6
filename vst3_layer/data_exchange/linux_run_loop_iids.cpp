// Our copy of the SDK declares the Linux run-loop interfaces but defines their
// ids nowhere. Kept alone in this file so the linker takes it only when no
// other library already provides them.
#include "pluginterfaces/gui/iplugview.h"

namespace Steinberg::Linux {

DEF_CLASS_IID(IRunLoop)
DEF_CLASS_IID(ITimerHandler)

}  // namespace Steinberg::Linux
