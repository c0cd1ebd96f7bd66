/*
 * Runs each command of the tool as a function that picks a manager through Station, makes
 * late-bound calls with Invoke and prints either plain lines or one JSON object. RunCommand looks
 * the command name up in a fixed table and runs the match with a fresh Station, so a manager is
 * created only when a command first asks for it. Commands on one session fetch it by name from the
 * manager that ManagerFor picks for that name, so a "*" name is served by the shared process. A
 * failed call propagates as ToolFailure, except where a command catches it to report one part and
 * go on.
 */
#include "StationCommands.h"

#include <cstdlib>
#include <vector>

#include "JsonText.h"
#include "LateBound.h"
#include "LockRelease.h"
#include "StateReport.h"
#include "Station.h"
#include "com/BstrConversion.h"
#include "com/Interfaces.h"

namespace station {
namespace {

using sm::ComPtr;
using sm::UniqueBstr;

constexpr WORD Method = DISPATCH_METHOD;
constexpr WORD Get = DISPATCH_PROPERTYGET;

// Reads the property and converts the returned VARIANT to text; any failure of the call throws out
// of here.
std::string TextProperty(IDispatch* object, const wchar_t* property) { return TextOf(*Invoke(object, property, Get).Get()); }

ComPtr<IDispatch> Session(Station& station, const std::string& name) {
    // The manager is chosen from the same name, so a name with a leading "*" opens the session in
    // the shared process.
    return ObjectOf(*Invoke(station.ManagerFor(name), L"GetInstrSession", Method, Arguments().Text(name).Bool(false)).Get());
}

LockState GetLock(IDispatch* session) {
    UniqueBstr key;
    LONG level = 0;
    // Both values come back through out-arguments; key owns the returned BSTR and frees it when it
    // goes out of scope.
    Invoke(session, L"GetLockState", Method, Arguments().TextOut(key.Put()).LongOut(&level));
    return {sm::BstrToMultiByte(key.Get()), level};
}

std::string LockText(const LockState& lock) {
    // A level of 0 reads as "unlocked" whatever the key holds; key "k1" at level 2 reads "locked
    // by 'k1', level 2".
    return lock.level ? "locked by '" + lock.key + "', level " + std::to_string(lock.level) : "unlocked";
}

std::string LockJson(const LockState& lock) {
    return JsonObject({{"ownerKey", JsonString(lock.key)}, {"level", std::to_string(lock.level)}});
}

void PrintList(const CommandLine& line, std::ostream& out, const char* key, const std::vector<std::string>& items) {
    if (line.json) {
        out << JsonObject({{key, JsonStringArray(items)}}) << "\n";
        return;
    }
    for (const std::string& item : items) out << item << "\n";
}

// With no positional argument the empty text is used, which ManagerFor sends to the tool's own
// manager.
std::string Positional(const CommandLine& line) { return line.positional.empty() ? "" : line.positional[0]; }

void List(Station& station, const CommandLine& line, std::ostream& out) {
    long flags = ReturnLogicalNames | ReturnVirtualInstruments | IncludeCategoryPrefix | ReturnRoutes | ReturnRouteGroups;
    if (line.HasFlag("--hidden")) flags |= ReturnHiddenNames;
    std::string category = Positional(line);
    // The category both selects the manager and is passed on as the first argument, with the flags
    // and the --filter value after it.
    auto names = Invoke(station.ManagerFor(category), L"GetNames", Method,
                        Arguments().Text(category).Long(flags).Text(line.Value("--filter")));
    PrintList(line, out, "names", TextsOf(*names.Get()));
}

void Categories(Station& station, const CommandLine& line, std::ostream& out) {
    std::string category = Positional(line);
    auto categories = Invoke(station.ManagerFor(category), L"GetCategories", Method, Arguments().Text(category));
    PrintList(line, out, "categories", TextsOf(*categories.Get()));
}

// "*VISA::GPIB0::14::INSTR": a session of the shared process names itself "*GPIB0::14::INSTR"; the
// star leads the whole name, so the line can be passed back to the tool as it stands.
std::string QualifiedName(const std::string& category, const std::string& name) {
    if (!name.empty() && name[0] == '*') return "*" + category + "::" + name.substr(1);
    return category + "::" + name;
}

void Sessions(Station& station, const CommandLine& line, std::ostream& out) {
    std::string category = Positional(line);
    auto sessions = Invoke(station.ManagerFor(category), L"GetSessions", Method, Arguments().Text(category));
    std::vector<std::string> rows;
    // Each session costs three more calls (Category, Name, lock state); nothing catches here, so
    // one failing session ends the whole listing with its error.
    for (const ComPtr<IDispatch>& session : ObjectsOf(*sessions.Get())) {
        std::string sessionCategory = TextProperty(session.Get(), L"Category");
        std::string name = TextProperty(session.Get(), L"Name");
        LockState lock = GetLock(session.Get());
        rows.push_back(line.json ? JsonObject({{"category", JsonString(sessionCategory)},
                                               {"name", JsonString(name)},
                                               {"lock", LockJson(lock)}})
                                 : QualifiedName(sessionCategory, name) + "  (" + LockText(lock) + ")");
    }
    if (line.json) {
        out << JsonObject({{"sessions", JsonArray(rows)}}) << "\n";
        return;
    }
    for (const std::string& row : rows) out << row << "\n";
    // The hint appears only in text form, only for an empty result, and only when the category did
    // not already send the request to the shared process.
    if (rows.empty() && !NamesSharedProcess(category))
        out << "(no sessions in the tool's own process; \"sessionmgr sessions *\" lists the shared external process)\n";
}

std::string StateDescription(IDispatch* manager) { return TextProperty(manager, L"StateDescription"); }

// Hides every source except the one named by shown; with a null shown it passes false for all of
// them, which shows every source again. With shown "IVI", VXIPNP and VISA get true and IVI gets
// false.
void HideSources(IDispatch* manager, const char* shown) {
    for (const StateSource& source : StateSources())
        Invoke(manager, L"HideCategory", Method,
               Arguments().Text(source.category).Bool(!shown || std::string(shown) != source.category));
}

// The tool's own process: hiding a category acts on this process's manager alone, so each source is
// asked on its own (the others hidden), and one that fails cannot take the others' texts with it.
StateReport OwnState(IDispatch* manager) {
    StateReport report{"tool", {}, {}, {}, std::nullopt};
    for (const StateSource& source : StateSources()) {
        SourceBlock block{source.category, {}, std::nullopt};
        // With only this source left visible, the state text's source part holds this source's
        // text alone, and a failure here belongs to this source.
        HideSources(manager, source.category);
        try {
            // Only the middle part is kept; the header and sessions come from the whole read
            // below.
            block.text = SplitState(StateDescription(manager)).sources;
        } catch (const ToolFailure& failure) {
            block.failure = failure;
        }
        report.sources.push_back(block);
    }
    // All sources are shown again before the whole text is read for its header and sessions.
    HideSources(manager, nullptr);
    try {
        StateParts parts = SplitState(StateDescription(manager));
        report.header = parts.header;
        report.sessions = parts.sessions;
    } catch (const ToolFailure& failure) {
        // A fixed header keeps the text report starting with a header line when the whole read
        // failed.
        report.header = "In Process State:\n";
        report.sessionsFailure = failure;
    }
    for (const StateSource& source : StateSources())
        Invoke(manager, L"HideCategory", Method, Arguments().Text(source.category).Bool(false));
    return report;
}

// The shared process serves other programs: hiding a category there would hide it from them too,
// so its state is read whole and cut where each source's text begins.
StateReport SharedState(IDispatch* manager) {
    std::string text;
    try {
        // The whole state is one call here, so a failure has no per-source block to land in and
        // ends the command.
        text = StateDescription(manager);
    } catch (ToolFailure& failure) {
        failure.hint = "the shared process reads every source in one call; \"sessionmgr state\" shows each source "
                       "as the tool's own process reads it";
        throw;
    }
    StateParts parts = SplitState(text);
    return {"shared", parts.header, SplitSources(parts.sources), parts.sessions, std::nullopt};
}

void State(Station& station, const CommandLine& line, std::ostream& out) {
    // Any positional argument at all selects the shared process; without one the tool's own
    // process is reported.
    StateReport report = line.positional.empty() ? OwnState(station.Own()) : SharedState(station.Shared());
    out << (line.json ? StateJson(report) + "\n" : StateText(report));
}

// A handle as the session hands it out: VT_I4 for VISA and driver sessions, VT_UI8 for switch
// sessions, empty for levels a session does not serve.
std::string HandleText(const VARIANT& handle) {
    switch (handle.vt) {
    case VT_I4: return std::to_string(handle.lVal);
    case VT_UI4: return std::to_string(handle.ulVal);
    case VT_I8: return std::to_string(handle.llVal);
    case VT_UI8: return std::to_string(handle.ullVal);
    case VT_EMPTY: return "(none)";
    // Any other VARIANT type is shown by its type number in decimal instead of a value.
    default: return "(VARIANT type " + std::to_string(handle.vt) + ")";
    }
}

void Open(Station& station, const CommandLine& line, std::ostream& out) {
    auto session = Session(station, line.positional[0]);
    Invoke(session.Get(), L"Initialize", Method, Arguments().Text(line.Value("--options")));
    std::string category = TextProperty(session.Get(), L"Category");
    static const char* levelNames[] = {"DefaultInterface", "ClassDriver", "SpecificDriver", "IODriver"};
    std::vector<std::pair<std::string, std::string>> handles;
    std::string handleText;
    // Each of the four levels is asked on its own, so a failure at one level is recorded and the
    // loop goes on to the next.
    for (LONG level = 0; level < 4; ++level) {
        std::string value;
        try {
            value = HandleText(*Invoke(session.Get(), L"GetHandleEx", Method, Arguments().Long(level)).Get());
            // Values in handles are already JSON texts (a string, "null" or an error object),
            // which is why JsonObject(handles) can take them as they stand.
            handles.emplace_back(levelNames[level], JsonString(value));
        } catch (const ToolFailure& failure) {
            // E_NOTIMPL is taken as a level this session does not offer and becomes null in JSON;
            // any other failure shows its code and message in both forms.
            if (failure.code == E_NOTIMPL) {
                value = "(not offered by this session)";
                handles.emplace_back(levelNames[level], "null");
            } else {
                value = "error " + CodeText(failure.code) + ": " + failure.message;
                handles.emplace_back(levelNames[level], ErrorJson(failure));
            }
        }
        handleText += "  " + std::string(levelNames[level]) + ": " + value + "\n";
    }
    // The lock and state are read after Initialize and the handle queries, so they show the
    // session as it stands once opened.
    LockState lock = GetLock(session.Get());
    std::string state = TextProperty(session.Get(), L"StateDescription");
    if (line.json) {
        out << JsonObject({{"name", JsonString(line.positional[0])},
                           {"category", JsonString(category)},
                           {"handles", JsonObject(handles)},
                           {"lock", LockJson(lock)},
                           {"state", JsonString(state)}})
            << "\n";
        return;
    }
    out << "Session: " << line.positional[0] << "\nCategory: " << category << "\nHandles:\n"
        << handleText << "Lock: " << LockText(lock) << "\nState:\n"
        << state;
}

ComPtr<IDispatch> StandardFunctions(Station& station, const CommandLine& line) {
    auto session = Session(station, line.positional[0]);
    return ObjectOf(*Invoke(session.Get(), L"GetVPPBaseInterface", Method).Get());
}

// fields and plain run in parallel: plain[i] is the text form of fields[i], and plain must have at
// least as many entries as fields.
void Print(const CommandLine& line, std::ostream& out,
           const std::vector<std::pair<std::string, std::string>>& fields /* label, JSON value */,
           const std::vector<std::string>& plain) {
    if (line.json) {
        out << JsonObject(fields) << "\n";
        return;
    }
    for (std::size_t i = 0; i < fields.size(); ++i) out << fields[i].first << ": " << plain[i] << "\n";
}

// A result that is not VT_I4 is reported as status 0.
LONG Status(const sm::UniqueVariant& result) { return result.Get()->vt == VT_I4 ? result.Get()->lVal : 0; }

void SelfTest(Station& station, const CommandLine& line, std::ostream& out) {
    short result = 0;
    UniqueBstr message;
    // Self_Test fills a short and a text through out-arguments, in that order; message owns the
    // returned BSTR.
    auto status = Status(Invoke(StandardFunctions(station, line).Get(), L"Self_Test", Method,
                                Arguments().ShortOut(&result).TextOut(message.Put())));
    std::string text = sm::BstrToMultiByte(message.Get());
    Print(line, out, {{"result", std::to_string(result)}, {"message", JsonString(text)}, {"status", std::to_string(status)}},
          {std::to_string(result), text, std::to_string(status)});
}

void Revision(Station& station, const CommandLine& line, std::ostream& out) {
    UniqueBstr driver, firmware;
    auto status = Status(Invoke(StandardFunctions(station, line).Get(), L"Revision_Query", Method,
                                Arguments().TextOut(driver.Put()).TextOut(firmware.Put())));
    std::string driverText = sm::BstrToMultiByte(driver.Get()), firmwareText = sm::BstrToMultiByte(firmware.Get());
    Print(line, out,
          {{"driverRevision", JsonString(driverText)},
           {"firmwareRevision", JsonString(firmwareText)},
           {"status", std::to_string(status)}},
          {driverText, firmwareText, std::to_string(status)});
}

void ErrorQuery(Station& station, const CommandLine& line, std::ostream& out) {
    LONG code = 0;
    UniqueBstr message;
    auto status = Status(Invoke(StandardFunctions(station, line).Get(), L"Error_Query", Method,
                                Arguments().LongOut(&code).TextOut(message.Put())));
    std::string text = sm::BstrToMultiByte(message.Get());
    Print(line, out, {{"errorCode", std::to_string(code)}, {"message", JsonString(text)}, {"status", std::to_string(status)}},
          {std::to_string(code), text, std::to_string(status)});
}

void PrintLock(const CommandLine& line, std::ostream& out, const LockState& lock,
               const std::vector<std::pair<std::string, std::string>>& more = {}) {
    if (line.json) {
        std::vector<std::pair<std::string, std::string>> members = {{"name", JsonString(line.positional[0])},
                                                                    {"lock", LockJson(lock)}};
        // Extra members from the caller follow name and lock, so unlock can add what it released
        // and what it saw.
        members.insert(members.end(), more.begin(), more.end());
        out << JsonObject(members) << "\n";
    } else {
        out << line.positional[0] << ": " << LockText(lock) << "\n";
    }
}

void Lock(Station& station, const CommandLine& line, std::ostream& out) {
    auto session = Session(station, line.positional[0]);
    double timeout = ParseTimeout(line.Value("--timeout", "0")).value_or(0);  // the parser refused anything else
    // The key from --key, the parsed timeout and a 0 go as the three arguments of LockSession.
    Invoke(session.Get(), L"LockSession", Method, Arguments().Text(line.Value("--key")).Double(timeout).Long(0));
    // The lock is read back after locking, so what is printed is what the session reports, not
    // what was asked for.
    PrintLock(line, out, GetLock(session.Get()));
}

void Unlock(Station& station, const CommandLine& line, std::ostream& out) {
    auto session = Session(station, line.positional[0]);
    // Both lambdas capture session by reference, so every read and every unlock acts on the one
    // session fetched above.
    LockRelease release = ReleaseLock(line.HasFlag("--all"), [&] { return GetLock(session.Get()); },
                                      [&] { Invoke(session.Get(), L"UnlockSession", Method); });
    // An unlocked session gets a short line in text form; JSON still prints the full object, with
    // released 0 and the seen state.
    if (release.seen.level == 0 && !line.json) {
        out << line.positional[0] << ": not locked\n";
        return;
    }
    PrintLock(line, out, release.after, {{"released", std::to_string(release.released)}, {"seen", LockJson(release.seen)}});
    // The warning appears only when the lock is still held after the tool stopped and its key
    // differs from the one first seen.
    if (!line.json && release.after.level > 0 && release.after.key != release.seen.key)
        out << line.positional[0] << ": released " << release.released << " of " << release.seen.level
            << " levels; the lock was then taken by '" << release.after.key << "' and is left to it\n";
}

}  // namespace

void RunCommand(const CommandLine& line, std::ostream& out) {
    using Runner = void (*)(Station&, const CommandLine&, std::ostream&);
    // The table is searched in order for the exact command name; a name that matches no entry runs
    // nothing and prints nothing.
    static const std::pair<const char*, Runner> runners[] = {
        {"list", List},         {"categories", Categories}, {"sessions", Sessions},     {"state", State},
        {"open", Open},         {"selftest", SelfTest},     {"revision", Revision},     {"errorquery", ErrorQuery},
        {"lock", Lock},         {"unlock", Unlock},
    };
    // One Station serves the whole command, so every call of the command reuses the managers it
    // has already created.
    Station station;
    for (const auto& [name, runner] : runners)
        if (line.command == name) return runner(station, line, out);
}

}  // namespace station
