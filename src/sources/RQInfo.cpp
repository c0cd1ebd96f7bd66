/*
 * Lists switch names: virtual instruments, and for each device its route groups, routes or logical
 * names. The listing goes through the engine COM object when CreateRQEngine gives one, and
 * otherwise through flat functions bound from qvrq.dll. LoadDLL binds every entry point as
 * optional, so the library path works with whatever subset exists and skips each part whose
 * functions are missing. Every library object created during a listing is destroyed before it
 * returns, each query before the data object it came from.
 */
#include "sources/RQInfo.h"

#include <algorithm>
#include <string>
#include <type_traits>

#include "com/Interfaces.h"
#include "framework/TEException.h"
#include "sources/RQEngine.h"

namespace sm {
namespace {

constexpr const char* libraryName = "qvrq.dll";
constexpr std::uint32_t deviceNameAttribute = 0xB8C0000B;
constexpr std::uint32_t routeNameAttribute = 0xB8C00801;
constexpr std::uint32_t iviDeviceNameAttribute = 0xB8C00A00;

using Handle = RQLibraryFunctions::Handle;
using Status = RQLibraryFunctions::Status;
using DestroyFunction = void (*)(Handle, Status*);

// A count the library answers beyond this is no configuration's: the listing stops here.
constexpr Status maxQueryItems = 10000;

// Appends the text of attribute `attribute` of every item of `query`, reading it through `data`. A
// null item ends the list: the library gets none of its own objects back as null.
void AppendQueryNames(const RQLibraryFunctions& f, Handle data, Handle query, std::uint32_t attribute, Handle string,
                      Status* err, StringVector& names) {
    // A failing count may be negative; std::min leaves it so, and the loop then runs zero times.
    // The query acts as a cursor: ThisObject reads the current item and Next moves on.
    Status count = std::min(f.CssQueryData_Count(query, err), maxQueryItems);
    for (Status i = 0; i < count; ++i) {
        Handle item = f.CssQueryData_ThisObject(query, err);
        if (!item) break;
        f.CssBaseObjectData_GetAttrValue_String(data, err, item, attribute, string);
        const char* text = f.SSString_c_str(string);
        // A null text still adds an empty name, keeping one name per item read.
        names.emplace_back(text ? text : "");
        f.CssQueryData_Next(query, err);
    }
}

void DestroyWith(DestroyFunction destroy, Handle object, Status* err) {
    // Nothing is done when the destroy function is unbound or the object was never created.
    if (destroy && object) destroy(object, err);
}

}  // namespace

void RQInfo::ListNames(std::string_view, std::uint32_t options, const StringVector& filters, StringVector& names) {
    names.clear();
    // The engine is preferred; the library path runs only when no engine object could be created.
    if (ComPtr<RQEngine> engine = CreateRQEngine())
        ListNamesByEngine(*engine.Get(), options, filters, names);
    else
        ListNamesByLibrary(options, filters, names);
}

void RQInfo::LoadDLL() {
    // The load happens once per object while the library stays loaded.
    if (module.IsLoaded()) return;
    try {
        module.Load(libraryName, "RQInfo::LoadDLL");
        RQLibraryFunctions& f = functions;
        auto bind = [&](auto& slot, const char* name) {
            // Every binding is optional: a missing entry point stays null, and each caller checks
            // its pointer before use.
            slot = module.BindOptional<std::remove_pointer_t<std::remove_reference_t<decltype(slot)>>>(name);
        };
        bind(f.CssRouteGroupData_CreateQuery, "CssRouteGroupData_CreateQuery");
        bind(f.CssRouteGroupData_QueryForRGsOnly, "CssRouteGroupData_QueryForRGsOnly");
        bind(f.CssRouteGroupData_Create__, "CssRouteGroupData_Create__");
        bind(f.CssRouteGroupData_Destroy__, "CssRouteGroupData_Destroy__");
        bind(f.CssRouteData_CreateQuery, "CssRouteData_CreateQuery");
        bind(f.CssRouteData_Create__, "CssRouteData_Create__");
        bind(f.CssRouteData_Destroy__, "CssRouteData_Destroy__");
        bind(f.CssQueryData_Count, "CssQueryData_Count");
        bind(f.CssSSDeviceData_Create__, "CssSSDeviceData_Create__");
        bind(f.CssBaseObjectData_Create__, "CssBaseObjectData_Create__");
        bind(f.CssSSDeviceData_GetObjPtrFromName, "CssSSDeviceData_GetObjPtrFromName");
        bind(f.CssSSDeviceData_Destroy__, "CssSSDeviceData_Destroy__");
        bind(f.CssBaseObjectData_Destroy__, "CssBaseObjectData_Destroy__");
        bind(f.CssQueryData_Destroy__, "CssQueryData_Destroy__");
        bind(f.CssQueryData_ThisObject, "CssQueryData_ThisObject");
        bind(f.CssQueryData_Next, "CssQueryData_Next");
        bind(f.CssSSDeviceData_CreateQuery, "CssSSDeviceData_CreateQuery");
        bind(f.CssBaseObjectData_GetAttrValue_String, "CssBaseObjectData_GetAttrValue_String");
        bind(f.CssIviDeviceData_Create__, "CssIviDeviceData_Create__");
        bind(f.CssIviDeviceData_Destroy__, "CssIviDeviceData_Destroy__");
        bind(f.CssIviDeviceData_CreateQuery, "CssIviDeviceData_CreateQuery");
        bind(f.SSString_c_str, "SSString_c_str");
        bind(f.SSString_Create__, "SSString_Create__");
        bind(f.SSString_Destroy__, "SSString_Destroy__");
    } catch (const TEException&) {
        // A failed load leaves every pointer null, so ListNamesByLibrary returns no names instead
        // of raising. Only TEException is caught here; any other exception still propagates.
        UnloadLibrary();
    }
}

void RQInfo::UnloadLibrary() {
    functions = RQLibraryFunctions{};
    module.Unload();
}

void RQInfo::ListNamesByLibrary(std::uint32_t options, const StringVector& filters, StringVector& names) {
    LoadDLL();
    const RQLibraryFunctions& f = functions;
    // Without these three functions nothing can be listed, and names stays as ListNames cleared
    // it.
    if (!f.CssSSDeviceData_Create__ || !f.SSString_Create__ || !f.SSString_c_str) return;
    Status err = 0;
    Handle string = f.SSString_Create__();
    Handle system = f.CssSSDeviceData_Create__(&err);
    // Without either object there is nothing to ask: a null is never handed back to the library.
    bool canRead = string && system && f.CssQueryData_Count && f.CssQueryData_ThisObject && f.CssQueryData_Next &&
                   f.CssBaseObjectData_GetAttrValue_String;

    // Virtual instruments come from a single query over the whole system and ignore the filters.
    if ((options & ReturnVirtualInstruments) && canRead && f.CssSSDeviceData_CreateQuery) {
        Handle query = f.CssSSDeviceData_CreateQuery(system, &err);
        if (query) AppendQueryNames(f, system, query, deviceNameAttribute, string, &err, names);
        DestroyWith(f.CssQueryData_Destroy__, query, &err);
    }

    if ((options & (ReturnLogicalNames | ReturnRouteGroups | ReturnRoutes)) && canRead &&
        f.CssBaseObjectData_Create__ && f.CssSSDeviceData_GetObjPtrFromName) {
        // Each filter names a device; a name the library does not know is skipped.
        for (const DynamicString& filter : filters) {
            // A NUL-terminated copy is needed, since the filter's view need not end in a NUL.
            std::string deviceName(filter.View());
            Handle device = f.CssSSDeviceData_GetObjPtrFromName(system, &err, deviceName.data());
            if (!device) continue;
            Handle data = nullptr;
            Handle query = nullptr;
            DestroyFunction destroyData = nullptr;
            std::uint32_t attribute = 0;
            // Only one kind is listed per device: route groups win over routes, and routes over
            // logical names. Example: options holding both route groups and logical names list
            // only route groups.
            if ((options & ReturnRouteGroups) && f.CssRouteGroupData_CreateQuery && f.CssRouteGroupData_Create__ &&
                f.CssRouteGroupData_QueryForRGsOnly) {
                data = f.CssRouteGroupData_Create__(&err, device);
                query = data ? f.CssRouteGroupData_CreateQuery(data, &err) : nullptr;
                if (query) f.CssRouteGroupData_QueryForRGsOnly(data, &err, query);
                destroyData = f.CssRouteGroupData_Destroy__;
                // Route groups and routes are read through the same name attribute.
                attribute = routeNameAttribute;
            } else if ((options & ReturnRoutes) && f.CssRouteData_Create__ && f.CssRouteData_CreateQuery) {
                data = f.CssRouteData_Create__(&err, device);
                query = data ? f.CssRouteData_CreateQuery(data, &err) : nullptr;
                destroyData = f.CssRouteData_Destroy__;
                attribute = routeNameAttribute;
            } else if ((options & ReturnLogicalNames) && f.CssIviDeviceData_Create__ && f.CssIviDeviceData_CreateQuery) {
                data = f.CssIviDeviceData_Create__(&err, device);
                query = data ? f.CssIviDeviceData_CreateQuery(data, &err) : nullptr;
                destroyData = f.CssIviDeviceData_Destroy__;
                attribute = iviDeviceNameAttribute;
            }
            if (data && query) AppendQueryNames(f, data, query, attribute, string, &err, names);
            // The query is destroyed before its data object, and each of them is destroyed even
            // when the other could not be made.
            DestroyWith(f.CssQueryData_Destroy__, query, &err);
            DestroyWith(destroyData, data, &err);
        }
    }

    // The string and the system object are released last, after every per-device object.
    if (f.SSString_Destroy__ && string) f.SSString_Destroy__(string);
    DestroyWith(f.CssSSDeviceData_Destroy__, system, &err);
}

}  // namespace sm
