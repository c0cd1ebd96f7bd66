/*
 * Keeps one record per calling client process, made or found under the registry lock, and tears
 * down the records of processes that have ended. Teardown takes ended records out of the list,
 * waits until no forwarded LockSession runs, references every registered object, unwinds their
 * locks and only then disconnects their stubs.
 */
#include "ClientObjects.h"

#include "ServerLifetime.h"

namespace sm {

ClientRegistry& ClientRegistry::Instance() {
    static ClientRegistry instance;
    return instance;
}

std::shared_ptr<ClientRecord> ClientRegistry::CallingClient() {
    DWORD processId = CallingProcessId();
    if (processId == 0) return nullptr;
    std::lock_guard guard(lock);
    for (auto& record : records)
        if (record->processId == processId && !record->Ended()) return record;
    // No live record exists for this process, so a new one is made. If the process cannot be
    // opened, nothing is stored and the result is null.
    auto record = std::make_shared<ClientRecord>();
    record->processId = processId;
    record->process.Reset(::OpenProcess(SYNCHRONIZE, FALSE, processId));
    if (!record->process) return nullptr;
    records.push_back(record);
    return record;
}

void ClientRegistry::ReleaseEndedClients() {
    std::vector<std::shared_ptr<ClientRecord>> ended;
    {
        std::lock_guard guard(lock);
        for (auto& record : records)
            if (record->Ended()) ended.push_back(record);
        // Ended is polled again here, so a record found ended by this call but not in the first
        // pass stays for the next call.
        std::erase_if(records, [](const auto& record) { return record->Ended(); });
    }
    for (auto& record : ended) {
        std::vector<ComPtr<IUnknown>> objects;
        std::vector<ClientOwnedBase*> owners;
        {
            // Each lock wait gives up within one slice once its caller has gone.
            std::unique_lock guard(record->lock);
            record->lockWaitsDone.wait(guard, [&] { return record->lockWaits == 0; });
            for (ClientOwnedBase* object : record->objects) {
                // The reference is taken under the record's lock, where InternalRelease erases and
                // deletes, so each object outlives the lock.
                objects.emplace_back(object->OwnIdentity());
                owners.push_back(object);
            }
        }
        for (ClientOwnedBase* owner : owners) owner->UnwindLocks();
        // The stubs give back the references the client held; the objects then release theirs.
        for (auto& object : objects) ::CoDisconnectObject(object.Get(), 0);
    }
}

}  // namespace sm
