// Stand-in for the IVI configuration library "iviconfig.dll": the IVI configuration store is the IVI
// area of the simulated setup file (docs/simulated-setup.md, "### IVI"). The store is read when it
// is opened and when it is reloaded; ConfigurationChanged reports a change when the file's
// ChangeCount differs from the one read last.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "RemoveExports.h"
#include "SimSetup.h"

namespace {

using Status = std::int32_t;
// Every export answers with one of these two statuses.
constexpr Status success = 0;
constexpr Status failure = -1;

// One per "IVI DriverSession" object of the setup; classes comes from the "Classes" list when that
// key is present, otherwise from "Class".
struct DriverSession {
    std::string name, prefix, module, driverClass;
    std::vector<std::string> classes;
};

// A snapshot of the IVI area taken by ReadStore; instruments and instrumentDrivers run in
// parallel, index for index.
struct Store {
    // Kept apart from instruments.size() so the setup can make the count disagree with the list.
    long instrumentCount = 0;  // what IviIni_GetNumberOfVIs answers
    std::vector<std::string> instruments;
    std::vector<std::string> instrumentDrivers;
    std::vector<DriverSession> drivers;
    std::vector<std::pair<std::string, std::string>> logicalNames;
    std::string changeCount;
};

// Guards store; every export that reads or rereads the store holds it for the whole call.
std::mutex storeLock;
Store store;

// The new snapshot is built apart and moved into store in one assignment at the end, replacing the
// old one whole.
void ReadStore() {
    sim::Setup setup = sim::Setup::Current();
    Store fresh;
    // The change count is kept as text and compared as text by IviIni_ConfigurationChanged, with
    // "0" when the key is absent.
    fresh.changeCount = setup.Get("IVI", "", "ChangeCount", "0");
    for (const std::string& instrument : setup.Objects("IVI Instrument")) {
        fresh.instruments.push_back(instrument);
        fresh.instrumentDrivers.push_back(setup.Get("IVI Instrument", instrument, "DriverSession"));
    }
    for (const std::string& name : setup.Objects("IVI DriverSession")) {
        DriverSession driver{name, setup.Get("IVI DriverSession", name, "Prefix"),
                             setup.Get("IVI DriverSession", name, "Module"),
                             setup.Get("IVI DriverSession", name, "Class"), {}};
        // A "Class" given empty is a driver session the store lists with one class it does not name.
        if (setup.Has("IVI DriverSession", name, "Classes"))
            driver.classes = sim::SplitList(setup.Get("IVI DriverSession", name, "Classes"));
        else if (setup.Has("IVI DriverSession", name, "Class"))
            driver.classes.push_back(driver.driverClass);
        fresh.drivers.push_back(driver);
    }
    // NumberOfVIs defaults to the number of listed instruments; with three listed and NumberOfVIs
    // 5, the count answers 5 while IviIni_GetNthVI(4) fails.
    fresh.instrumentCount = setup.GetLong("IVI", "", "NumberOfVIs", static_cast<long>(fresh.instruments.size()));
    // Without a LogicalNames section the store simply has no logical names.
    if (const sim::Section* names = setup.Find("IVI", "LogicalNames"))
        for (const auto& [logicalName, instrument] : names->entries) fresh.logicalNames.emplace_back(logicalName, instrument);
    store = std::move(fresh);
}

// Matches names without regard to case and returns the first match; a null name finds nothing.
const DriverSession* FindDriver(const char* name) {
    for (const DriverSession& driver : store.drivers)
        if (name && sim::EqualNoCase(driver.name, name)) return &driver;
    return nullptr;
}

// Copies at most size - 1 characters and always ends with a terminator, so "ABCDEF" into a buffer
// of 4 gives "ABC" and still reports success; a null buffer or a size of 0 or less fails.
Status Copy(const std::string& text, char* buffer, std::int32_t size) {
    if (!buffer || size <= 0) return failure;
    std::size_t length = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size) - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return success;
}

}  // namespace

