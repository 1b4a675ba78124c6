#pragma once

#include <cstddef>
#include <string>

namespace veyra::kest {

struct SpectrumPacket;

// The editor's only view of the controller. Main thread only.
class EditorBridge {
public:
    virtual ~EditorBridge() = default;

    // An attached editor holds the controller alive and keeps display
    // packets flowing while it is there.
    virtual void retainOwner() = 0;
    virtual void releaseOwner() = 0;

    virtual float getRaw(std::size_t index) const = 0;
    virtual double getNormalized(std::size_t index) const = 0;
    virtual std::wstring displayValue(std::size_t index) const = 0;

    // Gestures bracket one or more edits so the host records one undo step.
    virtual bool beginGesture(std::size_t index) = 0;
    virtual bool editNormalized(std::size_t index, double value) = 0;
    virtual bool editRaw(std::size_t index, float value) = 0;
    virtual bool endGesture(std::size_t index) = 0;

    // Copies the newest accepted display packet; false (out untouched) when
    // none has arrived.
    virtual bool readSpectrumSnapshot(SpectrumPacket& out) const = 0;
};

}  // namespace veyra::kest
