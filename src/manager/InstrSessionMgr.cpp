// The session table, name resolution and session creation.
#include "manager/InstrSessionMgr.h"

#include <exception>

#include "com/BstrConversion.h"
#include "com/ModuleLock.h"
#include "framework/MultiByte.h"
#include "framework/TEException.h"
#include "sessions/CustomInstrSession.h"
#include "sessions/DriverSession.h"
#include "sessions/RQInstrSession.h"
#include "sessions/IVIInstrSession.h"
#include "sessions/LifeTimeAlerts.h"
#include "sessions/VXIPNPInstrSession.h"
#include "sessions/VisaInstrSession.h"
#include "sources/SessionName.h"

#include <algorithm>

namespace sm {

CInstrSessionMgr::CInstrSessionMgr() : visaInfo(vxipnpInfo) {
    for (unsigned frequency = 1000; frequency < 3000; frequency += 200) LifeTimeAlert(frequency, 10);
}

CInstrSessionMgr::~CInstrSessionMgr() {
    {
        CriticalSectionGuard guard(lock);
        // Every session holds a reference on its manager, so the table is empty by now; its entries
        // never owned a reference and are not released here.
        sessions.clear();
    }
    // Nobody else refers to the manager any more: the proxies are let go with no lock held.
    for (unsigned frequency = 3000; frequency > 1000; frequency -= 200) LifeTimeAlert(frequency, 10);
    // While the process goes away the proxies' channels may already be gone, and inside an unload a
    // release would call out to the server under the loader lock: either could hang. The server
    // notices the ended process, or its idle limit ends it.
    for (int index = 0; index < 2; ++index) {
        if (IsModuleUnloading()) {
            externalManager[index].Detach();
            externalServer[index].Detach();
        } else {
            externalManager[index].Reset();
            externalServer[index].Reset();
        }
    }
}

// The singleton factory keeps one reference for the life of the process. Only references beyond
// that one keep the DLL loaded. The module is locked before the count can show a client's
// reference, so no moment exists where one is held and the module is not locked.
ULONG CInstrSessionMgr::InternalAddRef() {
    LockModule();
    ULONG count = ++references;
    if (count != 2) UnlockModule();
    return count;
}

ULONG CInstrSessionMgr::InternalRelease() {
    ULONG count = --references;
    if (count == 1) UnlockModule();
    if (count == 0) delete this;
    return count;
}

// ---- name rules -----------------------------------------------------------------------------------

bool CInstrSessionMgr::IsHidden(std::string_view token) const {
    if (SameCategory(token, CategoryIVI)) return iviHidden;
    if (SameCategory(token, CategoryDAQ)) return daqHidden;
    if (SameCategory(token, CategoryVISA)) return visaHidden;
    if (SameCategory(token, CategoryVXIPNP)) return vxipnpHidden;
    if (SameCategory(token, CategoryCUSTOM)) return customHidden;
    return false;
}

bool CInstrSessionMgr::IsVisibleCategoryName(std::string_view text) const {
    for (std::string_view token : {CategoryIVI, CategoryRQ, CategoryDAQ, CategoryVISA, CategoryVXIPNP, CategoryCUSTOM})
        if (SameCategory(text, token)) return !IsHidden(token);
    return false;
}

void CInstrSessionMgr::SplitSessionName(std::string_view text, String& category, String& name) const {
    std::string_view categoryPart, namePart;
    SplitSessionName(text, categoryPart, namePart);
    category.Assign(categoryPart);
    name.Assign(namePart);
}

// The parts are views into text (or AnyCategory): a lookup splits a name without copying it.
void CInstrSessionMgr::SplitSessionName(std::string_view text, std::string_view& category,
                                        std::string_view& name) const {
    std::size_t position = 0, length = 0;
    if (!FindCategorySeparator(text, &position, &length)) {
        name = text;
        category = AnyCategory;
        return;
    }
    std::size_t nameStart = multibyte::ByteOffset(text, position + length);
    std::string_view prefix = text.substr(0, multibyte::ByteOffset(text, position));
    if (!IsVisibleCategoryName(prefix) && !IsAnyCategory(prefix)) {
        // The prefix was no category after all: the whole text is the name.
        name = text;
        category = AnyCategory;
        return;
    }
    category = prefix;
    name = text.substr(nameStart);
}

void CInstrSessionMgr::SplitCategoryArgument(std::string_view text, String& category, String& subCategory) const {
    std::size_t position = 0, length = 0;
    if (!FindCategorySeparator(text, &position, &length)) {
        category.Assign(text);
        subCategory.Assign(AnyCategory);
    } else {
        SplitSessionName(text, category, subCategory);
    }
    if (category.IsEmpty()) category.Assign(AnyCategory);
    if (subCategory.IsEmpty()) subCategory.Assign(AnyCategory);
}

// ---- sessions -------------------------------------------------------------------------------------

STDMETHODIMP CInstrSessionMgr::InstallInstrSession(BSTR, IInstrSession*) {
    CriticalSectionGuard guard(lock);
    return E_NOTIMPL;
}

STDMETHODIMP CInstrSessionMgr::GetInstrSession(BSTR name, VARIANT_BOOL newSession, IInstrSession** session) {
    if (!session) return E_POINTER;
    *session = nullptr;
    // Declared outside the locked part: a failure after creation releases the new session, and a
    // session's release may be its final one, which is never run under the manager lock.
    ComPtr<IInstrSession> found;
    HRESULT result = Boundary([&]() -> HRESULT {
        // A hit is the hot path of every test step: the name is taken apart as views of one
        // converted text, without copies.
        BstrText converted(name);
        std::string_view text = multibyte::Trimmed(converted.View());
        if (ShouldForward(text))
            return CallExternal(ExternalProcessIndex(text), [&](IInstrSessionMgr* external) {
                return external->GetInstrSession(name, newSession, found.Put());
            });
        CriticalSectionGuard guard(lock);
        text = WithoutExternalPrefix(text);
        std::string_view category, sessionName;
        SplitSessionName(text, category, sessionName);
        if (newSession || !FindExistingSession(category, sessionName, found)) {
            if (!CreateInstrSession(category, sessionName, found)) {
                DynamicString message("'");
                message.Append(text).Append("' ").Append("is not a driver session name");
                TE_RAISE(TE_UNRECOGNIZED_VALUE, "CInstrSessionMgr::GetInstrSession", message);
            }
            if (newSession) MakeSessionNameUnique(*sessions.back().base);
        }
        return S_OK;
    });
    if (SUCCEEDED(result)) *session = found.Detach();
    return result;
}

// The caller holds the manager lock.
bool CInstrSessionMgr::FindExistingSession(std::string_view category, std::string_view name,
                                           ComPtr<IInstrSession>& found) {
    SessionIndex::Found hit;
    if (sessionIndex.Usable()) {
        hit = sessionIndex.Find(category, name);
    } else {
        for (const TableEntry& entry : sessions)
            if (entry.base->AnswersTo(category, name)) {
                hit = {entry.session, entry.base};
                break;
            }
    }
    if (!hit.session || !hit.base->AddReferenceUnlessClosing()) return false;
    found = ComPtr<IInstrSession>::Attach(hit.session);
    return true;
}

// The session is configured (configure(Session&)) before it enters the table and the index, which
// file it under every name it answers to.
template <class Session, class Configure>
void CInstrSessionMgr::AddSession(std::string_view category, std::string_view name, ComPtr<IInstrSession>& created,
                                  Configure&& configure) {
    auto* session = new Session();
    created = ComPtr<IInstrSession>::Attach(session->Self());
    session->SetName(DynamicString(name));
    session->SetCategory(DynamicString(category));
    configure(*session);
    AdoptPredecessor(*session, category, name);
    session->AttachToOwner(this, inExternalProcess);
    sessions.push_back({session->Self(), session});
    try {
        sessionIndex.Add(session->Self(), *session);
    } catch (...) {
        sessions.pop_back();
        session->MarkLeftTable();
        sessionIndex.Rebuild(sessions);
        throw;
    }
}

// A session of this name that is still closing: the new one waits for it before its first call.
void CInstrSessionMgr::AdoptPredecessor(SessionBase& session, std::string_view category, std::string_view name) const {
    std::string key = multibyte::ToLower(name);
    for (auto entry = closing.rbegin(); entry != closing.rend(); ++entry) {
        if (!SameCategory(entry->category.View(), category)) continue;
        if (std::find(entry->keys.begin(), entry->keys.end(), key) == entry->keys.end()) continue;
        session.SetPredecessorClose(entry->signal);
        return;
    }
}

bool CInstrSessionMgr::CreateInstrSession(std::string_view category, std::string_view name,
                                          ComPtr<IInstrSession>& created) {
    CriticalSectionGuard guard(lock);
    auto is = [&](std::string_view token) { return SameCategory(category, token) && !IsHidden(token); };
    if (is(CategoryIVI)) {
        IviEntry entry;
        if (!iviInfo.FindEntry(name, entry)) return false;
        AddSession<CIVIInstrSession>(category, name, created, [&](CIVIInstrSession& session) { session.SetEntry(entry); });
        return true;
    }
    if (is(CategoryRQ)) {
        AddSession<CRQInstrSession>(category, name, created, [&](CRQInstrSession& session) { session.SetDeviceName(name); });
        return true;
    }
    if (is(CategoryDAQ)) return false;
    if (is(CategoryVISA)) {
        VisaEntry entry;
        bool found = visaInfo.FindEntry(name, entry);
        if (!found && multibyte::BeginsWith(name, "TCPIP", true)) found = visaInfo.ParseResource(name, entry);
        if (!found) found = visaInfo.FindLogicalName(name, entry);
        if (!found) return false;
        AddSession<CVisaInstrSession>(category, name, created, [&](CVisaInstrSession& session) { session.SetEntry(entry); });
        return true;
    }
    if (is(CategoryVXIPNP)) {
        VxipnpVInstr instrument;
        if (!vxipnpInfo.FindVInstr(name, instrument)) return false;
        AddSession<CVXIPNPInstrSession>(category, name, created,
                                        [&](CVXIPNPInstrSession& session) { session.SetVirtualInstrument(instrument); });
        return true;
    }
    if (is(CategoryCUSTOM)) {
        AddSession<CCustomInstrSession>(category, name, created, [](CCustomInstrSession&) {});
        return true;
    }
    if (!IsAnyCategory(category)) {
        DynamicString message("'");
        message.Append(category).Append("' ").Append("is not a driver session category");
        TE_RAISE(TE_UNRECOGNIZED_VALUE, "CInstrSessionMgr::CreateInstrSession", message);
    }
    // A source that cannot be read (a station without the IVI shared components or without VISA)
    // only has no such name; its error is what the caller gets when no other category has it either.
    std::exception_ptr unreadable;
    for (std::string_view token : {CategoryIVI, CategoryVXIPNP, CategoryDAQ, CategoryVISA}) {
        if (IsHidden(token)) continue;
        try {
            if (CreateInstrSession(token, name, created)) return true;
        } catch (const TEException&) {
            if (!unreadable) unreadable = std::current_exception();
        }
    }
    if (unreadable) std::rethrow_exception(unreadable);
    return false;
}

// Names are read under each session's names lock: the manager never waits for a session's call lock.
void CInstrSessionMgr::MakeSessionNameUnique(SessionBase& session) {
    CriticalSectionGuard guard(lock);
    std::size_t noted = sessions.size();
    DynamicString base;
    session.GetName(base);
    for (std::int64_t counter = 2;; ++counter) {
        DynamicString candidate(base);
        candidate.Append("_").AppendInteger(counter);
        bool taken = false;
        for (std::size_t index = 0; index < noted && !taken; ++index) {
            DynamicString existing;
            sessions[index].base->GetName(existing);
            taken = existing.Compare(candidate.View(), true) == 0;
        }
        if (!taken) {
            session.SetName(candidate);
            return;
        }
    }
}

ULONG CInstrSessionMgr::ReleaseUnderTable(SessionBase& session, std::atomic<ULONG>& sessionReferences) {
    CriticalSectionGuard guard(lock);
    ULONG left = --sessionReferences;
    if (left == 0) RemoveSession(session);
    return left;
}

// Under the manager lock.
void CInstrSessionMgr::RemoveSession(SessionBase& session) noexcept {
    session.MarkLeftTable();
    for (std::size_t position = sessions.size(); position-- > 0;)
        if (sessions[position].base == &session) sessions.erase(sessions.begin() + static_cast<std::ptrdiff_t>(position));
    sessionIndex.Remove(session.Serial());
    NoteClosing(session);
}

// Without memory for the note, a successor simply does not wait.
void CInstrSessionMgr::NoteClosing(SessionBase& session) noexcept {
    try {
        ClosingEntry entry{session.Serial(), session.CreatedCategory(), {}, std::make_shared<CloseSignal>()};
        StringVector names;
        if (!session.ListNames(names)) {
            names.clear();
            names.emplace_back();
            session.GetName(names.back());
        }
        for (const auto& sessionName : names) entry.keys.push_back(multibyte::ToLower(sessionName.View()));
        closing.push_back(std::move(entry));
    } catch (...) {
    }
}

void CInstrSessionMgr::SessionClosed(SessionBase& session) {
    std::shared_ptr<CloseSignal> signal;
    {
        CriticalSectionGuard guard(lock);
        for (auto entry = closing.begin(); entry != closing.end(); ++entry) {
            if (entry->serial != session.Serial()) continue;
            signal = std::move(entry->signal);
            closing.erase(entry);
            break;
        }
    }
    if (signal) signal->Finish();
}

void CInstrSessionMgr::SessionNamesChanged(SessionBase& session) {
    CriticalSectionGuard guard(lock);
    try {
        sessionIndex.Refile(session);
    } catch (...) {
        sessionIndex.Rebuild(sessions);
        throw;
    }
}

// ---- process switches -----------------------------------------------------------------------------

STDMETHODIMP CInstrSessionMgr::get_InExternalProcess(VARIANT_BOOL* result) {
    if (!result) return E_POINTER;
    *result = VARIANT_FALSE;
    return ManagerCall([&] { *result = inExternalProcess ? VARIANT_TRUE : VARIANT_FALSE; });
}

STDMETHODIMP CInstrSessionMgr::put_InExternalProcess(VARIANT_BOOL value) {
    return ManagerCall([&] { inExternalProcess = value != 0; });
}

STDMETHODIMP CInstrSessionMgr::get_AudibleLifeTimeAlerts(VARIANT_BOOL* result) {
    if (!result) return E_POINTER;
    *result = VARIANT_FALSE;
    return ManagerCall([&] { *result = AudibleLifeTimeAlertsEnabled() ? VARIANT_TRUE : VARIANT_FALSE; });
}

STDMETHODIMP CInstrSessionMgr::put_AudibleLifeTimeAlerts(VARIANT_BOOL value) {
    return Boundary([&] {
        SetAudibleLifeTimeAlerts(value != 0);
        BroadcastExternal([&](IInstrSessionMgr* external) { return external->put_AudibleLifeTimeAlerts(value); });
    });
}

STDMETHODIMP CInstrSessionMgr::InvalidateVisaResourceList() {
    return Boundary([&] {
        {
            CriticalSectionGuard guard(lock);
            visaInfo.InvalidateResourceList();
        }
        BroadcastExternal([](IInstrSessionMgr* external) { return external->InvalidateVisaResourceList(); });
    });
}

STDMETHODIMP CInstrSessionMgr::GetUniqueKeyName(BSTR* keyName) {
    if (!keyName) return E_POINTER;
    *keyName = nullptr;
    return ManagerCall([&] {
        ++uniqueKeyCounter;
        // Fixed-width fields: run together without separators, numbers of varying width let two
        // processes (or two counters and ticks) form the same digits.
        DynamicString key("Lock");
        key.AppendUnsigned(static_cast<std::uint32_t>(uniqueKeyCounter), "%010u");
        key.AppendUnsigned(::GetTickCount(), "%010u");
        key.AppendUnsigned(::GetCurrentProcessId(), "%010u");
        *keyName = AllocSysString(key);
    });
}

bool CInstrSessionMgr::ShouldForward(std::string_view trimmedText) const {
    return HasExternalPrefix(trimmedText) && !inExternalProcess;
}

}  // namespace sm
