// Client processes (ExternalClient.exe) sharing sessions through the external-process server,
// coordinated with named events; every test ends by waiting for the server to leave.
#include <windows.h>

#include <tlhelp32.h>

#include <fstream>
#include <string>
#include <vector>

#include "ServerLifetime.h"
#include "com/ComTestSupport.h"

namespace {

using sm::UniqueKernelHandle;

std::string WindowsPath(std::string path) {  // Wine maps the Unix root to drive Z:
    for (char& c : path) c = c == '/' ? '\\' : c;
    return "\"Z:" + path + "\" ";
}

// Opens events for the whole test, so that a signal set while no one else holds one is not lost.
std::vector<UniqueKernelHandle> Events(std::vector<std::string> names) {
    std::vector<UniqueKernelHandle> events;
    for (auto& name : names) events.emplace_back(::CreateEventA(nullptr, TRUE, FALSE, ("Local\\SmExternalTest." + name).c_str()));
    return events;
}

// A program whose output goes to OUTPUT_DIR/<name>.out.
class Process {
public:
    Process(const std::string& name, std::string command) : output(std::string(OUTPUT_DIR) + "/" + name + ".out") {
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        UniqueKernelHandle file(::CreateFileA(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                              CREATE_ALWAYS, 0, nullptr));
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = startup.hStdError = file.Get();
        PROCESS_INFORMATION started = {};
        EXPECT_TRUE(::CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started));
        process.Reset(started.hProcess);
        thread.Reset(started.hThread);
    }
    // The exit code; -1 when the process is still running after two minutes.
    long Finish() {
        DWORD code = static_cast<DWORD>(-1);
        if (::WaitForSingleObject(process.Get(), 120000) == WAIT_OBJECT_0) ::GetExitCodeProcess(process.Get(), &code);
        return static_cast<long>(code);
    }
    std::string Line(const std::string& prefix, int occurrence = 1) const {
        std::ifstream in(output);
        for (std::string line; std::getline(in, line);)
            if (line.rfind(prefix, 0) == 0 && --occurrence == 0) return line.substr(0, line.find_last_not_of('\r') + 1);
        return {};
    }
    void Kill() { ::TerminateProcess(process.Get(), 9); }
    DWORD ServerId(int occurrence = 1) const { return std::stoul(Line("server pid=", occurrence).substr(11)); }
    // True when the server this client named has gone (or was gone) within 30 s.
    bool ServerEnds() const {
        UniqueKernelHandle server(::OpenProcess(SYNCHRONIZE, FALSE, ServerId()));
        return !server || ::WaitForSingleObject(server.Get(), 30000) == WAIT_OBJECT_0;
    }

private:
    std::string output;
    UniqueKernelHandle process, thread;
};

Process Client(const std::string& name, const std::string& steps) { return Process(name, WindowsPath(CLIENT_EXE) + steps); }

// Two processes share an item, the lock and one server.
TEST(SharedSession, ProcessesShareDataLockAndOneServer) {
    auto events = Events({"Held", "Waiting", "Done"});
    // The second asks for the server at the moment the first starts it: still one server.
    // The holder asks for the count once the waiter has called: earlier it may not have been noted yet.
    Process holder = Client("holder", "get=*CUSTOM::Station attach=Counter:42 lock=unique:10 signal=Held "
                                      "wait=Waiting server unlock sessions=* wait=Done");
    Process waiter = Client("waiter", "server wait=Held get=*CUSTOM::Station read=Counter lock=unique:0.5 "
                                      "signal=Waiting lock=unique:60 signal=Done");
    EXPECT_EQ(holder.Finish(), 0);
    EXPECT_EQ(waiter.Finish(), 0);
    EXPECT_EQ(waiter.Line("get"), "get *CUSTOM::Station hr=0x00000000 name=*Station external=-1");
    EXPECT_EQ(waiter.Line("read"), "read hr=0x00000000 value=42");
    EXPECT_EQ(holder.Line("sessions"), "sessions * hr=0x00000000 count=1");
    EXPECT_EQ(waiter.Line("lock", 1), "lock 0.5 hr=0xffffbc06");  // held by the other process
    EXPECT_EQ(waiter.Line("lock", 2), "lock 60 hr=0x00000000");   // after its unlock
    EXPECT_EQ(holder.ServerId(), waiter.ServerId());
    EXPECT_EQ(holder.Line("server").substr(holder.Line("server").find(" clients")), " clients=2");
    EXPECT_TRUE(holder.ServerEnds()) << "the server outlived its last client";
}

