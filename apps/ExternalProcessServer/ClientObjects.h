// What each client process holds in the server. Everything the server hands a client (its server
// object, its forwarding manager and the sessions and objects reached through it) is one object of
// that client's own, registered here without a reference. When the client process ends, the server
// unwinds the session locks it took, then disconnects its objects: their stubs give back the
// references the client can no longer give back, and only what live clients hold stays.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "com/Implements.h"
#include "com/UniqueHandles.h"

namespace sm {

class ClientOwnedBase;

struct ClientRecord {
    DWORD processId = 0;
    UniqueKernelHandle process;
    std::mutex lock;  // guards the fields below; nothing calls out while it is held
    std::condition_variable lockWaitsDone;
    int lockWaits = 0;                        // forwarded LockSession calls still running
    std::vector<ClientOwnedBase*> objects;    // no references: each leaves at its final release

    bool Ended() const { return ::WaitForSingleObject(process.Get(), 0) == WAIT_OBJECT_0; }
};

// The part of a client's object that the registry sees.
class ClientOwnedBase {
public:
    virtual ~ClientOwnedBase() = default;
    virtual IUnknown* OwnIdentity() = 0;
    // The identity of the object this one stands for (null for the server object).
    IUnknown* HeldIdentity() const { return held.Get(); }
    // Gives back the session locks the client took through this object.
    virtual void UnwindLocks() {}

protected:
    ComPtr<IUnknown> held;
};

class ClientRegistry {
public:
    static ClientRegistry& Instance();

    // The record of the process whose call is current; null when the caller cannot be told.
    std::shared_ptr<ClientRecord> CallingClient();
    // For each client process that has ended: waits for its lock waits to give up, unwinds its
    // locks and disconnects its objects.
    void ReleaseEndedClients();

private:
    std::mutex lock;  // guards records
    std::vector<std::shared_ptr<ClientRecord>> records;
};

// The base of a client's own object. Reaching zero and leaving the record's list happen under the
// record's lock, so the registry never revives an object that is being destroyed.
template <class Derived, class Interface>
class ClientOwned : public Implements<Derived, Interface>, public ClientOwnedBase {
public:
    IUnknown* OwnIdentity() override { return this->Identity(); }

    // The client's object for held (an object of this process), made at the first request.
    static ComPtr<Derived> For(const std::shared_ptr<ClientRecord>& owner, IUnknown* object) {
        ComPtr<IUnknown> identity;
        object->QueryInterface(IID_IUnknown, identity.PutVoid());
        ComPtr<Derived> found;
        std::unique_lock guard(owner->lock);
        for (ClientOwnedBase* existing : owner->objects)
            if (existing->HeldIdentity() == identity.Get())
                if (auto* same = dynamic_cast<Derived*>(existing)) return ComPtr<Derived>(same);
        found = ComPtr<Derived>::Attach(new Derived());
        found->target = identity.As<Interface>();
        found->held = std::move(identity);
        found->client = owner;
        owner->objects.push_back(found.Get());
        return found;
    }

protected:
    // For an object that COM creates (not through For): joins the calling client, if any.
    void JoinCallingClient() {
        client = ClientRegistry::Instance().CallingClient();
        if (!client) return;
        std::lock_guard guard(client->lock);
        client->objects.push_back(this);
    }

    ULONG InternalRelease() override {
        if (!client) return Implements<Derived, Interface>::InternalRelease();
        std::unique_lock guard(client->lock);
        ULONG left = --this->references;
        if (left == 0) std::erase(client->objects, static_cast<ClientOwnedBase*>(this));
        guard.unlock();
        if (left == 0) delete this;
        return left;
    }

    std::shared_ptr<ClientRecord> client;
    ComPtr<Interface> target;  // the held object's interface that this one forwards to
};

}  // namespace sm
