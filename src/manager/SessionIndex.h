// Finds a live session by category and name without asking every session of the table: each
// session is filed under every name it answers to. The answer is the one a scan of the table in
// order would give: the first session, in table order, whose category fits and whose HasName
// accepts the name. Sessions that cannot list their names are scanned as before. Kept under the
// manager lock, by the session's serial number (an address can come back with a new session).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "com/Interfaces.h"
#include "sessions/SessionBase.h"

namespace sm {

class SessionIndex {
public:
    struct Found {
        IInstrSession* session = nullptr;
        SessionBase* base = nullptr;
    };

    // The session was appended to the end of the table.
    void Add(IInstrSession* session, SessionBase& base);
    // The session left the table.
    void Remove(std::uint64_t serial);
    // The session's names changed.
    void Refile(SessionBase& base);
    // The session a table scan would find, or an empty Found.
    Found Find(std::string_view category, std::string_view name) const;

    // Files the table's sessions again, in table order. A failure leaves the index empty and
    // marked unusable, so the caller scans the table instead of trusting a half-built index.
    template <class Table>
    void Rebuild(const Table& table) noexcept {
        Clear();
        try {
            for (const auto& entry : table) Add(entry.session, *entry.base);
            usable = true;
        } catch (...) {
            Clear();
            usable = false;
        }
    }
    bool Usable() const { return usable; }
    std::size_t Size() const { return entries.size(); }

private:
    struct Slot {
        std::uint64_t order;  // table order: later sessions have larger numbers
        std::uint64_t serial;
        IInstrSession* session;
        SessionBase* base;
    };
    struct Entry {
        Slot slot;
        bool listed = false;
        std::vector<std::string> keys;
    };

    void File(Entry& entry);
    void Unfile(const Entry& entry);
    void Clear();
    static void InsertInOrder(std::vector<Slot>& slots, const Slot& slot);
    static void EraseSession(std::vector<Slot>& slots, std::uint64_t serial);

    // Looked up by views, so that a lookup lowers its name into a buffer of its own.
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };

    std::unordered_map<std::string, std::vector<Slot>, KeyHash, std::equal_to<>> byName;  // lower-case name -> sessions, in order
    std::vector<Slot> unlisted;                                  // sessions scanned on every lookup
    std::unordered_map<std::uint64_t, Entry> entries;            // by serial
    std::uint64_t nextOrder = 0;
    bool usable = true;
};

}  // namespace sm
