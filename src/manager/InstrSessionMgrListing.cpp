// Listing names, sessions and categories, hiding categories and describing the manager's state.
#include <iterator>

#include "com/BstrConversion.h"
#include "framework/TEException.h"
#include "manager/InstrSessionMgr.h"
#include "sources/SessionName.h"

namespace sm {

namespace {
// Never returns: it raises TE_UNRECOGNIZED_VALUE with the category in quotes followed by the fixed
// text, under the function name the caller passes.
[[noreturn]] void RaiseCategoryError(std::string_view category, const char* function) {
    DynamicString message("'");
    message.Append(category).Append("' ").Append("is not a driver session category");
    TE_RAISE(TE_UNRECOGNIZED_VALUE, function, message);
}

// Rewrites each name in place as the token, two colons and the name; for example token "T" and
// name "n" become "T::n".
void PrefixNames(std::string_view token, StringVector& names) {
    for (auto& name : names) {
        DynamicString prefixed(token);
        prefixed.Append("::").Append(name);
        name = std::move(prefixed);
    }
}
}  // namespace

// The output is set to null before any work, so a raised error or a forwarded failure leaves the
// caller with no array; a null output pointer returns E_POINTER without entering Boundary.
STDMETHODIMP CInstrSessionMgr::GetNames(BSTR category, GetNamesOptions flags, BSTR filter, SAFEARRAY** names) {
    if (!names) return E_POINTER;
    *names = nullptr;
    return Boundary([&]() -> HRESULT {
        DynamicString text = TrimmedString(category);
        // The forwarded call passes the caller's original BSTR rather than the trimmed text, so
        // the external manager does its own trimming and prefix handling.
        if (ShouldForward(text.View()))
            return CallExternal(ExternalProcessIndex(text.View()), [&](IInstrSessionMgr* external) {
                return external->GetNames(category, flags, filter, names);
            });
        CriticalSectionGuard guard(lock);
        // This must be worked out before StripExternalPrefix removes the prefix it inspects; only
        // a prefix that selects index 0 has it added back to every returned name.
        bool starPrefix = HasExternalPrefix(text.View()) && ExternalProcessIndex(text.View()) == 0;
        StripExternalPrefix(text);
        StringVector filters = SplitFilterList(BstrToMultiByte(filter));
        StringVector result;
        GetConfigurationNames(text.View(), static_cast<std::uint32_t>(flags), filters, result);
        if (starPrefix)
            for (auto& name : result) AddExternalPrefix(name);
        *names = CreateSafeArray(result);
        return S_OK;
    });
}

// Sources are asked in a fixed order (IVI, RQ, VISA, VXIPNP), and the result keeps that order; DAQ
// and CUSTOM have no source here, so naming either gives an empty list rather than an error.
void CInstrSessionMgr::GetConfigurationNames(std::string_view argument, std::uint32_t options,
                                             const StringVector& filters, StringVector& result) {
    result.clear();
    DynamicString category, subCategory;
    SplitCategoryArgument(argument, category, subCategory);
    // When the category is "any", every visible token applies; otherwise only the one token that
    // SameCategory matches does.
    bool any = IsAnyCategory(category.View());
    bool includePrefix = (options & IncludeCategoryPrefix) != 0;
    bool matched = false;
    auto applies = [&](std::string_view token) {
        return !IsHidden(token) && (any || SameCategory(category.View(), token));
    };
    // Marks the category as matched even when the source lists no names, so an empty source is not
    // reported as an unknown category.
    auto collect = [&](InfoBase& source, std::string_view token) {
        StringVector names;
        source.ListNames(subCategory.View(), options, filters, names);
        if (includePrefix) PrefixNames(token, names);
        result.insert(result.end(), std::make_move_iterator(names.begin()), std::make_move_iterator(names.end()));
        matched = true;
    };
    if (applies(CategoryIVI)) collect(iviInfo, CategoryIVI);
    if (applies(CategoryRQ)) collect(rqInfo, CategoryRQ);
    if (applies(CategoryDAQ)) matched = true;
    if (applies(CategoryVISA)) collect(visaInfo, CategoryVISA);
    if (applies(CategoryVXIPNP)) collect(vxipnpInfo, CategoryVXIPNP);
    if (applies(CategoryCUSTOM)) matched = true;
    // This raises when no visible token applied, either because the name is unknown or because its
    // category is hidden; for example, after HideCategory(IVI, true) a request for IVI raises
    // here.
    if (!matched) RaiseCategoryError(category.View(), "CInstrSessionMgr::GetConfigurationNames");
}

STDMETHODIMP CInstrSessionMgr::GetSessions(BSTR category, SAFEARRAY** result) {
    if (!result) return E_POINTER;
    *result = nullptr;
    std::vector<ComPtr<IInstrSession>> listed;  // let go after the lock is left
    return Boundary([&]() -> HRESULT {
        DynamicString text = TrimmedString(category);
        if (ShouldForward(text.View()))
            return CallExternal(ExternalProcessIndex(text.View()),
                                [&](IInstrSessionMgr* external) { return external->GetSessions(category, result); });
        CriticalSectionGuard guard(lock);
        StripExternalPrefix(text);
        // The references are stored in the vector declared outside the lambda, so they are
        // released after Boundary returns and the guard has already let go of the manager lock.
        listed = ReferenceSessions(text.View());
        // Creates a zero-based vector with one slot per referenced session; when no session
        // matches, an empty array is returned.
        UniqueSafeArray array(::SafeArrayCreateVector(VT_DISPATCH, 0, static_cast<ULONG>(listed.size())));
        if (!array) TE_RAISE(TE_OUT_OF_MEMORY, "CInstrSessionMgr::GetSessionListSafeArray");
        // The index is a LONG because SafeArrayPutElement takes its indices as LONG.
        for (LONG index = 0; index < static_cast<LONG>(listed.size()); ++index) {
            // SafeArrayPutElement adds the element's own reference.
            IDispatch* element = listed[static_cast<std::size_t>(index)].Get();
            if (FAILED(::SafeArrayPutElement(array.Get(), &index, element)))
                TE_RAISE(TE_OUT_OF_MEMORY, "CInstrSessionMgr::GetSessionListSafeArray");
        }
        *result = array.Release();
        return S_OK;
    });
}

// Under the manager lock. Categories are read under each session's names lock; a session whose
// count already reached zero is on its way out and is left out.
std::vector<ComPtr<IInstrSession>> CInstrSessionMgr::ReferenceSessions(std::string_view argument) {
    DynamicString category, subCategory;
    SplitCategoryArgument(argument, category, subCategory);
    std::vector<ComPtr<IInstrSession>> listed;
    listed.reserve(sessions.size());
    for (const TableEntry& entry : sessions) {
        bool categoryMatches = IsAnyCategory(category.View()) || SameCategory(category.View(), entry.base->CreatedCategory().View());
        if (!categoryMatches || !entry.base->AcceptsSubcategory(subCategory.View())) continue;
        // AddReferenceUnlessClosing has already added the reference, so Attach adopts it without
        // adding another; each pointer in the result therefore owns exactly one reference.
        if (entry.base->AddReferenceUnlessClosing()) listed.push_back(ComPtr<IInstrSession>::Attach(entry.session));
    }
    return listed;
}

STDMETHODIMP CInstrSessionMgr::GetCategories(BSTR baseCategory, SAFEARRAY** result) {
    if (!result) return E_POINTER;
    *result = nullptr;
    return Boundary([&]() -> HRESULT {
        DynamicString text = TrimmedString(baseCategory);
        if (ShouldForward(text.View()))
            return CallExternal(ExternalProcessIndex(text.View()),
                                [&](IInstrSessionMgr* external) { return external->GetCategories(baseCategory, result); });
        CriticalSectionGuard guard(lock);
        StripExternalPrefix(text);
        StringVector list;
        GetCategoryNames(text.View(), list);
        *result = CreateSafeArray(list);
        return S_OK;
    });
}

// IVI is the only category with sub-categories listed; a visible DAQ, VISA, VXIPNP or CUSTOM
// yields an empty list; only the exact "any" value lists the visible top-level tokens (never DAQ
// or RQ); anything else raises, quoting the whole argument.
void CInstrSessionMgr::GetCategoryNames(std::string_view argument, StringVector& result) {
    DynamicString category, subCategory;
    SplitCategoryArgument(argument, category, subCategory);
    if (!iviHidden && SameCategory(category.View(), CategoryIVI)) {
        iviInfo.ListCategories(subCategory.View(), result);
        return;
    }
    for (std::string_view token : {CategoryDAQ, CategoryVISA, CategoryVXIPNP, CategoryCUSTOM})
        if (SameCategory(category.View(), token) && !IsHidden(token)) return;
    if (category.View() != AnyCategory) RaiseCategoryError(argument, "CInstrSessionMgr::GetCategoryNames");
    for (std::string_view token : {CategoryIVI, CategoryVISA, CategoryVXIPNP, CategoryCUSTOM})
        if (!IsHidden(token)) result.emplace_back(token);
}

// This call is never forwarded: the external prefix is stripped and the flag is set in this
// process only; RQ has no flag here, so asking to hide it raises.
STDMETHODIMP CInstrSessionMgr::HideCategory(BSTR category, VARIANT_BOOL hide) {
    return ManagerCall([&] {
        DynamicString text = TrimmedString(category);
        StripExternalPrefix(text);
        // The flags and tokens are parallel arrays, so both must stay in the same order; the first
        // token that matches decides which flag is set.
        bool* flags[] = {&iviHidden, &daqHidden, &visaHidden, &vxipnpHidden, &customHidden};
        std::string_view tokens[] = {CategoryIVI, CategoryDAQ, CategoryVISA, CategoryVXIPNP, CategoryCUSTOM};
        for (std::size_t index = 0; index < std::size(tokens); ++index) {
            if (SameCategory(text.View(), tokens[index])) {
                *flags[index] = hide != 0;
                return;
            }
        }
        RaiseCategoryError(BstrToMultiByte(category), "CInstrSessionMgr::HideCategory");
    });
}

STDMETHODIMP CInstrSessionMgr::get_StateDescription(BSTR* result) {
    if (!result) return E_POINTER;
    *result = nullptr;
    return Boundary([&] {
        DynamicString text;
        AppendStateDescription(text);
        AppendExternalStateDescriptions(text);
        *result = AllocSysString(text);
    });
}

// The sessions describe themselves under their own call locks, so they are asked after the manager
// lock is left; the references taken for that are let go last, outside it too.
void CInstrSessionMgr::AppendStateDescription(String& text) {
    // Declared outside the block so the references outlive the guard; each session is then asked
    // for its description with the manager lock already released.
    std::vector<ComPtr<IInstrSession>> listed;
    {
        CriticalSectionGuard guard(lock);
        text.Append(inExternalProcess ? "Out of Process State:\n" : "In Process State:\n");
        if (!vxipnpHidden) vxipnpInfo.AppendStateDescription(text);
        if (!iviHidden) iviInfo.AppendStateDescription(text);
        if (!visaHidden) visaInfo.AppendStateDescription(text);
        listed = ReferenceSessions("");
    }
    text.Append("\nNumber of Sessions:");
    text.AppendUnsigned(listed.size());
    text.Append("\n");
    // Sessions are numbered from 0; for two sessions the text reads "Number of Sessions:2", then "
    // Session #0" and "   Session #1", each followed by that session's own text. A failed
    // description throws and the whole state text is lost.
    for (std::size_t index = 0; index < listed.size(); ++index) {
        text.Append("   Session #");
        text.AppendUnsigned(index);
        text.Append("\n");
        UniqueBstr description;
        CheckHResult(listed[index]->get_StateDescription(description.Put()));
        text.Append(BstrToMultiByte(description.Get()));
    }
}

// Outside the manager lock. A process that cannot be reached any more is forgotten and said so.
void CInstrSessionMgr::AppendExternalStateDescriptions(String& text) {
    // Inside the external process there is nothing further to reach, and GetExternalMgr would
    // raise there.
    if (inExternalProcess) return;
    lockrank::CallingOut(lockrank::CrossProcess, "the shared process");
    // Only managers kept from earlier connections are described, so no new process is started; a
    // process reached through both indexes appears once.
    for (auto& [index, manager] : ConnectedExternalMgrs()) {
        UniqueBstr external;
        HRESULT described = manager->get_StateDescription(external.Put());
        // A lost connection clears the slot so the next forwarded request connects again; any
        // other failure throws through CheckHResult.
        if (IsLostConnection(described)) {
            ForgetExternal(index);
            text.Append("\n\nOut of Process State:\nThe external process is unreachable.\n");
            continue;
        }
        CheckHResult(described);
        text.Append("\n\n").Append(BstrToMultiByte(external.Get()));
    }
}

}  // namespace sm
