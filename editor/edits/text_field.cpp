/*
 * Edits a short UTF-16 string through a caret and an anchor, two code-unit offsets kept within the
 * text. Typed text enters through insert, editing keys through key and outside positions through
 * placeCaret. Both insert and the two delete keys go through eraseSelection, so a selection is
 * consumed as a whole. The surrogate tests at the top are shared by the length cut, the single
 * steps and the caret snapping, which keeps pairs whole in each of them.
 */
#include "editor/edits/text_field.h"

#include <algorithm>

namespace veyra::kest {

namespace {

bool isLead(char16_t u) noexcept { return u >= 0xD800 && u <= 0xDBFF; }
bool isTrail(char16_t u) noexcept { return u >= 0xDC00 && u <= 0xDFFF; }
bool isControl(char16_t u) noexcept { return u < 0x20 || (u >= 0x7F && u < 0xA0); }

// The largest cut of text at most limit units long that does not split a pair.
std::size_t cutLength(std::u16string_view text, std::size_t limit) noexcept {
    // Returning here also keeps text[limit] below within the text.
    if (text.size() <= limit) return text.size();
    // With limit 64, a lead at 63 and its trail at 64 give 63, so the pair is dropped whole.
    if (limit > 0 && isLead(text[limit - 1]) && isTrail(text[limit])) return limit - 1;
    return limit;
}

}  // namespace

TextField::TextField(std::u16string text) : text_(std::move(text)) {
    // The cut must come first, because selectAll takes the caret from the final length.
    text_.resize(cutLength(text_, kMaxLength));
    selectAll();
}

void TextField::selectAll() noexcept {
    anchor_ = 0;
    caret_ = text_.size();
}

std::size_t TextField::previous(std::size_t position) const noexcept {
    if (position == 0) return 0;
    --position;
    // Both halves must match, so an unpaired surrogate counts as one step.
    if (position > 0 && isTrail(text_[position]) && isLead(text_[position - 1])) --position;
    return position;
}

std::size_t TextField::next(std::size_t position) const noexcept {
    if (position >= text_.size()) return text_.size();
    ++position;
    if (position < text_.size() && isTrail(text_[position]) && isLead(text_[position - 1]))
        ++position;
    return position;
}

void TextField::placeCaret(std::size_t position, bool extend) noexcept {
    position = std::min(position, text_.size());
    // In a text of one letter and one pair, offset 2 lies between the halves and becomes 1.
    if (position > 0 && position < text_.size() && isTrail(text_[position]) &&
        isLead(text_[position - 1]))
        --position;
    moveTo(position, extend);
}

void TextField::moveTo(std::size_t position, bool extend) noexcept {
    caret_ = position;
    if (!extend) anchor_ = position;
}

// Leaves caret and anchor together at the start of the removed range, which is where insert then
// puts its text.
bool TextField::eraseSelection() {
    if (!hasSelection()) return false;
    const std::size_t start = selectionStart();
    text_.erase(start, selectionEnd() - start);
    caret_ = anchor_ = start;
    return true;
}

bool TextField::insert(std::u16string_view typed) {
    std::u16string clean;
    clean.reserve(typed.size());
    for (char16_t u : typed)
        if (!isControl(u)) clean.push_back(u);
    // Leaving before anything is erased keeps the selection when only control characters were
    // typed.
    if (clean.empty()) return false;

    // The selection counts as already gone: a full field of 64 units with 10 selected has room for
    // 10.
    const std::size_t kept = text_.size() - (selectionEnd() - selectionStart());
    const std::size_t room = kMaxLength > kept ? kMaxLength - kept : 0;
    clean.resize(cutLength(clean, room));
    // A pair that meets room for one unit is cut to nothing, and the selection stays.
    if (clean.empty()) return false;

    eraseSelection();
    text_.insert(caret_, clean);
    caret_ += clean.size();
    anchor_ = caret_;
    return true;
}

bool TextField::key(TextKey key, bool extend) {
    const std::size_t before = caret_;
    const std::size_t anchorBefore = anchor_;
    switch (key) {
        case TextKey::backspace:
            if (eraseSelection()) return true;
            if (caret_ == 0) return false;
            {
                const std::size_t start = previous(caret_);
                text_.erase(start, caret_ - start);
                caret_ = anchor_ = start;
            }
            return true;
        case TextKey::deleteForward:
            if (eraseSelection()) return true;
            if (caret_ >= text_.size()) return false;
            // No selection is left here, so caret and anchor are equal and both stay valid as the
            // following text closes up.
            text_.erase(caret_, next(caret_) - caret_);
            return true;
        case TextKey::left:
            // Without Shift a selection collapses to its start, as in any field.
            if (!extend && hasSelection())
                moveTo(selectionStart(), false);
            else
                moveTo(previous(caret_), extend);
            break;
        case TextKey::right:
            if (!extend && hasSelection())
                moveTo(selectionEnd(), false);
            else
                moveTo(next(caret_), extend);
            break;
        case TextKey::home:
            moveTo(0, extend);
            break;
        case TextKey::end:
            moveTo(text_.size(), extend);
            break;
        case TextKey::selectAll:
            selectAll();
            break;
        case TextKey::none:
            return false;
    }
    // The anchor counts too: Right with a selection whose caret is already at its end moves only
    // the anchor, yet the selection is gone.
    return caret_ != before || anchor_ != anchorBefore;
}

}  // namespace veyra::kest
