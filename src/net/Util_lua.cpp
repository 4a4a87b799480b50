// Script binding of Util: its operations as static functions of the global Util table.
#include "net/Util.h"
#include "platform/script/Adapt.h"
#include "platform/script/Binder.h"
#include "platform/script/Value.h"

namespace {
using script::adapt;

// The script receives shared ownership of the new object, the single result counted by the return
// value.
int l_new(lua_State* L) {
  script::push(L, std::make_shared<Util>());
  return 1;
}

using K = script::Kind;
// Each entry goes through adapt, so a changed signature in Util needs no edit here, but a renamed
// function does.
const script::Member members[] = {
    {"str2file", K::Static, &adapt<&Util::str2file>},
    {"file2str", K::Static, &adapt<&Util::file2str>},
    {"installAPK", K::Static, &adapt<&Util::installAPK>},
};
}  // namespace

const script::MemberDoc utilDocs[] = {
    {"New", "An object without state; every function is on the class."},
    {"str2file", "Writes text to the file, replacing it; the directory must exist.", "text, path"},
    {"file2str", "The file's whole text, or nil when it cannot be opened.", "path"},
    {"installAPK", "Starts the platform's installer on the package file; \"\" on success, else the error. retry lets the system choose the installer.", "path, retry"},
};

void bindUtil(lua_State* L) {
  script::registerClass(L, {.name = "Util",
                            .kind = script::ClassKind::Plain,
                            .type = script::typeOf<Util>(),
                            .construct = &l_new,
                            .constructTypes = script::typed<std::shared_ptr<Util>()>,
                            .members = members,
                            .doc = "Device calls: handing a package to the installer, and whole text files.",
                            .docs = utilDocs});
}
