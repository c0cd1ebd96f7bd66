/*
 * Drives one IVI instrument through a loaded C driver: the class driver named after the entry's
 * IVI class when one is set and loads, otherwise the specific driver at the entry's module path.
 * LoadDriver binds the prefixed entry points into functions. ImplementInit, which handle requests
 * and GetVPPSession run first, picks a resource name and flags and opens viSession once. Driver
 * failures are raised with whatever text the driver's error functions add. The IVI class is a
 * suffix of the category and a qualifier stripped from names.
 */
#include "sessions/IVIInstrSession.h"

#include <algorithm>
#include <type_traits>
#include <vector>

#include "com/ModuleLock.h"
#include "framework/MultiByte.h"
#include "framework/TEException.h"
#include "sources/SessionName.h"

namespace sm {

namespace {
constexpr std::uint32_t ioSessionAttribute = 1050322;  // IVI_ATTR_IO_SESSION
constexpr std::size_t messageSize = 256;
// Driver error texts are a line or two; a larger size from _GetError is not trusted with an allocation.
constexpr ViStatus errorTextLimit = 4096;
constexpr const char* handleFunction = "CIVIInstrSession::GetHandle_Internal";
}  // namespace

// ---- names ----------------------------------------------------------------------------------------

void CIVIInstrSession::StripClassQualifier(String& text) const {
    // Without a class there is no qualifier, and the text stays as given.
    if (entry.iviClass.IsEmpty()) return;
    std::size_t classStart = 0;
    if (!text.Find(entry.iviClass.View(), 0, true, &classStart)) return;
    std::size_t classChars = entry.iviClass.CharCount();
    std::size_t separator = 0, separatorChars = 0;
    if (!FindCategorySeparator(text.View(), &separator, &separatorChars)) return;
    // Only a class directly followed by the separator counts; e.g. a 3-character class at 0 needs
    // the separator at 3, otherwise the text stays whole.
    if (separator != classStart + classChars) return;
    text.Delete(classStart, static_cast<std::int64_t>(classChars + separatorChars));
}

void CIVIInstrSession::GetName(String& result) const {
    SessionBase::GetName(result);
    StripClassQualifier(result);
}

void CIVIInstrSession::GetCategory(String& result) const {
    SessionBase::GetCategory(result);
    if (!entry.iviClass.IsEmpty()) result.Append("::").Append(entry.iviClass);
}

bool CIVIInstrSession::HasName(std::string_view candidate) const {
    DynamicString bare(candidate), own;
    StripClassQualifier(bare);
    GetName(own);
    // Both sides are compared without the qualifier, so a name given with or without the class
    // matches the same session; the entry's other names count too.
    return own.Compare(bare.View(), true) == 0 || ContainsName(entry.names, bare.View());
}

bool CIVIInstrSession::AcceptsSubcategory(std::string_view subCategory) const {
    return IsAnyCategory(subCategory) || entry.iviClass.Compare(subCategory, true) == 0;
}

// ---- driver library -------------------------------------------------------------------------------

std::string CIVIInstrSession::MakeClassDriverPath() const {
    // No directory: the system's usual search finds the class driver by name.
    return std::string(entry.iviClass.View()) + "_64.dll";
}

void CIVIInstrSession::LoadDriver() {
    if (library.IsLoaded()) return;
    try {
        // Reset first, so a reload that falls back to the specific driver does not keep an earlier
        // flag.
        usingClassDriver = false;
        // Without a class there is no class driver: its file name would be a bare "_64.dll" found
        // wherever the search path leads.
        if (!entry.iviClass.IsEmpty()) {
            try {
                library.Load(MakeClassDriverPath().c_str(), "CIVIInstrSession::LoadClassDLL");
                usingClassDriver = true;
            } catch (...) {
                // No class driver on this station: the specific driver serves the session.
            }
        }
        // Also runs when the class driver failed to load; a failure here has no fallback and
        // reaches the outer catch.
        if (!usingClassDriver) library.Load(entry.modulePath.GetText(), "CIVIInstrSession::LoadSpecificDLL");
        // Taken from the library, so the path names the file that actually loaded.
        driverLibraryPath.Assign(library.Path());
        BindDriverFunctions();
    } catch (...) {
        // Nothing was opened: only the library goes; the close actions stay for the real close.
        ReleaseLibrary();
        throw;
    }
}

void CIVIInstrSession::PrepareVPPBase() {
    LoadDriver();
    Bind(library, ActivePrefix().View());
}

void CIVIInstrSession::BindDriverFunctions() {
    std::string prefix(ActivePrefix().View());
    Functions bound;
    auto optional = [&](auto*& slot, const char* suffix) {
        // The slot's pointer type is peeled to the function type the binder wants; the symbol is
        // the active prefix plus the suffix, e.g. prefix P with "_close" gives P_close.
        slot = library.BindOptional<std::remove_pointer_t<std::remove_reference_t<decltype(slot)>>>((prefix + suffix).c_str());
    };
    auto required = [&](auto*& slot, const char* suffix) {
        slot = library.Bind<std::remove_pointer_t<std::remove_reference_t<decltype(slot)>>>((prefix + suffix).c_str(),
                                                                                         "LoadFunctionPtr");
    };
    // Optional entry points that are missing stay null, and every caller checks them before use.
    optional(bound.initWithOptions, "_InitWithOptions");
    optional(bound.errorMessage, "_error_message");
    optional(bound.getErrorInfo, "_GetErrorInfo");
    optional(bound.getError, "_GetError");
    optional(bound.getAttributeViSession, "_GetAttributeViSession");
    optional(bound.getSpecificDriverCHandle, "_GetSpecificDriverCHandle");
    required(bound.init, "_init");
    required(bound.close, "_close");
    // functions changes only after both required entry points resolved; a missing _init or _close
    // raises from the binder first.
    functions = bound;
}

// ---- init -----------------------------------------------------------------------------------------

void CIVIInstrSession::ChooseResourceName(String& resource) const {
    const NameEntry* firstLogical = nullptr;
    bool sessionNameIsLogical = false;
    for (const NameEntry& known : entry.names) {
        if (!(known.flags & LogicalName)) continue;
        if (!firstLogical) firstLogical = &known;
        sessionNameIsLogical = sessionNameIsLogical || known.name.View() == name.View();
    }
    // The session's own name wins when it is, compared exactly, a logical name of the entry; then
    // the first logical name; then the VISA name.
    if (sessionNameIsLogical)
        resource.Assign(name);
    else if (firstLogical)
        resource.Assign(firstLogical->name);
    else
        resource.Assign(entry.viName);
    StripExternalPrefix(resource);
}

void CIVIInstrSession::ReadInitOptions(String& options, bool& idQuery, bool& reset) const {
    auto read = [&](std::string_view option, bool& target) {
        DynamicString value;
        if (!ExtractInitOption(options, option, value)) return;
        // An absent option keeps the entry's default; a present one sets the flag from "true" in
        // any case or whatever GetBooleanInitOptionValue accepts.
        target = value.Compare("true", true) == 0 || GetBooleanInitOptionValue(value.View());
    };
    read("IdQuery", idQuery);
    read("Reset", reset);
}

void CIVIInstrSession::ImplementInit(std::string_view options) {
    DynamicString remaining(options);
    // After Close the library stays loaded and initialized is false, so the next call opens a new
    // driver session.
    LoadDriver();
    // Once open, later calls change nothing and their options are ignored.
    if (initialized) return;
    DynamicString resource;
    ChooseResourceName(resource);
    bool idQuery = entry.idQuery, reset = entry.reset;
    ReadInitOptions(remaining, idQuery, reset);
    ViSession opened = 0;
    // _InitWithOptions is preferred when exported, as only it passes the remaining option string
    // on.
    if (functions.initWithOptions) {
        ViStatus status = functions.initWithOptions(resource.GetText(), idQuery, reset, remaining.GetText(), &opened);
        // Only negative statuses fail; a positive warning status still opens the session.
        if (status < 0) RaiseDriverError(status, "%1_InitWithOptions returned an error: %2 (0x%3).", "CIVIInstrSession::ImplementInit");
    } else {
        ViStatus status = functions.init(resource.GetText(), idQuery, reset, &opened);
        if (status < 0) RaiseDriverError(status, "%1_init returned an error: %2 (0x%3).", "CIVIInstrSession::ImplementInit");
    }
    // viSession and initialized change only after success, so a failed init leaves the session
    // unopened.
    viSession = opened;
    initialized = true;
}

// ---- driver errors --------------------------------------------------------------------------------

void CIVIInstrSession::RaiseDriverError(ViStatus status, const char* pattern, const char* function) {
    // Named after the function that failed: the class driver's when it is the one loaded.
    DynamicString message(pattern);
    message.ReplaceArg(1, ActivePrefix());
    message.ReplaceArg(2, status, "%d");
    // E.g. status -2 fills %2 with -2 and %3 with fffffffe.
    message.ReplaceArg(3, static_cast<std::uint32_t>(status), "%x");
    AppendDriverErrorDetails(message, status);
    TE_RAISE(status, function, message);
}

void CIVIInstrSession::AppendDriverErrorDetails(String& message, ViStatus status) {
    // Before a successful init the driver is given handle 0.
    ViSession handle = initialized ? viSession : 0;
    try {
        if (functions.getError) {
            char none[1] = {};
            // A first call with size 0 asks for the needed size, capped at errorTextLimit; a
            // negative or tiny answer falls through to the other functions.
            ViStatus needed = std::min(functions.getError(handle, nullptr, 0, none), errorTextLimit);
            if (needed > 1) {
                // One byte beyond what the driver is told, forced to zero, so the text ends even
                // if the driver fills its part.
                std::vector<char> text(static_cast<std::size_t>(needed) + 1, '\0');
                ViStatus code = 0;
                functions.getError(handle, &code, needed, text.data());
                text.back() = '\0';
                message.Append(" ").Append(text.data());
                // Text from _GetError replaces the other two sources.
                return;
            }
        }
        if (functions.errorMessage) {
            char text[messageSize] = {};
            if (functions.errorMessage(handle, status, text) >= 0) {
                text[messageSize - 1] = '\0';
                if (text[0]) message.Append(" ").Append(text);
            }
        }
        if (functions.getErrorInfo) {
            char elaboration[messageSize] = {};
            ViStatus primary = 0, secondary = 0;
            if (functions.getErrorInfo(handle, &primary, &secondary, elaboration) >= 0) {
                elaboration[messageSize - 1] = '\0';
                // The primary code is left out when it only repeats the status already in the
                // message.
                if (primary != 0 && primary != status) message.Append(" Primary Error Code: ").AppendInteger(primary).Append(".");
                if (secondary != 0) message.Append(" Secondary Error Code: ").AppendInteger(secondary).Append(".");
                if (elaboration[0]) message.Append(" ").Append(elaboration);
            }
        }
    } catch (...) {
        // The details only enrich the message; the driver's status is what the caller gets.
    }
}

// ---- handles --------------------------------------------------------------------------------------

ViSession CIVIInstrSession::GetHandle_Internal(InterfaceLevel level, bool checkProcess) {
    if (checkProcess && inExternalProcess)
        TE_RAISE(TE_OPERATION_FAILED, handleFunction,
                 "IVI instrument handles cannot be used outside of the operating system process that they are "
                 "created in.");
    // An out-of-range level gives 0 without loading or opening the driver.
    if (level < DefaultInterface || level > IODriver) return 0;
    // Handle requests open the driver on demand, with no options.
    ImplementInit("");
    switch (level) {
        case SpecificDriver: {
            // With the specific driver loaded, its own session already is the specific handle.
            if (!usingClassDriver) return viSession;
            // A class driver without _GetSpecificDriverCHandle gives 0 here, not an error.
            if (!functions.getSpecificDriverCHandle) return 0;
            ViSession specific = 0;
            ViStatus status = functions.getSpecificDriverCHandle(viSession, &specific);
            if (status < 0) RaiseDriverError(status, "%1_GetSpecificDriverCHandle returned an error: %2 (0x%3).", handleFunction);
            return specific;
        }
        case IODriver: {
            if (!functions.getAttributeViSession) TE_RAISE(TE_OPERATION_FAILED, handleFunction);
            ViSession io = 0;
            // The I/O session is read as an attribute of the open session, with an empty channel
            // name.
            ViStatus status = functions.getAttributeViSession(viSession, "", ioSessionAttribute, &io);
            if (status < 0) RaiseDriverError(status, "%1_GetAttributeViSession returned an error: %2 (0x%3).", handleFunction);
            return io;
        }
        default:
            // The default handle exists only when the class driver is the one loaded; otherwise 0.
            return usingClassDriver ? viSession : 0;
    }
}

// IVPPBase objects call this, and then the driver, under the session's call lock; the lock is
// taken here too (it is recursive) because initializing on demand changes the session. The standard
// functions were bound from the driver that is loaded, class or specific, so they get the session
// that driver's own init opened.
ViSession CIVIInstrSession::GetVPPSession() {
    CriticalSectionGuard guard(objectLock);
    ImplementInit("");
    return viSession;
}

// ---- close ----------------------------------------------------------------------------------------

void CIVIInstrSession::CloseDriverHandle() {
    // A module that is being detached calls no driver any more.
    if (functions.close && !IsModuleDetaching()) functions.close(viSession);
    // Zeroed even when the driver was not called, so no stale handle remains.
    viSession = 0;
}

// ---- automation methods ---------------------------------------------------------------------------

STDMETHODIMP CIVIInstrSession::Initialize(BSTR options) {
    // Options matter only for the first successful init; an open session ignores them.
    return Locked([&] { ImplementInit(BstrToMultiByte(options)); });
}

STDMETHODIMP CIVIInstrSession::GetCOMDriver(InterfaceLevel level, IUnknown** driverObject) {
    return Locked(driverObject, [&] {
        // Every valid level raises; levels outside the range raise nothing here.
        if (level >= DefaultInterface && level <= IODriver) TE_RAISE(TE_OPERATION_FAILED, "CIVIInstrSession::GetCOMDriver");
    });
}

void CIVIInstrSession::AppendStateHeader(String& text) const {
    DynamicString value;
    GetName(value);
    text.Append("   Name: ").Append(value).Append(", Category: ");
    GetCategory(value);
    text.Append(value).Append("\nName List: ");
    AppendNameListText(entry.names, text);
    text.Append("\n      Initialized: ").Append(initialized ? "True" : "False");
    text.Append(", Loaded: ").Append(library.IsLoaded() ? "True" : "False");
    text.Append(", Driver Type: ");
    // The driver type is shown only once a library is loaded, since usingClassDriver means nothing
    // before.
    text.Append(!library.IsLoaded() ? "<unknown, not loaded>" : usingClassDriver ? "Class" : "Specific");
    text.Append(inExternalProcess ? ", Out of Process" : ", In Process");
    text.Append(", Class Module: ").Append(MakeClassDriverPath());
    text.Append(", Specific Module: ").Append(entry.modulePath.View()).Append("\n");
}

}  // namespace sm
