/*
 * Builds a list of instrument entries from the IVI configuration store and serves names, classes
 * and a text dump from it. The store's functions are bound at run time from iviconfig.dll.
 * GetIviIniHandle opens the store once per process and advances a shared generation counter when
 * either the store or the file read by GetConfiguration has changed. GetEntries and GetClasses
 * rebuild their caches only when that counter passes the generation they last saw. ReadEntries
 * gathers logical names first, then one entry per instrument and distinct driver class;
 * ApplyFileSettings then overlays per-instrument settings from the configuration file.
 */
#include "sources/IviInfo.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <type_traits>

#include "com/LibraryBinding.h"
#include "com/ModuleLock.h"
#include "framework/MultiByte.h"
#include "framework/TEException.h"
#include "sources/ConfigurationFile.h"
#include "sources/SessionName.h"

namespace sm {

namespace {
// The opened store and its change count belong to the process, not to one source object.
void* iviIniHandle = nullptr;
// Advanced at most once per GetIviIniHandle call that sees a change, and never lowered; the caches
// compare their own generation against it.
std::int32_t configGeneration = 0;
// The file generation GetConfiguration reported on the previous call, kept so that a larger later
// value can be told apart from an unchanged file.
std::int32_t fileGenerationSeen = 0;

// The GetNamesOptions bits of the automation interface.
constexpr std::uint32_t ReturnLogicalNamesFlag = 1, ReturnVirtualInstrumentsFlag = 2, ReturnHiddenNamesFlag = 4,
                        IncludeCategoryPrefixFlag = 8;

constexpr const char* bindingFunction = "LoadFunctionPtr";
constexpr std::int32_t textSize = 1024;
// A count the library answers beyond this is no store's: the loops it drives stop here.
constexpr std::int32_t maxStoreItems = 10000;

// A negative count, as a failed or odd answer may give, becomes 0 so the 1-based loops do not run
// at all; 20000 becomes 10000.
std::int32_t Bounded(std::int32_t count) { return std::clamp(count, 0, maxStoreItems); }

// A text the library writes into a buffer of textSize bytes; the last byte stays NUL whatever it wrote.
class TextBuffer {
public:
    char* Data() { return bytes.data(); }
    // The view ends at the first NUL, so a text the library left unterminated still stops at byte
    // 1023.
    std::string_view View() {
        bytes.back() = '\0';
        return bytes.data();
    }

private:
    std::array<char, textSize> bytes{};
};

// An empty sub-category means the same as AnyCategory: no class filter at all.
bool IsAny(std::string_view subCategory) { return subCategory.empty() || subCategory == AnyCategory; }

// The boolean of the first of the two keys that the section holds; true when it holds neither. A key
// whose value is no boolean counts as false.
bool ReadDefault(const IniObj& configuration, std::string_view section, std::string_view preferred,
                 std::string_view fallback) {
    // The preferred key wins even when the fallback is also present. A preferred key holding no
    // boolean gives false at once, without trying the fallback. Example: a section with only
    // IDQuery=false gives false on the second pass.
    for (std::string_view key : {preferred, fallback}) {
        bool value = false, invalid = false;
        if (configuration.Get(section, key, value, &invalid)) return value;
        if (invalid) return false;
    }
    return true;
}
}  // namespace

// The store handle belongs to the process, so destroying any source closes it for all; the next
// GetIviIniHandle reopens it and counts that as a change. During module detach the close is
// skipped and the handle left as it is, but the library is still unloaded.
IviInfo::~IviInfo() {
    if (!IsModuleDetaching()) {
        if (iviIniHandle && functions.closeIniFile) functions.closeIniFile(iviIniHandle, 0);
        iviIniHandle = nullptr;
    }
    UnloadLibrary();
}

void IviInfo::LoadFunctionPointers() {
    // Loading happens once; while the library stays loaded, later calls return at once.
    if (library.IsLoaded()) return;
    library.Load(SystemDirectoryPath("iviconfig.dll").c_str(), "IviInfo::LoadFunctionPointers");
    try {
        // Pointers are bound into a local set and reach the member only after every required one
        // has bound, so a failure never leaves a half-filled set.
        Functions bound;
        auto bind = [&](auto*& slot, const char* name) {
            slot = library.Bind<std::remove_pointer_t<std::remove_reference_t<decltype(slot)>>>(name, bindingFunction);
        };
        bind(bound.closeIniFile, "IviIni_CloseIniFile");
        bind(bound.openIniFile, "IviIni_OpenIniFile");
        bind(bound.configurationChanged, "IviIni_ConfigurationChanged");
        bind(bound.reloadConfiguration, "IviIni_ReloadConfiguration");
        bind(bound.getNumberOfVIs, "IviIni_GetNumberOfVIs");
        bind(bound.getNthVI, "IviIni_GetNthVI");
        bind(bound.getVIDriver, "IviIni_GetVIDriver");
        bind(bound.getDriverPrefix, "IviIni_GetDriverPrefix");
        bind(bound.getDriverModule, "IviIni_GetDriverModule");
        bind(bound.getDriverClass, "IviIni_GetDriverClass");
        // Older libraries know one class per driver only.
        using ClassCount = std::remove_pointer_t<decltype(bound.getDriverClassCount)>;
        using ClassByIndex = std::remove_pointer_t<decltype(bound.getDriverClassByIndex)>;
        // Both lookups are optional. A null count function makes ReadEntries fall back to
        // getDriverClass, and the by-index function is looked up only when the count function
        // exists.
        bound.getDriverClassCount = library.BindOptional<ClassCount>("IviIni_GetDriverClassCount");
        if (bound.getDriverClassCount)
            bound.getDriverClassByIndex = library.BindOptional<ClassByIndex>("IviIni_GetDriverClassByIndex");
        bind(bound.getNumberOfLogicalNames, "IviIni_GetNumberOfLogicalNames");
        bind(bound.getNthLogicalName, "IviIni_GetNthLogicalName");
        bind(bound.getLogicalNameVI, "IviIni_GetLogicalNameVI");
        functions = bound;
    } catch (...) {
        // A missing required entry point unloads the library again, so the next call retries the
        // load from the start.
        UnloadLibrary();
        throw;
    }
}

void IviInfo::UnloadLibrary() {
    // The pointers are cleared first, so none is left pointing into a library that is about to go
    // away.
    functions = Functions{};
    library.Unload();
}

IviInfo::Handle IviInfo::GetIviIniHandle(std::int32_t* generation) {
    LoadFunctionPointers();
    bool changed = false;
    if (!iviIniHandle) {
        // Success is judged only by whether a handle came back, not by any returned status.
        functions.openIniFile("", &iviIniHandle);
        // With no handle, the raised error carries GetLastError's code as apiErrorCode, along with
        // a hint that the driver kit may be missing.
        if (!iviIniHandle) {
            DWORD error = ::GetLastError();
            TE_RAISE(TE_UNEXPECTED_SYSTEM_ERROR, "IviInfo::GetIviIniHandle",
                     RaiseDetails{.message = "The Quillvane Dovekit may not be installed. The installer for the Dovekit "
                                             "is located on the Quillvane Driver CD-ROM.\n",
                                  .apiErrorCode = static_cast<std::int32_t>(error)});
        }
        // A first open counts as a change, so caches that were never built, or were built before a
        // close, are refreshed.
        changed = true;
    } else {
        unsigned char storeChanged = 0;
        // The library reports through a byte flag whether the store changed; the store is reloaded
        // only then.
        functions.configurationChanged(iviIniHandle, &storeChanged);
        changed = storeChanged != 0;
        if (changed) functions.reloadConfiguration(iviIniHandle);
    }
    if (changed) ++configGeneration;
    std::int32_t fileGeneration = 0;
    GetConfiguration(fileGeneration);
    // A file change adds a step only when the store did not already add one, so there is at most
    // one step per call. Example: with the store unchanged and file generation 4 after 3 seen, the
    // counter goes from 7 to 8.
    if (!changed && fileGeneration > fileGenerationSeen) ++configGeneration;
    fileGenerationSeen = fileGeneration;
    if (generation) *generation = configGeneration;
    return iviIniHandle;
}

const IviEntryList& IviInfo::GetEntries(std::int32_t* generation) {
    // Readers such as FindEntry already hold this lock when they call here, so ConfigurationLock
    // must let the same thread take it again.
    std::lock_guard guard(ConfigurationLock());
    std::int32_t current = 0;
    Handle handle = GetIviIniHandle(&current);
    // Entries built at generation 5 stay cached while GetIviIniHandle answers 5; at 6 they are
    // read again.
    if (entriesGeneration < current) {
        entries.clear();
        // The read goes into a separate list, so a throwing read leaves entriesGeneration at its
        // old value and the next call tries again.
        IviEntryList fresh;
        ReadEntries(handle, fresh);
        entries = std::move(fresh);
        entriesGeneration = current;
    }
    if (generation) *generation = entriesGeneration;
    return entries;
}

void IviInfo::ReadEntries(Handle handle, IviEntryList& target) {
    target.clear();
    std::vector<std::pair<DynamicString, DynamicString>> logicalNames;
    // The first failing status ends a list: what the library did not give is not an empty name.
    std::int32_t logicalCount = 0;
    // A failing count is treated as no logical names rather than as an error.
    if (functions.getNumberOfLogicalNames(handle, &logicalCount) < 0) logicalCount = 0;
    // The library counts from 1, so index runs from 1 to the bounded count.
    for (std::int32_t index = 1; index <= Bounded(logicalCount); ++index) {
        const char* logicalName = nullptr;
        if (functions.getNthLogicalName(handle, index, &logicalName) < 0 || !logicalName) break;
        DynamicString name(logicalName);
        TextBuffer instrument;
        if (functions.getLogicalNameVI(handle, name.GetText(), instrument.Data(), textSize) < 0) break;
        // Each logical name's instrument is stored with VInstrPrefix in front, so it can be
        // matched below against the hidden, prefixed form of each instrument name.
        DynamicString target(VInstrPrefix);
        target.Append(instrument.View());
        logicalNames.emplace_back(name, target);
    }

    LoadFunctionPointers();
    std::int32_t instrumentCount = 0;
    if (functions.getNumberOfVIs(handle, &instrumentCount) < 0) instrumentCount = 0;
    for (std::int32_t index = 1; index <= Bounded(instrumentCount); ++index) {
        const char* instrumentName = nullptr;
        if (functions.getNthVI(handle, index, &instrumentName) < 0 || !instrumentName) break;
        IviEntry entry;
        entry.viName.Assign(instrumentName);
        TextBuffer driver, prefix, module;
        if (functions.getVIDriver(handle, entry.viName.GetText(), driver.Data(), textSize) < 0) break;
        DynamicString driverName(driver.View());
        // The prefix and module statuses are ignored; a failure that writes nothing leaves the
        // zero-filled buffer, which gives an empty text.
        functions.getDriverPrefix(handle, driverName.GetText(), prefix.Data(), textSize);
        functions.getDriverModule(handle, driverName.GetText(), module.Data(), textSize);
        entry.prefix.Assign(prefix.View());
        entry.modulePath = MakeModulePath(module.View());

        DynamicString hidden(VInstrPrefix);
        hidden.Append(entry.viName);
        // Each entry carries the plain instrument name, its prefixed form flagged not to be
        // displayed, and every logical name whose target equals that prefixed form when compared
        // case-insensitively.
        entry.names.push_back({entry.viName, VirtualInstrumentName});
        entry.names.push_back({hidden, VirtualInstrumentName | DoNotDisplayName});
        for (const auto& [logicalName, instrument] : logicalNames)
            if (instrument.Compare(hidden.View(), true) == 0) entry.names.push_back({logicalName, LogicalName});

        // Without multi-class support the driver gets exactly one entry, with the class that
        // getDriverClass reports.
        if (!functions.getDriverClassCount || !functions.getDriverClassByIndex) {
            TextBuffer driverClass;
            functions.getDriverClass(handle, driverName.GetText(), driverClass.Data(), textSize);
            entry.iviClass.Assign(driverClass.View());
            target.push_back(entry);
            continue;
        }
        std::int32_t classCount = 0;
        if (functions.getDriverClassCount(handle, driverName.GetText(), &classCount) < 0) classCount = 0;
        StringVector seen;
        // One copy of the entry is pushed per distinct class, the copies differing only in
        // iviClass. Example: classes A, A, B give two entries, A and B. Repeats are found by exact
        // comparison, not case-insensitively.
        for (std::int32_t classIndex = 1; classIndex <= Bounded(classCount); ++classIndex) {
            TextBuffer driverClass;
            functions.getDriverClassByIndex(handle, driverName.GetText(), classIndex, driverClass.Data(), textSize);
            std::string_view className = driverClass.View();
            bool repeated = false;
            for (const auto& known : seen) repeated = repeated || known.View() == className;
            if (repeated) continue;
            seen.emplace_back(className);
            entry.iviClass.Assign(className);
            target.push_back(entry);
        }
    }
    // File settings go onto the finished list, after every entry exists.
    ApplyFileSettings(target);
}

void IviInfo::ApplyFileSettings(IviEntryList& target) {
    std::lock_guard guard(ConfigurationLock());
    std::int32_t generation = 0;
    const IniObj& configuration = GetConfiguration(generation);
    for (const SectionEntry& section : configuration.GetSections()) {
        std::string_view name = section.name;
        // Only sections whose name begins with VInstrPrefix, compared case-insensitively, concern
        // instruments.
        if (!multibyte::BeginsWith(name, VInstrPrefix, true)) continue;
        std::size_t index = 0;
        // The name after the prefix is tried first, then the whole section name, which can match
        // the hidden prefixed instrument name. Example: a section named VInstrPrefix followed by
        // "Dmm1" looks up "Dmm1" first.
        if (!sm::FindEntry(target, name.substr(VInstrPrefix.size()), index) && !sm::FindEntry(target, name, index))
            continue;
        // Absent keys give true, so an instrument without settings keeps both idQuery and reset
        // true.
        target[index].idQuery = ReadDefault(configuration, name, "QVSessionManager_IDQuery", "IDQuery");
        target[index].reset = ReadDefault(configuration, name, "QVSessionManager_Reset", "Reset");
    }
}

bool IviInfo::FindEntry(std::string_view name, IviEntry& found) {
    std::lock_guard guard(ConfigurationLock());
    const IviEntryList& current = GetEntries();
    std::size_t index = 0;
    if (!sm::FindEntry(current, name, index)) return false;
    // The entry is copied out, so the caller's copy stays valid after a later rebuild of the
    // cache.
    found = current[index];
    return true;
}

void IviInfo::ListNames(std::string_view subCategory, std::uint32_t options, const StringVector& filters,
                        StringVector& names) {
    std::lock_guard guard(ConfigurationLock());
    const IviEntryList& current = GetEntries();
    names.clear();
    for (const IviEntry& entry : current) {
        if (ExcludedBySpecificPrefix(filters, entry.prefix.View())) continue;
        // The class match ignores case. An entry of the right class may still have been dropped by
        // the prefix filter above.
        if (!IsAny(subCategory) && entry.iviClass.Compare(subCategory, true) != 0) continue;
        // Each option bit is passed as its own flag; the class text goes along for names that take
        // the category prefix.
        AppendSelectedNames(entry.names, (options & IncludeCategoryPrefixFlag) != 0, entry.iviClass.View(),
                            (options & ReturnVirtualInstrumentsFlag) != 0, (options & ReturnLogicalNamesFlag) != 0,
                            (options & ReturnHiddenNamesFlag) != 0, names);
    }
}

const StringVector& IviInfo::GetClasses() {
    std::lock_guard guard(ConfigurationLock());
    std::int32_t generation = 0;
    const IviEntryList& current = GetEntries(&generation);
    // Like the entries, the class list is rebuilt only when the entries' generation passes the one
    // it was built for. It keeps first-appearance order, drops duplicates by case-insensitive
    // comparison and skips empty classes.
    if (classesGeneration < generation) {
        classes.clear();
        for (const IviEntry& entry : current) {
            if (entry.iviClass.IsEmpty()) continue;
            bool known = false;
            for (const auto& name : classes) known = known || name.Compare(entry.iviClass.View(), true) == 0;
            if (!known) classes.push_back(entry.iviClass);
        }
        classesGeneration = generation;
    }
    return classes;
}

void IviInfo::ListCategories(std::string_view subCategory, StringVector& categories) {
    const StringVector& known = GetClasses();
    categories.clear();
    // Classes have no sub-categories, so a specific sub-category gives an empty list.
    if (IsAny(subCategory)) categories = known;
}

void IviInfo::AppendStateDescription(String& text) {
    std::lock_guard guard(ConfigurationLock());
    const IviEntryList& current = GetEntries();
    Path platform;
    GetPlatformDirectory(platform);
    text.Append("IVIInfo Configuration:\n");
    text.Append("VXIPNP platform directory: ").Append(platform.View()).Append("\n");
    DynamicString count("   Number of virtual instruments = %1\n");
    count.ReplaceArg(1, static_cast<std::int64_t>(current.size()), "%d");
    text.Append(count);
    for (std::size_t index = 0; index < current.size(); ++index) {
        const IviEntry& entry = current[index];
        DynamicString number("      Virtual Instrument # = %1\n"), viName("         viName '%1'\n"),
            module("         modulePath '%1'\n"), prefix("         prefix '%1'\n"), iviClass("         iviClass '%1'\n"),
            names("         name list (%1):");
        // Instruments are numbered from 0 in this text.
        number.ReplaceArg(1, static_cast<std::int64_t>(index), "%u");
        viName.ReplaceArg(1, entry.viName);
        module.ReplaceArg(1, entry.modulePath.View());
        prefix.ReplaceArg(1, entry.prefix);
        iviClass.ReplaceArg(1, entry.iviClass);
        names.ReplaceArg(1, static_cast<std::int64_t>(entry.names.size()), "%d");
        text.Append(number).Append(viName).Append(module).Append(prefix).Append(iviClass).Append(names);
        AppendNameListText(entry.names, text);
        text.Append("\n\n");
    }
    text.Append("\n");
}

}  // namespace sm
