#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "editor/core/editor_types.h"

namespace veyra::kest {

// The editor's own single-line text field for value entry: the text as UTF-16
// code units, a caret and a selection anchor. It knows nothing of drawing;
// the editor lays it out and paints it over the knob's value text.
//
// Positions are code-unit offsets 0..size(). The caret never rests inside a
// surrogate pair, and editing removes or inserts whole pairs. The selection
// is the range between anchor and caret (empty when they are equal).
class TextField {
public:
    // Value texts are short; this bounds what typing and pasting can grow to.
    static constexpr std::size_t kMaxLength = 64;

    // Opens with the whole text selected (cut to kMaxLength).
    explicit TextField(std::u16string text);

    const std::u16string& text() const noexcept { return text_; }
    std::size_t caret() const noexcept { return caret_; }
    std::size_t anchor() const noexcept { return anchor_; }
    std::size_t selectionStart() const noexcept { return caret_ < anchor_ ? caret_ : anchor_; }
    std::size_t selectionEnd() const noexcept { return caret_ < anchor_ ? anchor_ : caret_; }
    bool hasSelection() const noexcept { return caret_ != anchor_; }

    void selectAll() noexcept;
    // Replaces the selection with the typed text. Control characters are
    // dropped, and the text is cut (never inside a pair) where the field
    // would grow past kMaxLength. False when nothing changed.
    bool insert(std::u16string_view typed);
    // An editing key; extend moves the caret and keeps the anchor (Shift).
    // False when the key changed nothing.
    bool key(TextKey key, bool extend);
    // Puts the caret at a position (snapped out of a pair); extend keeps the
    // anchor, as a Shift-click or a drag does.
    void placeCaret(std::size_t position, bool extend) noexcept;

private:
    std::size_t previous(std::size_t position) const noexcept;
    std::size_t next(std::size_t position) const noexcept;
    void moveTo(std::size_t position, bool extend) noexcept;
    bool eraseSelection();

    std::u16string text_;
    std::size_t caret_ = 0;
    std::size_t anchor_ = 0;
};

}  // namespace veyra::kest
