// Script binding of AndroidZip, a component: no New; class-wide reads and the support switch.
#include "package/AndroidZip.h"
#include "platform/script/Adapt.h"
#include "platform/script/Binder.h"
#include "platform/script/Value.h"

namespace {
using script::adapt;
using script::getter;
using script::setter;

using K = script::Kind;
const script::Member members[] = {
    {"init", K::Static, &adapt<&AndroidZip::init>},
    {"loadZipFile", K::Static, &adapt<&AndroidZip::loadZipFile>},
    {"hasZipFile", K::Static, &adapt<&AndroidZip::hasZipFile>},
    {"getFileLength", K::Static, &adapt<&AndroidZip::getFileLength>},
    {"support", K::StaticField, &getter<&AndroidZip::support>, &setter<&AndroidZip::support>},
};
}  // namespace

void bindAndroidZip(lua_State* L) {
  script::registerClass(L, {.name = "AndroidZip",
                            .kind = script::ClassKind::Component,
                            .type = script::typeOf<AndroidZip>(),
                            .members = members,
                            .component = script::componentOps<AndroidZip>()});
}
