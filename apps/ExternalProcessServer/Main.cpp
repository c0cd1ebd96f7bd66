// The shared external-process server: a local COM server that hosts the SessionMgr DLL for
// several client processes. Started by COM with -Embedding; /RegServer and /UnregServer
// register and unregister it.
#include <windows.h>
#include <ole2.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "ClientObjects.h"
#include "ServerClassObject.h"
#include "ServerLifetime.h"
#include "ServerRegistration.h"
#include "com/ModuleLock.h"
#include "com/UniqueHandles.h"
#include "manager/ExternalProcessServer.h"

namespace sm {
namespace {

// One server per machine session. Two clients that activate at once may make COM start two
// servers: the second finds the first serving (the ready event set), lingers so that its
// client's next request for the class object (COM asks about once a second) is answered by the
// first, and leaves. A server that is leaving resets the event first; a newcomer then waits for
// it to end and serves in its place.
constexpr const wchar_t* instanceMutexName = L"Local\\SessionMgr.ExternalProcessServer";
constexpr const wchar_t* readyEventName = L"Local\\SessionMgr.ExternalProcessServer.Ready";
constexpr DWORD leavingWaitMilliseconds = 60000;
constexpr DWORD duplicateLingerMilliseconds = 2500;
constexpr DWORD lifetimePollMilliseconds = 200;

std::atomic<DWORD> registration{0};

// A server that dies with its class object registered leaves a registration behind that no
// client can use; under Wine it stays until the wineserver restarts.
void RevokeRegistration() {
    if (DWORD cookie = registration.exchange(0)) ::CoRevokeClassObject(cookie);
}

LONG WINAPI RevokeOnCrash(EXCEPTION_POINTERS*) {
    ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);  // the crashing thread may never have used COM
    RevokeRegistration();
    return EXCEPTION_EXECUTE_HANDLER;
}

BOOL WINAPI RevokeOnConsoleEvent(DWORD) {
    ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    RevokeRegistration();
    return FALSE;  // the default handler ends the process
}

bool WaitToServe(HANDLE instance, HANDLE ready) {
    HANDLE objects[] = {instance, ready};
    DWORD waited = ::WaitForMultipleObjects(2, objects, FALSE, leavingWaitMilliseconds);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED_0) return true;
    if (waited == WAIT_OBJECT_0 + 1) ::Sleep(duplicateLingerMilliseconds);
    return false;
}

void ServeUntilIdle(HANDLE ready) {
    ServerLifetime& lifetime = ServerLifetime::Instance();
    for (;;) {
        ::Sleep(lifetimePollMilliseconds);
        ClientRegistry::Instance().ReleaseEndedClients();
        if (!lifetime.ShouldExit(GetModuleLockCount())) continue;
        lifetime.StopAdmitting();
        ::ResetEvent(ready);
        if (lifetime.ConfirmExit(GetModuleLockCount())) return;
        ::SetEvent(ready);
    }
}

int Serve() {
    UniqueKernelHandle instance(::CreateMutexW(nullptr, FALSE, instanceMutexName));
    if (!instance) return 2;
    UniqueKernelHandle ready(::CreateEventW(nullptr, TRUE, FALSE, readyEventName));
    if (!ready) return 2;
    if (!WaitToServe(instance.Get(), ready.Get())) return 0;

    int exitCode = 0;
    if (FAILED(::CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        exitCode = 3;
    } else {
        ::SetUnhandledExceptionFilter(RevokeOnCrash);
        ::SetConsoleCtrlHandler(RevokeOnConsoleEvent, TRUE);
        {
            ComPtr<IClassFactory> factory = ComPtr<IClassFactory>::Attach(new ServerClassObject());
            DWORD cookie = 0;
            if (FAILED(::CoRegisterClassObject(CLSID_ExternalProcessServer, factory.Get(), CLSCTX_LOCAL_SERVER,
                                               REGCLS_MULTIPLEUSE, &cookie))) {
                exitCode = 4;
            } else {
                registration = cookie;
                ::SetEvent(ready.Get());
                ServeUntilIdle(ready.Get());
                RevokeRegistration();
            }
        }
        // Disconnects what ended clients left behind, which releases their objects here.
        ::CoUninitialize();
    }
    ::ReleaseMutex(instance.Get());
    return exitCode;
}

int Register(bool add) {
    if (FAILED(::CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 3;
    HRESULT result = add ? RegisterExternalProcessServer() : UnregisterExternalProcessServer();
    ::CoUninitialize();
    if (FAILED(result)) {
        std::fprintf(stderr, "%s failed: 0x%08lx\n", add ? "/RegServer" : "/UnregServer",
                     static_cast<unsigned long>(result));
        return 1;
    }
    return 0;
}

// The switch named by argument ("/RegServer", "-Embedding", "--help"), without its leading marks.
const char* SwitchName(const char* argument) {
    while (*argument == '/' || *argument == '-') ++argument;
    return argument;
}

}  // namespace
}  // namespace sm

int main(int argc, char** argv) {
    // COM starts the server with -Embedding (or nothing); anything else is a mistake, not a
    // request to start a server that no client would reach.
    bool add = false, remove = false;
    for (int index = 1; index < argc; ++index) {
        const char* name = sm::SwitchName(argv[index]);
        bool known = name != argv[index] && (::_stricmp(name, "RegServer") == 0 || ::_stricmp(name, "UnregServer") == 0 ||
                                             ::_stricmp(name, "Embedding") == 0);
        if (!known) {
            std::fprintf(stderr, "usage: ExternalProcessServer [/RegServer | /UnregServer | -Embedding]\n");
            return 2;
        }
        add = add || ::_stricmp(name, "RegServer") == 0;
        remove = remove || ::_stricmp(name, "UnregServer") == 0;
    }
    if (add) return sm::Register(true);
    if (remove) return sm::Register(false);
    return sm::Serve();
}