extern "C" {

// The file name is ignored. When OpenFails is set to a non-zero value, the open fails with
// ERROR_FILE_NOT_FOUND as the last error and the store is not read; otherwise the handle is the
// store's address, which the other exports never look at.
__declspec(dllexport) Status IviIni_OpenIniFile(const char*, void** handle) {
    sim::Count("IviIni_OpenIniFile");
    std::lock_guard guard(storeLock);
    if (sim::Setup::Current().GetLong("IVI", "", "OpenFails") != 0) {
        ::SetLastError(ERROR_FILE_NOT_FOUND);
        return failure;
    }
    ReadStore();
    *handle = &store;
    return success;
}

// Closing only counts the call; the store keeps its contents.
__declspec(dllexport) Status IviIni_CloseIniFile(void*, std::int32_t) {
    sim::Count("IviIni_CloseIniFile");
    return success;
}

// Only compares the file's current ChangeCount with the one read last; it does not reread, so it
// goes on answering 1 until the configuration is reloaded or opened again.
__declspec(dllexport) Status IviIni_ConfigurationChanged(void*, unsigned char* changed) {
    sim::Count("IviIni_ConfigurationChanged");
    std::lock_guard guard(storeLock);
    *changed = sim::Setup::Current().Get("IVI", "", "ChangeCount", "0") != store.changeCount ? 1 : 0;
    return success;
}

// Rereads the store whether or not the change count moved.
__declspec(dllexport) Status IviIni_ReloadConfiguration(void*) {
    sim::Count("IviIni_ReloadConfiguration");
    std::lock_guard guard(storeLock);
    ReadStore();
    return success;
}

__declspec(dllexport) Status IviIni_GetNumberOfVIs(void*, std::int32_t* count) {
    sim::Count("IviIni_GetNumberOfVIs");
    std::lock_guard guard(storeLock);
    *count = static_cast<std::int32_t>(store.instrumentCount);
    return success;
}

// The name stays valid until the store is read again; callers copy it at once.
__declspec(dllexport) Status IviIni_GetNthVI(void*, std::int32_t index, const char** name) {
    // Indexes start at 1: 1 names the first instrument, and 0 or any index past the end fails.
    std::lock_guard guard(storeLock);
    if (index < 1 || static_cast<std::size_t>(index) > store.instruments.size()) return failure;
    *name = store.instruments[static_cast<std::size_t>(index) - 1].c_str();
    return success;
}

__declspec(dllexport) Status IviIni_GetVIDriver(void*, const char* instrument, char* buffer, std::int32_t size) {
    std::lock_guard guard(storeLock);
    // The instrument is matched without regard to case; its driver session is found at the same
    // index of the parallel list.
    for (std::size_t index = 0; index < store.instruments.size(); ++index)
        if (instrument && sim::EqualNoCase(store.instruments[index], instrument))
            return Copy(store.instrumentDrivers[index], buffer, size);
    return failure;
}

__declspec(dllexport) Status IviIni_GetDriverPrefix(void*, const char* driver, char* buffer, std::int32_t size) {
    std::lock_guard guard(storeLock);
    const DriverSession* found = FindDriver(driver);
    return found ? Copy(found->prefix, buffer, size) : failure;
}

__declspec(dllexport) Status IviIni_GetDriverModule(void*, const char* driver, char* buffer, std::int32_t size) {
    std::lock_guard guard(storeLock);
    const DriverSession* found = FindDriver(driver);
    return found ? Copy(found->module, buffer, size) : failure;
}

__declspec(dllexport) Status IviIni_GetDriverClass(void*, const char* driver, char* buffer, std::int32_t size) {
    std::lock_guard guard(storeLock);
    const DriverSession* found = FindDriver(driver);
    return found ? Copy(found->driverClass, buffer, size) : failure;
}

__declspec(dllexport) Status IviIni_GetDriverClassCount(void*, const char* driver, std::int32_t* count) {
    std::lock_guard guard(storeLock);
    const DriverSession* found = FindDriver(driver);
    if (!found) return failure;
    *count = static_cast<std::int32_t>(found->classes.size());
    return success;
}

__declspec(dllexport) Status IviIni_GetDriverClassByIndex(void*, const char* driver, std::int32_t index, char* buffer,
                                                          std::int32_t size) {
    std::lock_guard guard(storeLock);
    const DriverSession* found = FindDriver(driver);
    // Class indexes start at 1, as the instrument indexes do.
    if (!found || index < 1 || static_cast<std::size_t>(index) > found->classes.size()) return failure;
    return Copy(found->classes[static_cast<std::size_t>(index) - 1], buffer, size);
}

__declspec(dllexport) Status IviIni_GetNumberOfLogicalNames(void*, std::int32_t* count) {
    std::lock_guard guard(storeLock);
    *count = static_cast<std::int32_t>(store.logicalNames.size());
    return success;
}

__declspec(dllexport) Status IviIni_GetNthLogicalName(void*, std::int32_t index, const char** name) {
    std::lock_guard guard(storeLock);
    // Logical names keep the order of the LogicalNames section and are numbered from 1.
    if (index < 1 || static_cast<std::size_t>(index) > store.logicalNames.size()) return failure;
    *name = store.logicalNames[static_cast<std::size_t>(index) - 1].first.c_str();
    return success;
}

__declspec(dllexport) Status IviIni_GetLogicalNameVI(void*, const char* logicalName, char* buffer, std::int32_t size) {
    std::lock_guard guard(storeLock);
    // The first entry whose name matches without regard to case answers.
    for (const auto& [name, instrument] : store.logicalNames)
        if (logicalName && sim::EqualNoCase(name, logicalName)) return Copy(instrument, buffer, size);
    return failure;
}

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    // On process attach the exports named in the IVI "Missing" value are handed to RemoveExports,
    // before any of them can be called.
    if (reason == DLL_PROCESS_ATTACH)
        sim::RemoveExports(module, sim::SplitList(sim::Setup::Current().Get("IVI", "", "Missing")));
    return TRUE;
}

}  // extern "C"