TEST(Forwarding, PrefixesBroadcastsAndRefusedClasses) {
    Process client = Client("routing", "get=*CUSTOM::Routed get=32*RQ::Route1 describe=Route1 alerts=1 alerts=0 foreign server");
    EXPECT_EQ(client.Finish(), 0);
    // Wine ignores the 32-bit activation flag: "32*RQ" reaches the same server.
    EXPECT_EQ(client.Line("get 32*"), "get 32*RQ::Route1 hr=0x00000000 name=*Route1 external=-1");
    // "*" and "32*RQ" reach one process here: its state is told once.
    EXPECT_EQ(client.Line("describe"), "describe hr=0x00000000 local=1 externalAfterLocal=1 names=1 externals=1");
    EXPECT_EQ(client.Line("alerts", 1), "alerts hr=0x00000000 external=-1");
    EXPECT_EQ(client.Line("alerts", 2), "alerts hr=0x00000000 external=0");
    // The server refuses a class that is not ours, with its text.
    EXPECT_EQ(client.Line("foreign dispatch"), "foreign dispatch hr=0x80020009 scode=0x80040111 desc=The external process "
              "server creates only SessionMgr classes; '{00020424-0000-0000-C000-000000000046}' is not one of them.");
    EXPECT_TRUE(client.ServerEnds());
}

TEST(ServerStart, FailureReportsAndTheNextCallRetries) {
    auto events = Events({"Failed", "Registered"});
    // Fault caught: an unknown switch started a server that no client would reach.
    EXPECT_EQ(Process("help", WindowsPath(SERVER_EXE) + "--help").Finish(), 2);
    EXPECT_EQ(Process("unregister", WindowsPath(SERVER_EXE) + "/UnregServer").Finish(), 0);
    Process client = Client("retry", "get=*CUSTOM::Retry signal=Failed wait=Registered get=*CUSTOM::Retry server");
    EXPECT_EQ(::WaitForSingleObject(events[0].Get(), 120000), WAIT_OBJECT_0);
    EXPECT_EQ(Process("register", WindowsPath(SERVER_EXE) + "/RegServer").Finish(), 0);
    ::SetEvent(events[1].Get());
    EXPECT_EQ(client.Finish(), 0);
    EXPECT_EQ(client.Line("get"), "get *CUSTOM::Retry hr=0x80004003 desc=An error occurred creating the session manager "
                                  "in the external process.\\nRestart Verentis to recover.\\n");
    EXPECT_EQ(client.Line("get", 2), "get *CUSTOM::Retry hr=0x00000000 name=*Retry external=-1");
    EXPECT_TRUE(client.ServerEnds());
}

// Fault caught: a dead client's session, data and lock lived on while any other client ran.
TEST(VanishedClient, ItsLockAndSessionGoWhileOthersRun) {
    auto events = Events({"Bystanding", "Done"});
    Process bystander = Client("bystander", "get=*CUSTOM::Other signal=Bystanding wait=Done");
    Process crashed = Client("crashed", "wait=Bystanding get=*CUSTOM::Left attach=Counter:42 lock=Crashed:60 crash");
    EXPECT_EQ(crashed.Finish(), 9);
    // clients=2: the bystander and this one, once the server has let go of the dead one.
    Process next = Client("next", "clients=2 get=*CUSTOM::Left read=Counter lock=unique:5 server");
    EXPECT_EQ(next.Finish(), 0);
    ::SetEvent(events[1].Get());
    EXPECT_EQ(bystander.Finish(), 0);
    EXPECT_EQ(next.Line("clients"), "clients 2");
    EXPECT_EQ(next.Line("read"), "read hr=0xffffbc68 value=0");
    EXPECT_EQ(next.Line("lock"), "lock 5 hr=0x00000000");
    EXPECT_TRUE(next.ServerEnds());
}

// Fault caught: a waiter killed inside a forwarded LockSession took the lock when it came free,
// under the dead process's key.
TEST(VanishedClient, AKilledWaiterNeverTakesTheLock) {
    auto events = Events({"Held", "Waiting", "Dead"});
    Process holder = Client("lockholder", "get=*CUSTOM::Contended lock=unique:10 signal=Held wait=Dead clients=1 unlock state server");
    Process waiter = Client("killedwaiter", "wait=Held get=*CUSTOM::Contended signal=Waiting lock=Waiter:-1");
    ASSERT_EQ(::WaitForSingleObject(events[1].Get(), 120000), WAIT_OBJECT_0);
    waiter.Kill();
    EXPECT_EQ(waiter.Finish(), 9);
    ::SetEvent(events[2].Get());
    EXPECT_EQ(holder.Finish(), 0);
    EXPECT_EQ(holder.Line("unlock"), "unlock hr=0x00000000");
    EXPECT_EQ(holder.Line("state"), "state hr=0x00000000 owner= level=0");
    EXPECT_TRUE(holder.ServerEnds());
}

