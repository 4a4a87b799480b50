// Script binding of FileUtils: every operation as a static function of the global FileUtils table.
#include "boot/FileUtils.h"
#include "platform/script/Binder.h"
#include "platform/script/Adapt.h"
#include "platform/script/Value.h"

namespace {
using script::adapt;
using script::check;
using script::push;

// The object carries no data, as all of FileUtils is static; it lets scripts construct the class
// as well as call its table.
int l_new(lua_State* L) {
  push(L, std::make_shared<FileUtils>());
  return 1;
}

// Returns one table, numbered from 1 in the sorted order of FileUtils::getFiles; a directory with
// no matching files gives an empty table, not nil.
int l_getFiles(lua_State* L) {
  // One check after the other, so that an error names the first bad argument.
  std::string path = check<std::string>(L, 1);
  // Arguments that do not fit the single-string form are read as (path, pattern), so a second
  // argument of the wrong type is reported by this check.
  std::vector<std::string> files =
      script::takes<std::string>(L) ? FileUtils::getFiles(path) : FileUtils::getFiles(path, check<std::string>(L, 2));
  lua_createtable(L, static_cast<int>(files.size()), 0);
  for (size_t i = 0; i < files.size(); ++i) {
    push(L, files[i]);
    // lua_rawseti pops the string, which leaves the table on top for the next round and for the
    // return. Element 0 goes to slot 1.
    lua_rawseti(L, -2, static_cast<int>(i + 1));
  }
  return 1;
}

// The test is on the exact Lua type, so a number is not taken as text although Lua could convert
// it; everything but a string goes to the byte array check.
int l_create(lua_State* L) {
  std::string path = check<std::string>(L, 1);
  // A script string is the text form, a byte array the byte form.
  if (lua_type(L, 2) == LUA_TSTRING) FileUtils::create(path, check<std::string>(L, 2));
  else FileUtils::create(path, check<engine::Bytes>(L, 2));
  return 0;
}
using K = script::Kind;
using Names = std::vector<std::string>;
// getFiles and create are overloaded, so adapt cannot be given their address; they have
// handwritten functions and list their signatures here. "delete" maps to delete_ because the plain
// word is reserved in C++.
const script::Member members[] = {
    {"getFiles", K::Static, &l_getFiles, nullptr, script::typed<Names(std::string), Names(std::string, std::string)>},
    {"copy", K::Static, &adapt<&FileUtils::copy>},
    {"exists", K::Static, &adapt<&FileUtils::exists>},
    {"fileExists", K::Static, &adapt<&FileUtils::fileExists>},
    {"AddSearchPath", K::Static, &adapt<&FileUtils::AddSearchPath>},
    {"RemoveSeachPath", K::Static, &adapt<&FileUtils::RemoveSeachPath>},
    {"createDir", K::Static, &adapt<&FileUtils::createDir>},
    {"read", K::Static, &adapt<&FileUtils::read>},
    {"create", K::Static, &l_create, nullptr, script::typed<void(std::string, std::string), void(std::string, engine::Bytes)>},
    {"delete", K::Static, &adapt<&FileUtils::delete_>},
    {"writeAppend", K::Static, &adapt<&FileUtils::writeAppend>},
    {"getSize", K::Static, &adapt<&FileUtils::getSize>},
    {"getLastWriteTime", K::Static, &adapt<&FileUtils::getLastWriteTime>},
    {"bytesToString", K::Static, &adapt<&FileUtils::bytesToString>},
    {"Md5Sum", K::Static, &adapt<&FileUtils::Md5Sum>},
    {"DeleteDirectory", K::Static, &adapt<&FileUtils::DeleteDirectory>},
};
}  // namespace

const script::MemberDoc fileUtilsDocs[] = {
    {"New", "An object without state; every function is on the class."},
    {"getFiles", "The files in the directory path, those matching pattern (* and ?) when given.", "path, pattern"},
    {"copy", "Copies a file to destPath.", "srcPath, destPath"},
    {"exists", "Whether a directory is at path.", "path"},
    {"fileExists", "Whether a file is at path.", "path"},
    {"AddSearchPath", "Adds a search pattern to the script loader.", "path"},
    {"RemoveSeachPath", "Removes a search pattern from the script loader.", "path"},
    {"createDir", "Creates the directory and those above it.", "path"},
    {"read", "The file's text, or nil when it cannot be opened.", "path"},
    {"create", "Creates or replaces the file with content.", "path, content"},
    {"delete", "Deletes the file.", "path"},
    {"writeAppend", "Appends text to the file.", "path, text"},
    {"getSize", "The file's size in bytes.", "path"},
    {"getLastWriteTime", "When the file was last written, in Unix seconds.", "path"},
    {"bytesToString", "The bytes as text.", "bytes"},
    {"Md5Sum", "The MD5 of text, as lower-case hex.", "text"},
    {"DeleteDirectory", "Deletes the directory with everything in it.", "path"},
};

void bindFileUtils(lua_State* L) {
  script::registerClass(L, {.name = "FileUtils",
                            .kind = script::ClassKind::Plain,
                            .type = script::typeOf<FileUtils>(),
                            .construct = &l_new,
                            .constructTypes = script::typed<std::shared_ptr<FileUtils>()>,
                            .members = members,
                            .doc = "Files and directories on disk, by path, for scripts; errors are script errors.",
                            .docs = fileUtilsDocs});
}
