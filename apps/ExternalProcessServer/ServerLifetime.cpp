#include "ServerLifetime.h"

#include <rpc.h>
#include <rpcdcep.h>

namespace sm {

DWORD CallingProcessId() {
    // The local RPC transport knows the caller's process; COM dispatches calls to this
    // multithreaded server on the transport's own thread, where the call handle is current.
    unsigned long processId = 0;
    if (::I_RpcBindingInqLocalClientPID(nullptr, &processId) != RPC_S_OK) return 0;
    return processId == ::GetCurrentProcessId() ? 0 : processId;
}

ServerLifetime& ServerLifetime::Instance() {
    static ServerLifetime instance;
    return instance;
}

void ServerLifetime::NoteCallingProcess() {
    if (DWORD processId = CallingProcessId()) NoteClient(processId);
}

void ServerLifetime::NoteClient(DWORD processId) {
    std::lock_guard guard(lock);
    for (const Client& client : clients)
        if (client.processId == processId) return;
    // The handle pins the process object, so a reused process ID cannot pass for a served client.
    UniqueKernelHandle process(::OpenProcess(SYNCHRONIZE, FALSE, processId));
    if (!process) return;
    clients.push_back({processId, std::move(process)});
    servedAny = true;
    ++arrivals;
}

std::vector<DWORD> ServerLifetime::RunningClients() {
    // Ended clients leave the list only in ShouldExit, after the server released what they held.
    std::lock_guard guard(lock);
    std::vector<DWORD> running;
    for (const Client& client : clients) running.push_back(client.processId);
    return running;
}

bool ServerLifetime::ExitRuleHolds(long lockCount) {
    std::erase_if(clients, [](const Client& client) {
        return ::WaitForSingleObject(client.process.Get(), 0) == WAIT_OBJECT_0;
    });
    // An activation admitted but not yet made into an object is a client on its way.
    if (admitting > 0) return false;
    if (lockCount > 0) everLocked = true;
    // References held by ended processes can never be used again.
    if (servedAny && clients.empty()) return true;
    if (everLocked && lockCount <= 0) return true;
    return !everLocked && !servedAny && ::GetTickCount64() - startTick > firstClientGraceMilliseconds;
}

bool ServerLifetime::ShouldExit(long lockCount) {
    std::lock_guard guard(lock);
    arrivalsAtDecision = arrivals;
    return ExitRuleHolds(lockCount);
}

void ServerLifetime::StopAdmitting() {
    std::lock_guard guard(lock);
    stopping = true;
}

bool ServerLifetime::Admit() {
    std::lock_guard guard(lock);
    if (stopping) return false;
    ++arrivals;
    ++admitting;
    return true;
}

void ServerLifetime::AdmissionDone() {
    std::lock_guard guard(lock);
    --admitting;
}

bool ServerLifetime::ConfirmExit(long lockCount) {
    std::lock_guard guard(lock);
    if (arrivals == arrivalsAtDecision && ExitRuleHolds(lockCount)) return true;
    stopping = false;
    return false;
}

}  // namespace sm
