// What a session needs of the manager that made it, without knowing the manager's class: the final
// release decided under the table lock, the end of the final close, and the counted reference it
// holds.
#pragma once

#include <unknwn.h>

#include <atomic>

namespace sm {

class SessionBase;

class SessionOwner {
public:
    // For a release that found the count at one: decrements references under the table lock, and
    // when that reaches zero the session leaves the table and the index in the same critical
    // section, so no lookup can hand it out again. Returns the count left. Never raises.
    virtual ULONG ReleaseUnderTable(SessionBase& session, std::atomic<ULONG>& references) = 0;
    // The final close of a session that left the table has finished; a successor may open now.
    virtual void SessionClosed(SessionBase& session) = 0;
    // The owner's identity, for the counted reference each session keeps on it.
    virtual IUnknown* OwnerIdentity() = 0;
    // The session's name or category changed. Called with no lock of the session held.
    virtual void SessionNamesChanged(SessionBase&) {}

protected:
    ~SessionOwner() = default;
};

}  // namespace sm
