#pragma once

// The answer ComponentBase::notify gives to a message the component does not
// handle itself, without its text conversion: for a "TextMessage" the SDK
// converts the text to UTF-8 with a converter that throws on a lone UTF-16
// surrogate (leaking its buffer on the way) and then ignores the text, as
// this plug-in does. kResultOk for a text message whose "Text" can be read,
// kResultFalse for everything else.

#include "pluginterfaces/vst/ivstattributes.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <cstring>

namespace Steinberg::Vst {

inline tresult answerUnhandledMessage(IMessage* message) noexcept {
    if (!message) return kInvalidArgument;
    const char* id = message->getMessageID();
    if (!id || std::strcmp(id, "TextMessage") != 0) return kResultFalse;
    IAttributeList* attributes = message->getAttributes();
    TChar text[256] = {};
    if (!attributes || attributes->getString("Text", text, sizeof(text)) != kResultOk)
        return kResultFalse;
    return kResultOk;
}

}  // namespace Steinberg::Vst
