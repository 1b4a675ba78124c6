#pragma once

// Data-exchange queue between an audio processor and its edit controller,
// carried by host messages: DataExchangeHandler on the processor side,
// DataExchangeReceiverHandler and IDataExchangeReceiver on the controller side.

#include "vst3_layer/data_exchange/data_exchange_handler.h"
#include "vst3_layer/data_exchange/data_exchange_receiver_handler.h"
#include "vst3_layer/data_exchange/data_exchange_types.h"
#include "vst3_layer/data_exchange/factory_host_context.h"
#include "vst3_layer/data_exchange/idata_exchange_receiver.h"
