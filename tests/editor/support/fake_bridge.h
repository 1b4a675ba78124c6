/*
 * Stands in for the host side of the editor in tests. Edits pass a range check, are appended to a
 * call list and then stored in the raw array, which later reads, normalized values and display
 * texts are derived from. Tests change the public fields directly to play the host, to refuse
 * gestures or to supply a spectrum packet.
 */
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "params/normalized_mapping.h"
#include "params/parameter_catalogue.h"
#include "params/value_text.h"
#include "shell/controller/editor_bridge.h"
#include "shell/protocol/spectrum_packet.h"

namespace veyra::kest::testing {

// An EditorBridge over a plain RawState that records what the editor asks of
// the host: gestures, edits and owner references, in order.
class FakeBridge : public EditorBridge {
public:
    struct Call {
        enum Kind { begin, edit, end } kind;
        std::size_t index;
        float value;  // edits only
    };

    // Starts from the factory values, so a test need only set the parameters it cares about.
    FakeBridge() { std::memcpy(raw.data(), factory_raw_state(), sizeof(float) * kParameterCount); }

    void retainOwner() override { ++owners; }
    void releaseOwner() override { --owners; }
    float getRaw(std::size_t index) const override { return index < kParameterCount ? raw[index] : 0.0f; }
    double getNormalized(std::size_t index) const override {
        double n = 0.0;
        if (index < kParameterCount) raw_to_normalized(index, raw[index], n);
        return n;
    }
    std::wstring displayValue(std::size_t index) const override {
        if (index >= kParameterCount) return {};
        // The text of a parameter can depend on the stereo mode as well as on its own value, so
        // the mode is read afresh on each call.
        return format_native_value(index, raw[index], raw[param::kStereoMode] >= 0.5f);
    }
    // A refused gesture leaves no trace in calls.
    bool beginGesture(std::size_t index) override {
        if (index >= kParameterCount || refuseGestures) return false;
        calls.push_back({Call::begin, index, 0.0f});
        return true;
    }
    bool editNormalized(std::size_t index, double value) override {
        float r = 0.0f;
        // The conversion must succeed before r is used; the edit then takes the raw path, so both
        // kinds are recorded as raw values.
        return index < kParameterCount && normalized_to_raw(index, value, r) && editRaw(index, r);
    }
    bool editRaw(std::size_t index, float value) override {
        // Checked before anything is recorded, so a refused edit changes neither calls nor raw.
        if (index >= kParameterCount || !valid_raw_value(index, value)) return false;
        calls.push_back({Call::edit, index, value});
        raw[index] = value;
        return true;
    }
    bool endGesture(std::size_t index) override {
        if (index >= kParameterCount) return false;
        calls.push_back({Call::end, index, 0.0f});
        return true;
    }
    bool readSpectrumSnapshot(SpectrumPacket& out) const override {
        if (!havePacket) return false;
        out = packet;
        return true;
    }

    // Sets a value as the host would (no call recorded).
    void set(std::size_t index, float value) { raw[index] = value; }
    std::size_t editCount() const {
        std::size_t n = 0;
        for (const Call& c : calls) n += c.kind == Call::edit ? 1 : 0;
        return n;
    }

    RawState raw{};
    std::vector<Call> calls;
    bool refuseGestures = false;
    // Retains minus releases; back at 0 when they balance.
    int owners = 0;
    bool havePacket = false;
    SpectrumPacket packet{};
};

}  // namespace veyra::kest::testing
