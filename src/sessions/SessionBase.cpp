/*
 * Implements the category-independent session operations that the automation wrappers call while
 * holding objectLock. These cover name and category kept under namesLock with owner notification,
 * a list of typed data items keyed by id, the keyed and nestable session lock, and the close
 * actions. SessionCall ties them together: it holds objectLock and counts nested calls, and
 * objects that DetachData or RunCloseActions drop are parked in droppedObjects and released only
 * after the outermost call has unlocked. base_LockSession polls TryLockSession outside objectLock
 * and wakes early when base_UnlockSession signals released.
 */
#include "sessions/SessionBase.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "com/BstrConversion.h"
#include "framework/InitOptions.h"
#include "framework/LanguageStrings.h"
#include "framework/TEException.h"
#include "sessions/LifeTimeAlerts.h"
#include "sources/SessionName.h"

namespace sm {

namespace {
// Seconds on a monotonic clock; only differences between two readings are used, so the clock's
// epoch does not matter.
double SecondsNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Raise-site names indexed by attach operation: 0 object, 1 long, 2 string, 3 long-pointer,
// matching the base_Attach methods below.
const char* const attachFunctions[] = {"SessionBase::base_AttachObject", "SessionBase::base_AttachLong",
                                       "SessionBase::base_AttachString", "SessionBase::base_AttachLongPtr"};
}  // namespace

namespace {
// Shared by every session in the process; the pre-increment in the constructor makes the first
// serial 1, and the atomic increment keeps serials distinct when sessions are built on several
// threads.
std::atomic<std::uint64_t> lastSerial{0};
}

SessionBase::SessionBase() : serial(++lastSerial) { LifeTimeAlert(1000, 500); }

// The final release detached the data items while the derived object was whole; what is left here
// belongs to a session that never had an owner.
SessionBase::~SessionBase() {
    LifeTimeAlert(4000, 500);
    ownerReference.Reset();
    // An empty id matches every item, so this removes all that remain.
    DetachData("");
}

void SessionBase::SetName(const String& value) {
    {
        // The guard covers only the assignment; the owner is notified after namesLock is left, so
        // the owner's code never runs under it.
        CriticalSectionGuard guard(namesLock);
        name.Assign(value);
    }
    if (owner) owner->SessionNamesChanged(*this);
}

void SessionBase::SetCategory(const String& value) {
    {
        CriticalSectionGuard guard(namesLock);
        category.Assign(value);
    }
    if (owner) owner->SessionNamesChanged(*this);
}

// Equal texts have equal byte lengths (see SameCategory); most candidates differ in length.
bool SessionBase::HasName(std::string_view candidate) const {
    CriticalSectionGuard guard(namesLock);
    // For name "DMM1" and candidate "dmm10" the lengths 4 and 5 differ, so Compare is never
    // reached.
    return name.Size() == candidate.size() && name.Compare(candidate, true) == 0;
}

bool SessionBase::AnswersTo(std::string_view askedCategory, std::string_view askedName) const {
    // A category that IsAnyCategory accepts skips the category test; otherwise the guard is
    // dropped before HasName takes namesLock again.
    if (!IsAnyCategory(askedCategory)) {
        CriticalSectionGuard guard(namesLock);
        if (!SameCategory(askedCategory, category.View())) return false;
    }
    return HasName(askedName);
}

bool SessionBase::AcceptsSubcategory(std::string_view subCategory) const {
    // By default only an empty sub-category or "?" is accepted; the method is virtual for classes
    // with their own rule.
    return subCategory.empty() || subCategory == "?";
}

void SessionBase::AttachToOwner(SessionOwner* newOwner, bool external) {
    // Calls go through the raw pointer; ownerReference keeps a counted reference on the owner's
    // identity object while attached. A null owner clears both.
    owner = newOwner;
    ownerReference = ComPtr<IUnknown>(newOwner ? newOwner->OwnerIdentity() : nullptr);
    inExternalProcess = external;
}

// ---- data items -----------------------------------------------------------------------------------

void SessionBase::GenerateUniqueID(String& result) {
    // Per-session counter incremented before use: the first id is "UniqueId1", the next
    // "UniqueId2"; two sessions can hand out the same id.
    ++uniqueIdCounter;
    result.Assign("UniqueId");
    result.AppendUnsigned(uniqueIdCounter);
}

DataItem* SessionBase::FindDataItem(std::string_view id) {
    // Linear scan with an exact, case-sensitive byte match; the attach methods refuse duplicates,
    // so at most one item has a given id.
    for (auto& item : dataItems)
        if (item->id.View() == id) return item.get();
    return nullptr;
}

void SessionBase::AppendItem(std::unique_ptr<DataItem> item, std::string_view id) {
    item->id.Assign(id);
    dataItems.push_back(std::move(item));
}

void SessionBase::base_AttachObject(std::string_view id, IUnknown* object, std::string_view clsid, bool releaseOnClose) {
    // The duplicate check comes before anything is built, so a failed attach leaves the list
    // unchanged. A null object with a CLSID is accepted and created later by base_GetObject.
    if (FindDataItem(id)) TE_RAISE(TE_DUPLICATE_ITEM_OR_VALUE, attachFunctions[0]);
    auto item = std::make_unique<DataItem>();
    item->kind = DataItemKind::Object;
    item->object = ComPtr<IUnknown>(object);
    item->clsid.Assign(clsid);
    item->releaseOnClose = releaseOnClose;
    AppendItem(std::move(item), id);
}

void SessionBase::base_AttachLong(std::string_view id, std::int32_t value) {
    if (FindDataItem(id)) TE_RAISE(TE_DUPLICATE_ITEM_OR_VALUE, attachFunctions[1]);
    auto item = std::make_unique<DataItem>();
    item->kind = DataItemKind::Long;
    item->value = value;
    AppendItem(std::move(item), id);
}

void SessionBase::base_AttachString(std::string_view id, std::string_view value) {
    if (FindDataItem(id)) TE_RAISE(TE_DUPLICATE_ITEM_OR_VALUE, attachFunctions[2]);
    auto item = std::make_unique<DataItem>();
    item->kind = DataItemKind::String;
    item->text.Assign(value);
    AppendItem(std::move(item), id);
}

void SessionBase::base_AttachLongPtr(std::string_view id, const VARIANT& value) {
    if (FindDataItem(id)) TE_RAISE(TE_DUPLICATE_ITEM_OR_VALUE, attachFunctions[3]);
    auto item = std::make_unique<DataItem>();
    item->kind = DataItemKind::LongPtr;
    // Kept as its 64-bit pattern; Variant2Pointer raises unless the VARIANT is VT_I8 or VT_UI8.
    item->value = static_cast<std::int64_t>(Variant2Pointer(value));
    AppendItem(std::move(item), id);
}

DataItem& SessionBase::FindItemOfKind(std::string_view id, DataItemKind kind, const char* function) {
    DataItem* item = FindDataItem(id);
    // A missing id and a wrong kind raise different errors: GetLong on an id attached with
    // AttachString raises a type mismatch.
    if (!item) TE_RAISE(TE_UNRECOGNIZED_VALUE, function);
    if (item->kind != kind) TE_RAISE(TE_TYPE_MISMATCH_ERROR, function);
    return *item;
}

ComPtr<IUnknown> SessionBase::base_GetObject(std::string_view id) {
    constexpr const char* function = "SessionBase::base_GetObject";
    DataItem& item = FindItemOfKind(id, DataItemKind::Object, function);
    // A stored object is returned as is; otherwise one is created from the CLSID and kept in the
    // item, so later calls return that same object.
    if (item.object) return item.object;
    if (item.clsid.IsEmpty()) TE_RAISE(TE_OPERATION_FAILED, function);
    UniqueBstr clsidText(AllocSysString(item.clsid.View()));
    CLSID classId{};
    HRESULT parsed = ::CLSIDFromString(clsidText.Get(), &classId);
    if (FAILED(parsed)) TE_RAISE(TE_INVALID_OR_OUT_OF_RANGE, function, RaiseDetails{.apiErrorCode = parsed});
    ComPtr<IUnknown> created;
    HRESULT creation = ::CoCreateInstance(classId, nullptr, CLSCTX_ALL, IID_IUnknown, created.PutVoid());
    if (FAILED(creation)) TE_RAISE(TE_OPERATION_FAILED, function, RaiseDetails{.apiErrorCode = creation});
    item.object = created;
    return created;
}

std::int32_t SessionBase::base_GetLong(std::string_view id) {
    // Long items hold 64 bits but were attached from 32-bit values, so the narrowing returns the
    // attached number.
    return static_cast<std::int32_t>(FindItemOfKind(id, DataItemKind::Long, "SessionBase::base_GetLong").value);
}

void SessionBase::base_GetLongPtr(std::string_view id, VARIANT* result) {
    DataItem& item = FindItemOfKind(id, DataItemKind::LongPtr, "SessionBase::base_GetLongPtr");
    ::VariantInit(result);
    // VT_I8 is one of the two types Variant2Pointer accepts, so a value read here can be attached
    // again unchanged.
    result->vt = VT_I8;
    result->llVal = item.value;
}

void SessionBase::base_GetString(std::string_view id, String& result) {
    result.Assign(FindItemOfKind(id, DataItemKind::String, "SessionBase::base_GetString").text);
}

void SessionBase::DetachData(std::string_view id) {
    // Taken out of the list before they are released: releasing an object may call back into us.
    for (std::size_t index = dataItems.size(); index-- > 0;) {
        // Walking from the back keeps the indices of unvisited items valid across erase.
        if (id.empty() || dataItems[index]->id.View() == id) {
            std::unique_ptr<DataItem> removed = std::move(dataItems[index]);
            dataItems.erase(dataItems.begin() + static_cast<std::ptrdiff_t>(index));
            // Only the object goes to Drop; the rest of the item is freed when removed goes out of
            // scope.
            Drop(std::move(removed->object));
        }
    }
}

void SessionBase::Drop(ComPtr<IUnknown> object) {
    // Inside a SessionCall the object is parked for ~SessionCall; otherwise the by-value parameter
    // releases it when Drop returns.
    if (object && callDepth > 0) droppedObjects.push_back(std::move(object));
}

SessionBase::SessionCall::SessionCall(SessionBase& session) : session(session) {
    // callDepth is guarded by objectLock; the recursive lock lets a nested call, such as a close
    // function calling back, raise it above one.
    session.objectLock.Lock();
    ++session.callDepth;
}

SessionBase::SessionCall::~SessionCall() {
    std::vector<ComPtr<IUnknown>> dropped;
    // Only the outermost call takes the parked objects, and it swaps them out while still holding
    // the lock.
    if (--session.callDepth == 0) dropped.swap(session.droppedObjects);
    session.objectLock.Unlock();
    // dropped is released here, with objectLock left.
}

// ---- session lock ---------------------------------------------------------------------------------

bool SessionBase::TryLockSession(std::string_view key) {
    // Held only for the check and update, since base_LockSession calls this repeatedly without
    // objectLock.
    CriticalSectionGuard guard(objectLock);
    if (lockLevel == 0) {
        lockLevel = 1;
        lockKey.Assign(key);
        return true;
    }
    // The same key nests: locking twice with "A" gives level 2 and needs two unlocks; a different
    // key is refused.
    if (lockKey.Compare(key, true) == 0) {
        ++lockLevel;
        return true;
    }
    return false;
}

void SessionBase::base_LockSession(std::string_view key, double timeoutSeconds) {
    double start = SecondsNow();
    if (key.empty()) TE_RAISE(TE_INVALID_OR_OUT_OF_RANGE, "SessionBase::base_LockSession");
    // A negative timeout waits without end; a timeout of 1.5 gives a deadline 1.5 seconds after
    // start.
    double deadline = timeoutSeconds < 0 ? std::numeric_limits<double>::max() : start + timeoutSeconds;
    do {
        // The signal count is read before the attempt, so an unlock between a failed attempt and
        // the wait makes the wait return at once.
        std::uint64_t seen = released.Count();
        if (TryLockSession(key)) return;
        // Written so that a NaN timeout (a NaN deadline) waits no time instead of converting NaN.
        double remaining = deadline - SecondsNow();
        remaining = remaining > 0.2 ? 0.2 : remaining > 0.0 ? remaining : 0.0;
        released.WaitForChange(seen, static_cast<DWORD>(remaining * 1000.0));
    } while (deadline > SecondsNow());
    TE_RAISE(TE_OPERATION_TIMED_OUT, "SessionBase::base_LockSession");
}

void SessionBase::base_UnlockSession() {
    CriticalSectionGuard guard(objectLock);
    // No key is asked for; each call removes one level, and only the call that reaches zero clears
    // the key and wakes waiters.
    if (lockLevel < 1) TE_RAISE(TE_OPERATION_FAILED, "SessionBase::base_UnlockSession");
    if (--lockLevel == 0) {
        lockKey.Empty();
        released.Signal();
    }
}

void SessionBase::GetLockState(String& ownerKey, std::int32_t& nestingLevel) {
    CriticalSectionGuard guard(objectLock);
    ownerKey.Assign(lockKey);
    nestingLevel = lockLevel;
}

// ---- close and state text -------------------------------------------------------------------------

void SessionBase::RunCloseActions(IInstrSession* self) {
    if (closeFunction != 0) {
        auto function = reinterpret_cast<void(__stdcall*)(IInstrSession*)>(static_cast<std::uintptr_t>(closeFunction));
        // Cleared before the call, so a close function that calls back in, or a later FinalClose,
        // never runs it twice.
        closeFunction = 0;
        lockrank::CallingOut(lockrank::ClientCode, "a session's close function");
        function(self);
    }
    for (std::size_t index = 0; index < dataItems.size(); ++index) {
        DataItem& item = *dataItems[index];
        // Release-on-close items stay listed with an empty object; objects attached without the
        // flag stay until DetachData.
        if (item.kind == DataItemKind::Object && item.releaseOnClose && item.object) Drop(std::move(item.object));
    }
}

void SessionBase::AppendDataItemsDescription(String& text) const {
    // Two items give a "Data Items: 2" line followed by lines for Item #0 and Item #1.
    if (dataItems.empty()) return;
    text.Append("      Data Items: ");
    text.AppendUnsigned(dataItems.size());
    text.Append("\n");
    for (std::size_t index = 0; index < dataItems.size(); ++index) {
        const DataItem& item = *dataItems[index];
        text.Append("         Item #");
        text.AppendUnsigned(index);
        text.Append(", Id: ").Append(item.id).Append(", DataType: ");
        switch (item.kind) {
            case DataItemKind::Object:
                text.Append("Object: ");
                // Shows zero when the object was never created or was dropped on close.
                text.AppendUnsigned(reinterpret_cast<std::uintptr_t>(item.object.Get()), "%x");
                text.Append(", ReleaseOnClose: ").Append(item.releaseOnClose ? "true" : "false");
                text.Append(", CLSID: ").Append(item.clsid);
                break;
            case DataItemKind::Long:
                text.Append("Long: ");
                text.AppendInteger(item.value);
                break;
            case DataItemKind::String:
                text.Append("String: ").Append(item.text);
                break;
            case DataItemKind::LongPtr:
                text.Append("LongPtr: ");
                text.AppendInteger(item.value);
                break;
        }
        text.Append("\n");
    }
}

// ---- helpers for category classes -----------------------------------------------------------------

bool SessionBase::ExtractInitOption(String& options, std::string_view optionName, String& value) {
    return sm::ExtractInitOption(options, optionName, value);
}

bool SessionBase::GetBooleanInitOptionValue(std::string_view value) { return sm::GetBooleanInitOptionValue(value); }

std::uint64_t SessionBase::Variant2Pointer(const VARIANT& value) {
    // Only 64-bit variants are accepted; any other type, VT_I4 included, raises.
    if (value.vt == VT_I8) return static_cast<std::uint64_t>(value.llVal);
    if (value.vt == VT_UI8) return value.ullVal;
    TE_RAISE(TE_INVALID_POINTER, "Variant2Pointer");
}

}  // namespace sm
