#pragma once

#include "pluginterfaces/base/funknown.h"
#include "vst3_layer/data_exchange/data_exchange_types.h"

namespace Steinberg::Vst {

// Implemented by an edit controller that wants the blocks of a processor's
// data-exchange queue. DataExchangeReceiverHandler calls every method on the
// controller's main thread.
class IDataExchangeReceiver : public FUnknown {
public:
    // A queue with blocks of `blockSize` bytes was opened. The receiver may set
    // `dispatchOnBackgroundThread`; this layer always delivers on the main
    // thread and says so through `onBackgroundThread`.
    virtual void PLUGIN_API queueOpened(DataExchangeUserContextID userContextID, uint32 blockSize,
                                        TBool& dispatchOnBackgroundThread) = 0;
    virtual void PLUGIN_API queueClosed(DataExchangeUserContextID userContextID) = 0;
    // `blocks` and their data are valid only during the call.
    virtual void PLUGIN_API onDataExchangeBlocksReceived(DataExchangeUserContextID userContextID,
                                                         uint32 numBlocks,
                                                         DataExchangeBlock* blocks,
                                                         TBool onBackgroundThread) = 0;

    static const FUID iid;
};

DECLARE_CLASS_IID(IDataExchangeReceiver, 0x24F15DDB, 0xF11D40D3, 0x8BBC8340, 0x1EE5041A)

}  // namespace Steinberg::Vst
