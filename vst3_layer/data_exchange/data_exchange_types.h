#pragma once

#include "pluginterfaces/base/ftypes.h"

namespace Steinberg::Vst {

// Chosen by the sending processor; tells the receiver which queue a block
// belongs to when one processor runs several queues.
using DataExchangeUserContextID = uint32;
using DataExchangeBlockID = uint32;
constexpr DataExchangeBlockID InvalidDataExchangeBlockID = 0xffffffff;

// One block of a data-exchange queue. On the processor side `data` points into
// the queue's own memory, valid until the block is sent or the queue closes; on
// the receiving side it is valid only during the receiver call.
struct DataExchangeBlock {
    void* data;
    uint32 size;
    DataExchangeBlockID blockID;
};

}  // namespace Steinberg::Vst
