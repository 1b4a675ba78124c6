/*
 * Compares two readings of the element tree and lists the changes that lead from one to the other.
 * Children are matched by token. The list runs in a fixed order, removals, additions, changes to
 * kept children, then focus, and its indices are right only when applied in that order.
 */
#include "editor/access/atspi_change_tracker.h"

#include <algorithm>
#include <bit>
#include <unordered_map>

namespace veyra::kest::atspi {

namespace {

using Index = std::unordered_map<std::uint64_t, std::size_t>;

// emplace keeps the first of any repeated tokens, so an index smaller than its list reveals
// duplicates.
Index indexByToken(const std::vector<ChildReading>& children) {
    Index index;
    index.reserve(children.size());
    for (std::size_t i = 0; i < children.size(); ++i) index.emplace(children[i].token, i);
    return index;
}

bool sameBits(double a, double b) noexcept {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

}  // namespace

std::vector<TreeChange> changesBetween(const TreeReading& before, const TreeReading& after) {
    std::vector<TreeChange> changes;
    const Index oldIndex = indexByToken(before.children);
    const Index newIndex = indexByToken(after.children);

    // Children present in both readings must keep their relative order for
    // removals and additions alone to describe the change; when they do not
    // (or tokens repeat), everything is replaced.
    std::vector<std::uint64_t> keptOld;
    std::vector<std::uint64_t> keptNew;
    for (const ChildReading& c : before.children)
        if (newIndex.count(c.token) != 0) keptOld.push_back(c.token);
    for (const ChildReading& c : after.children)
        if (oldIndex.count(c.token) != 0) keptNew.push_back(c.token);
    const bool unique = oldIndex.size() == before.children.size() && newIndex.size() == after.children.size();
    // From A B C to A D C both kept lists are A C, so only B goes and D comes; from A B to B A
    // they differ, so all are replaced.
    const bool replaceAll = !unique || keptOld != keptNew;

    // Last to first, so earlier removals do not shift later indices: dropping 1 and 3 lists 3,
    // then 1.
    for (std::size_t i = before.children.size(); i-- > 0;) {
        const std::uint64_t token = before.children[i].token;
        if (replaceAll || newIndex.count(token) == 0) changes.push_back({TreeChange::Kind::childRemoved, token, i});
    }
    // Ascending, so each index is already the final position when its child is inserted.
    for (std::size_t i = 0; i < after.children.size(); ++i) {
        const std::uint64_t token = after.children[i].token;
        if (replaceAll || oldIndex.count(token) == 0) changes.push_back({TreeChange::Kind::childAdded, token, i});
    }

    if (!replaceAll) {
        for (const ChildReading& now : after.children) {
            const auto found = oldIndex.find(now.token);
            if (found == oldIndex.end()) continue;
            const ChildReading& was = before.children[found->second];
            if (was.label != now.label) changes.push_back({TreeChange::Kind::nameChanged, now.token});
            if (was.enabled != now.enabled)
                changes.push_back({TreeChange::Kind::enabledChanged, now.token, 0, now.enabled});
            // A child that gains a value is reported even if the stored fields match; one that
            // loses its value is not.
            if (now.hasValue && (!was.hasValue || was.value != now.value || !sameBits(was.normalized, now.normalized)))
                changes.push_back({TreeChange::Kind::valueChanged, now.token, 0, false, now.normalized});
        }
    }

    if (before.focus != after.focus) {
        // Token 0 stands for no focus; a child that has gone gets no focusLost, only its removal.
        if (before.focus != 0 && newIndex.count(before.focus) != 0)
            changes.push_back({TreeChange::Kind::focusLost, before.focus});
        if (after.focus != 0 && newIndex.count(after.focus) != 0)
            changes.push_back({TreeChange::Kind::focusGained, after.focus});
    }
    return changes;
}

}  // namespace veyra::kest::atspi
