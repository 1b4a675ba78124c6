/*
 * Defines the interface id that the header declares for IDataExchangeReceiver.
 */
#include "vst3_layer/data_exchange/idata_exchange_receiver.h"

namespace Steinberg::Vst {

DEF_CLASS_IID(IDataExchangeReceiver)

}  // namespace Steinberg::Vst
