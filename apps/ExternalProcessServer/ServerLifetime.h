// When the external-process server may end. COM's own rule (no server object and no LockServer
// left) is not enough here: a client process that ends without releasing its references - a
// crash, or an exit without CoUninitialize - never gives them back, so the server also watches
// the processes it has served and ends once all of them have ended.
//
// Leaving takes two looks. After the first (ShouldExit) the server stops admitting activations
// (Admit refuses, the class object answers CO_E_SERVER_STOPPING); the second (ConfirmExit) keeps
// the server when anything arrived in between: a client that called for the first time, or an
// activation admitted before the refusal began.
#pragma once

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "com/UniqueHandles.h"

namespace sm {

// The process on whose behalf the current incoming call runs; 0 when the call does not come from
// another process or its caller cannot be told.
DWORD CallingProcessId();

class ServerLifetime {
public:
    // How long a server that was started but never reached waits for its first client.
    static constexpr std::uint64_t firstClientGraceMilliseconds = 30000;

    static ServerLifetime& Instance();

    // Records the process on whose behalf the current incoming call runs.
    void NoteCallingProcess();
    void NoteClient(DWORD processId);

    // The served processes not yet found ended, in the order they were first served.
    std::vector<DWORD> RunningClients();

    // The first look. lockCount: live server objects plus LockServer locks.
    bool ShouldExit(long lockCount);
    // Between the looks: from here on Admit refuses.
    void StopAdmitting();
    // An activation asks to be served; false while the server is leaving. An admitted one calls
    // AdmissionDone once its object exists (or failed).
    bool Admit();
    void AdmissionDone();
    // The second look: true when nothing arrived since StopAdmitting and the first look still
    // holds; otherwise the server admits again and stays.
    bool ConfirmExit(long lockCount);

private:
    struct Client {
        DWORD processId;
        UniqueKernelHandle process;
    };
    bool ExitRuleHolds(long lockCount);

    std::mutex lock;
    std::vector<Client> clients;
    bool servedAny = false;
    bool everLocked = false;
    bool stopping = false;
    int admitting = 0;
    // Counts first calls of clients and admitted activations, so the second look sees arrivals.
    std::uint64_t arrivals = 0;
    std::uint64_t arrivalsAtDecision = 0;
    std::uint64_t startTick = ::GetTickCount64();
};

}  // namespace sm
