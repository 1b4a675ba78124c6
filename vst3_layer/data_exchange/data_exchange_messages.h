#pragma once

// Message ids and attribute names of the message transport between the
// processor's DataExchangeHandler and the controller's
// DataExchangeReceiverHandler.
namespace Steinberg::Vst::DataExchangeMessage {

// Attributes "UserContextID" and "BlockSize" (integers).
inline constexpr const char* kQueueOpened = "DataExchangeQueueOpened";
// Attribute "UserContextID" (integer).
inline constexpr const char* kQueueClosed = "DataExchangeQueueClosed";
// Attributes "UserContextID" (integer) and "Data" (binary, one whole block).
inline constexpr const char* kBlock = "DataExchange";

inline constexpr const char* kUserContextID = "UserContextID";
inline constexpr const char* kBlockSize = "BlockSize";
inline constexpr const char* kData = "Data";

}  // namespace Steinberg::Vst::DataExchangeMessage
