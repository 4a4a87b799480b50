// Script binding of AndroidZip, a component: no New; class-wide reads and the support switch.
#include "package/AndroidZip.h"
#include "platform/script/Adapt.h"
#include "platform/script/Binder.h"
#include "platform/script/CallbackValue.h"
#include "platform/script/Value.h"

namespace {
using script::adapt;
using script::getter;
using script::setter;

// unzip(assetFilePath, isSave, saveFilePath, callback): a nil saveFilePath is "".
int l_unzip(lua_State* L) {
  // The component is argument 1, so the script's own arguments start at index 2.
  auto& zip = script::self<AndroidZip>(L);
  auto assetFilePath = script::check<std::string>(L, 2);
  bool isSave = script::check<bool>(L, 3);
  auto saveFilePath = script::opt<std::string>(L, 4, std::string());
  // Returns at once when the request is accepted, and the callback then runs from a later
  // update(). A refused request calls it before this returns.
  zip.unzip(assetFilePath, isSave, saveFilePath, script::check<AndroidZip::Completion>(L, 5));
  return 0;
}

using K = script::Kind;
// The adapt entries are built from the C++ function itself, signature included. l_unzip takes only
// a lua_State, so its script signature is spelled out beside it and has to be changed together
// with the argument checks above. The optional string there is the saveFilePath that may be nil.
const script::Member members[] = {
    {"init", K::Static, &adapt<&AndroidZip::init>},
    {"loadZipFile", K::Static, &adapt<&AndroidZip::loadZipFile>},
    {"hasZipFile", K::Static, &adapt<&AndroidZip::hasZipFile>},
    {"getFileLength", K::Static, &adapt<&AndroidZip::getFileLength>},
    {"unzip", K::Method, &l_unzip, nullptr,
     script::typed<void(std::string, bool, std::optional<std::string>, AndroidZip::Completion)>},
    {"support", K::StaticField, &getter<&AndroidZip::support>, &setter<&AndroidZip::support>},
};
}  // namespace

// Uses the same names as members, so a rename there needs one here too. The last text lists the
// parameters in call order; support is a field and has none.
const script::MemberDoc androidZipDocs[] = {
    {"init", "Sets up the package reader; support true reads the scripts straight from the package.", "support"},
    {"loadZipFile", "The packaged file's bytes: a buffer of its own when isNew, else a shared cached one valid until the next read of its size.", "path, isNew"},
    {"hasZipFile", "Whether the package has the file.", "path"},
    {"getFileLength", "The packaged file's length in bytes, -1 when absent.", "path"},
    {"unzip", "Reads the packaged file on the worker, saving it to savePath when save is true; done(error, path, bytes) on a later frame.", "path, save, savePath, done"},
    {"support", "Whether scripts are read straight from the package."},
};

void bindAndroidZip(lua_State* L) {
  // Designated initialisers have to follow the declaration order of the struct's fields, so a new
  // one cannot be put just anywhere in this list.
  script::registerClass(L, {.name = "AndroidZip",
                            .kind = script::ClassKind::Component,
                            .type = script::typeOf<AndroidZip>(),
                            .members = members,
                            .component = script::componentOps<AndroidZip>(),
                            .doc = "Files inside the installed package by asset path, read at once or on the package worker.",
                            .docs = androidZipDocs});
}
