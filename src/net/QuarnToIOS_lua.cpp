// Script binding of QuarnToIOS: its entry points as static functions of the global QuarnToIOS table.
#include "net/QuarnToIOS.h"
#include "platform/script/Adapt.h"
#include "platform/script/Binder.h"
#include "platform/script/Value.h"

namespace {
using script::adapt;

// The class has static functions and no data, so one instance is as good as another and scripts
// can call the functions without making any.
int l_new(lua_State* L) {
  script::push(L, std::make_shared<QuarnToIOS>());
  return 1;
}

using K = script::Kind;
// Each adapter is built from the function it names, so a changed parameter list in the header also
// changes what scripts must pass, with no edit here.
const script::Member members[] = {
    {"getIDFA", K::Static, &adapt<&QuarnToIOS::getIDFA>},
    {"isPhoneX", K::Static, &adapt<&QuarnToIOS::isPhoneX>},
    {"CallStatic", K::Static, &adapt<&QuarnToIOS::CallStatic>},
};
}  // namespace

// The last string of CallStatic names its arguments in call order, methodName then jsonStr; the
// other entries take none and leave it out.
const script::MemberDoc quarnToIOSDocs[] = {
    {"New", "An object without state; every function is on the class."},
    {"getIDFA", "The advertising identifier: \"\" here."},
    {"isPhoneX", "Whether the device has a notch: false here."},
    {"CallStatic", "Calls a native method with JSON arguments: logged here.", "method, json"},
};

void bindQuarnToIOS(lua_State* L) {
  // The signature in constructTypes must stay in step with l_new, which takes nothing and pushes a
  // shared_ptr.
  script::registerClass(L, {.name = "QuarnToIOS",
                            .kind = script::ClassKind::Plain,
                            .type = script::typeOf<QuarnToIOS>(),
                            .construct = &l_new,
                            .constructTypes = script::typed<std::shared_ptr<QuarnToIOS>()>,
                            .members = members,
                            .doc = "What the iOS build answers natively; here the calls are logged and give neutral answers.",
                            .docs = quarnToIOSDocs});
}
