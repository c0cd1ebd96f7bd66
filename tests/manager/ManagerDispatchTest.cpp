// The manager answers the plain late-bound GetInstrSession itself, as the type library's dispatch would.
#include <gtest/gtest.h>

#include <tuple>

#include "com/ComClient.h"

namespace {

using namespace sm;
using namespace sm::testing;

// The same call through the type library's standard dispatch, on the manager's vtable.
LateResult TypeLibraryInvoke(IInstrSessionMgr* manager, const Arguments& arguments) {
    ComPtr<ITypeInfo> info;
    EXPECT_EQ(manager->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.Put()), S_OK);
    ComPtr<IUnknown> standard;
    EXPECT_EQ(::CreateStdDispatch(nullptr, manager, info.Get(), standard.Put()), S_OK);
    return Invoke(standard.As<IDispatch>().Get(), L"GetInstrSession", DISPATCH_METHOD, arguments);
}

// Fault caught: the quick path handed back another variant type or session than the type library
// does, or lost the error's code and text on a name that is no session name.
TEST(ManagerDispatch, PlainGetInstrSessionAnswersAsTheTypeLibrary) {
    auto manager = CreateManager();
    auto kept = GetSession(manager.Get(), L"CUSTOM::LateBound");
    for (const wchar_t* name : {L"  custom::latebound ", L"Foo::Bar"}) {
        Arguments arguments;
        arguments.Text(name).Bool(false);
        LateResult quick = Invoke(manager.Get(), L"GetInstrSession", DISPATCH_METHOD, arguments);
        LateResult typeLibrary = TypeLibraryInvoke(manager.Get(), arguments);
        EXPECT_EQ(std::tie(quick.result, quick.code, quick.description, quick.value->vt),
                  std::tie(typeLibrary.result, typeLibrary.code, typeLibrary.description, typeLibrary.value->vt))
            << Text(Bstr(name).Get());
        EXPECT_EQ(quick.value->pdispVal, typeLibrary.value->pdispVal);  // the same session, or null after a failure
    }
}

}  // namespace
