// Our copy of the SDK declares these interface ids but defines them nowhere;
// one id per file so that code defining one itself does not collide.
#include "pluginterfaces/gui/iplugview.h"

namespace Steinberg {
DEF_CLASS_IID(IPlugView)
}
