/*
 * Keeps each session, filed by serial, with a table-order number and its lowered names, so Find
 * checks one name bucket plus the sessions that list no names rather than every session. Add and
 * Refile go through File, which puts a slot into each bucket sorted by order. Remove and a failed
 * Add go through Unfile, which takes the serial out of every bucket it touched.
 */
#include "manager/SessionIndex.h"

#include <algorithm>

#include "framework/MultiByte.h"

namespace sm {

// HasName compares ignoring case; names that compare equal lower to the same key.
namespace {
std::string Key(std::string_view name) { return multibyte::ToLower(name); }
}  // namespace

SessionIndex::Found SessionIndex::Find(std::string_view category, std::string_view name) const {
    // Short names are lowered on the stack: the lookup of a hit allocates nothing.
    char shortKey[128];
    std::string longKey;
    std::string_view key;
    // Names up to 128 bytes are lowered into the buffer; longer ones fall back to an allocated
    // copy, and key views whichever one was filled.
    if (name.size() <= sizeof shortKey) {
        std::copy(name.begin(), name.end(), shortKey);
        multibyte::LowerInPlace(shortKey, name.size());
        key = std::string_view(shortKey, name.size());
    } else {
        longKey = Key(name);
        key = longKey;
    }
    const Slot* best = nullptr;
    // Buckets are sorted by order, so the first slot that answers is the earliest listed match.
    if (auto found = byName.find(key); found != byName.end()) {
        for (const Slot& slot : found->second) {
            if (!slot.base->AnswersTo(category, name)) continue;
            best = &slot;
            break;
        }
    }
    for (const Slot& slot : unlisted) {
        // An unlisted session wins only when it comes earlier in the table; e.g. a listed match at
        // order 7 and unlisted sessions answering at 3 and 9: order 3 wins, and the scan stops
        // before 9.
        if (best && slot.order > best->order) break;
        if (!slot.base->AnswersTo(category, name)) continue;
        best = &slot;
        break;
    }
    return best ? Found{best->session, best->base} : Found{};
}

void SessionIndex::Add(IInstrSession* session, SessionBase& base) {
    Entry entry;
    // nextOrder only grows, even across Clear, so a later Add sorts after every session already
    // filed.
    entry.slot = Slot{nextOrder++, base.Serial(), session, &base};
    auto [position, added] = entries.emplace(base.Serial(), std::move(entry));
    // A serial already filed stays where it is; the order number just taken is simply skipped.
    if (!added) return;
    try {
        File(position->second);
    } catch (...) {
        Unfile(position->second);
        entries.erase(position);
        throw;
    }
}

void SessionIndex::File(Entry& entry) {
    StringVector names;
    entry.listed = entry.slot.base->ListNames(names);
    entry.keys.clear();
    if (!entry.listed) {
        InsertInOrder(unlisted, entry.slot);
        return;
    }
    for (const auto& name : names) {
        std::string key = Key(name.View());
        // Names that lower to the same key are filed once, so a bucket never holds one session
        // twice.
        if (std::find(entry.keys.begin(), entry.keys.end(), key) != entry.keys.end()) continue;
        entry.keys.push_back(key);
        InsertInOrder(byName[key], entry.slot);
    }
}

// Also undoes a File that stopped part way: every key it may have filed is in entry.keys.
void SessionIndex::Unfile(const Entry& entry) {
    EraseSession(unlisted, entry.slot.serial);
    for (const auto& key : entry.keys) {
        auto found = byName.find(key);
        if (found == byName.end()) continue;
        EraseSession(found->second, entry.slot.serial);
        // Empty buckets are dropped, so byName holds only keys that some session still answers to.
        if (found->second.empty()) byName.erase(found);
    }
}

void SessionIndex::Remove(std::uint64_t serial) {
    auto found = entries.find(serial);
    if (found == entries.end()) return;
    Unfile(found->second);
    entries.erase(found);
}

void SessionIndex::Refile(SessionBase& base) {
    auto found = entries.find(base.Serial());
    if (found == entries.end()) return;
    Unfile(found->second);
    // The slot keeps its order number, so a session with new names stays at its table position.
    File(found->second);
}

void SessionIndex::Clear() {
    byName.clear();
    unlisted.clear();
    entries.clear();
}

void SessionIndex::InsertInOrder(std::vector<Slot>& slots, const Slot& slot) {
    // upper_bound keeps each vector ascending by order; e.g. orders 2, 5, 8 with 6 inserted give
    // 2, 5, 6, 8.
    auto position = std::upper_bound(slots.begin(), slots.end(), slot.order,
                                     [](std::uint64_t order, const Slot& other) { return order < other.order; });
    slots.insert(position, slot);
}

void SessionIndex::EraseSession(std::vector<Slot>& slots, std::uint64_t serial) {
    slots.erase(std::remove_if(slots.begin(), slots.end(), [&](const Slot& slot) { return slot.serial == serial; }),
                slots.end());
}

}  // namespace sm