// Fault caught: a client that activated while the previous server was leaving failed ("An error
// occurred creating the session manager ...") or hung, instead of reaching the next server.
TEST(ServerLifetime, BackToBackClientsAllGetTheirSession) {
    for (int run = 0; run < 30; ++run) {
        Process client = Client("burst" + std::to_string(run), "get=*CUSTOM::Burst");  // one file per run
        EXPECT_EQ(client.Finish(), 0) << "run " << run;
        EXPECT_EQ(client.Line("get"), "get *CUSTOM::Burst hr=0x00000000 name=*Burst external=-1") << "run " << run;
    }
}

// Fault caught: after the server died, a client kept the dead server and failed every "*" request
// and its own state text.
TEST(ServerLifetime, AClientOutlivesACrashedServer) {
    auto events = Events({"Connected", "Crashed"});
    Process client = Client("outliving", "get=*CUSTOM::Before server signal=Connected wait=Crashed describe=Before "
                                         "get=*CUSTOM::After server");
    ASSERT_EQ(::WaitForSingleObject(events[0].Get(), 120000), WAIT_OBJECT_0);
    {
        // A fault inside the server: a thread of its own that starts at address 0.
        UniqueKernelHandle server(::OpenProcess(PROCESS_ALL_ACCESS, FALSE, client.ServerId()));
        ASSERT_TRUE(server);
        UniqueKernelHandle thread(::CreateRemoteThread(server.Get(), nullptr, 0, nullptr, nullptr, 0, nullptr));
        ASSERT_TRUE(thread);
        EXPECT_EQ(::WaitForSingleObject(server.Get(), 30000), WAIT_OBJECT_0);
    }
    ::SetEvent(events[1].Get());
    EXPECT_EQ(client.Finish(), 0);
    EXPECT_EQ(client.Line("describe"), "describe hr=0x00000000 local=1 externalAfterLocal=1 names=0 externals=1");
    EXPECT_EQ(client.Line("get", 2), "get *CUSTOM::After hr=0x00000000 name=*After external=-1");
    EXPECT_NE(client.ServerId(1), client.ServerId(2));
    EXPECT_TRUE(client.ServerEnds());
}

void SuspendThreadsOf(DWORD processId, bool suspend) {
    UniqueKernelHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Thread32First(snapshot.Get(), &entry); more; more = ::Thread32Next(snapshot.Get(), &entry)) {
        if (entry.th32OwnerProcessID != processId) continue;
        UniqueKernelHandle thread(::OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID));
        if (thread) suspend ? ::SuspendThread(thread.Get()) : ::ResumeThread(thread.Get());
    }
}

// Fault caught: a forwarded call held the manager lock while it waited for the external process,
// so a hung server blocked every call of the client process.
TEST(ManagerLock, LocalCallsGoOnWhileAForwardedCallWaits) {
    auto events = Events({"Connected", "Frozen", "LocalDone"});
    // No external session is held: its release would be a call to the frozen server too.
    // Twenty lookups: the forwarding thread takes the lock between them if ever it holds it.
    std::string lookups;
    for (int lookup = 0; lookup < 20; ++lookup) lookups += " get=CUSTOM::Local";
    Process client = Client("frozen", "sessions=* server signal=Connected wait=Frozen async=sessions=* wait=Async" +
                                          lookups + " signal=LocalDone");
    ASSERT_EQ(::WaitForSingleObject(events[0].Get(), 120000), WAIT_OBJECT_0);
    DWORD server = client.ServerId();
    SuspendThreadsOf(server, true);
    ::SetEvent(events[1].Get());
    // With the lock held across the forwarded call this never comes while the server is frozen.
    EXPECT_EQ(::WaitForSingleObject(events[2].Get(), 60000), WAIT_OBJECT_0);
    SuspendThreadsOf(server, false);
    EXPECT_EQ(client.Finish(), 0);
    EXPECT_EQ(client.Line("get C"), "get CUSTOM::Local hr=0x00000000 name=Local external=0");
    EXPECT_EQ(client.Line("sessions", 2), "sessions * hr=0x00000000 count=0");
    EXPECT_TRUE(client.ServerEnds());
}

}  // namespace

// Fault caught: the server decided to leave and revoked its class object without a second look,
// failing the activation of a client that came in between.
TEST(LeavingServer, AClientNotedBetweenTheLooksKeepsTheServer) {
    sm::ServerLifetime stays;
    EXPECT_FALSE(stays.ShouldExit(1));
    ASSERT_TRUE(stays.ShouldExit(0));
    stays.StopAdmitting();
    EXPECT_FALSE(stays.Admit());
    stays.NoteClient(::GetCurrentProcessId());
    EXPECT_FALSE(stays.ConfirmExit(0));
    EXPECT_TRUE(stays.Admit());

    sm::ServerLifetime leaves;
    EXPECT_FALSE(leaves.ShouldExit(1));
    ASSERT_TRUE(leaves.ShouldExit(0));
    leaves.StopAdmitting();
    EXPECT_TRUE(leaves.ConfirmExit(0));
}
