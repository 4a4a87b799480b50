#include "platform/script/Runtime.h"

#include <lua.hpp>

#include <algorithm>
#include <exception>

#include "platform/engine/Engine.h"
#include "platform/engine/HostError.h"
#include "platform/engine/Log.h"
#include "platform/script/Call.h"
#include "platform/script/DebugTaps.h"
#include "platform/script/FrameDispatch.h"
#include "platform/script/NativeSearcher.h"
#include "platform/script/Print.h"
#include "platform/script/Require.h"
#include "platform/script/RefQueue.h"
#include "platform/script/StandardTables.h"
#include "platform/script/StdoutOrder.h"

extern "C" {
int luaopen_socket_core(lua_State* L);
int luaopen_mime_core(lua_State* L);
}

namespace script {
namespace {

char kRuntime;
Runtime* mainRuntime = nullptr;

struct Chunk {
  const FileLoader* loader = nullptr;
  engine::Bytes bytes;
  size_t size = 0;
  std::string error;  // set when the file was not found or the read failed
  bool missing = false;  // not found (as against found and unreadable)
};

// Reads a file through the loader; a miss gives the loader's "no file" text.
Chunk readChunk(FileLoader& loader, const std::string& name) {
  Chunk c;
  c.loader = &loader;
  try {
    int32_t size = 0;
    c.bytes = loader.ReadFile(name, size);
    if (!c.bytes) {
      c.error = "cannot open " + name + ": No such file or directory" + loader.FindFileError(name);
      c.missing = true;
      return c;
    }
    // A hook may report more than it gave.
    c.size = std::min(static_cast<size_t>(std::max<int32_t>(size, 0)), c.bytes->size());
  } catch (const std::exception& e) {
    c.error = "cannot read " + name + ": " + e.what();
  }
  return c;
}

// The chunk is named after the file as it sits in the game: the path the loader found, without the
// data directory in front, so that positions read the same whether the scripts were unpacked there
// or are read from the package.
std::string chunkNameOf(const FileLoader& loader, const std::string& name) {
  const std::string& found = loader.foundPath();
  if (found.empty()) return "@" + name;
  if (engine::Engine* e = engine::Engine::current()) {
    const std::string& data = e->persistentDataPath();
    if (!data.empty() && found.size() > data.size() + 1 && found.compare(0, data.size(), data) == 0 &&
        found[data.size()] == '/')
      return "@" + found.substr(data.size() + 1);
  }
  return "@" + found;
}

int loadChunk(lua_State* L, const Chunk& c, const std::string& name) {
  std::string chunkName = chunkNameOf(*c.loader, name);
  const int status = luaL_loadbuffer(L, reinterpret_cast<const char*>(c.bytes->data()), c.size, chunkName.c_str());
  if (status == 0 && debugTaps.chunkLoaded) [[unlikely]]
    debugTaps.chunkLoaded(debugTaps.context, chunkName.c_str() + 1);
  return status;
}

enum class Search { Found, Missed, Broken };

// Pushes a module's loaded chunk, or the error message. Every C++ object of the search lives and
// dies in here.
Search pushModule(lua_State* L, FileLoader& loader, const char* module) {
  std::string name = module;
  std::replace(name.begin(), name.end(), '.', '/');
  Chunk c = readChunk(loader, name);
  if (!c.error.empty()) {
    lua_pushlstring(L, c.error.data(), c.error.size());
    return c.missing ? Search::Missed : Search::Broken;
  }
  return loadChunk(L, c, name) == 0 ? Search::Found : Search::Broken;
}

// package.loaders entry: module names with dots made into "/" go through the loader. A miss returns
// the loader's text, so that the searchers after it are tried; a file that is there but does not
// compile is raised, as Lua's own searcher does, here where no C++ object is alive.
int searcher(lua_State* L) {
  auto* rt = static_cast<Runtime*>(lua_touserdata(L, lua_upvalueindex(1)));
  const char* module = luaL_checkstring(L, 1);
  switch (pushModule(L, rt->loader(), module)) {
    case Search::Found:
    case Search::Missed: return 1;
    case Search::Broken: break;
  }
  return lua_error(L);
}

}  // namespace

Runtime::Runtime(std::shared_ptr<FileLoader> loader, RuntimeOptions options) : Runtime(*loader, options) {
  ownedLoader_ = std::move(loader);
}

Runtime::Runtime(FileLoader& loader, RuntimeOptions options) : loader_(loader) {
  L_ = luaL_newstate();
  if (!L_) throw engine::HostError("cannot start the Lua virtual machine");
  queue_ = std::make_shared<RefQueue>(L_);
  // The message handler of native calls stays in the state's first stack slot for the VM's life.
  lua_pushcfunction(L_, tracebackHandler);
  lua_pushlightuserdata(L_, &kRuntime);
  lua_pushlightuserdata(L_, this);
  lua_rawset(L_, LUA_REGISTRYINDEX);

  // The VM's compiled-in module path, whatever LUA_PATH says.
  lua_pushboolean(L_, 1);
  lua_setfield(L_, LUA_REGISTRYINDEX, "LUA_NOENV");
  luaL_openlibs(L_);
  appendDefaultPaths();
  installSearcher();
  if (options.openLuaSocket) {
    lua_getglobal(L_, "package");
    lua_getfield(L_, -1, "preload");
    lua_pushcfunction(L_, luaopen_socket_core);
    lua_setfield(L_, -2, "socket.core");
    lua_pushcfunction(L_, luaopen_mime_core);
    lua_setfield(L_, -2, "mime.core");
    lua_pop(L_, 2);
  }
  installPrint(L_);
  installStandardOutputOrder(L_);
  if (options.bindStandardTables) {
    try {
      bindStandardTables(L_);
    } catch (...) {
      queue_->close();
      lua_close(L_);
      throw;
    }
  }

  // Made before any script runs: its loop takes the stock pcall and xpcall, whatever the globals
  // become (a debugger's stand-ins).
  try {
    frames_ = std::make_unique<FrameDispatch>(L_);
  } catch (const std::exception& e) {
    engine::Log::error(std::string("[ScriptHost] ") + e.what() + "; the frame's script calls go one by one");
  }

  if (engine::Engine* e = engine::Engine::current()) {
    engine_ = e;
    gcToken_ = e->addGarbageCollector([this] { collectGarbage(); });
  }
  if (!mainRuntime) {
    mainRuntime = this;
    if (engine_)
      engine_->scriptHeapSize = [L = L_] {
        return static_cast<int64_t>(lua_gc(L, LUA_GCCOUNT, 0)) * 1024 + lua_gc(L, LUA_GCCOUNTB, 0);
      };
  }
}

Runtime::~Runtime() {
  if (mainRuntime == this) {
    mainRuntime = nullptr;
    if (engine_ && engine::Engine::current() == engine_) engine_->scriptHeapSize = nullptr;
  }
  if (engine_ && engine::Engine::current() == engine_) engine_->removeGarbageCollector(gcToken_);
  frames_.reset();
  // Handles dropped from here on (also by objects freed while the VM closes) release nothing.
  queue_->close();
  lua_close(L_);
  loader_.Dispose();
}

Runtime* Runtime::main() { return mainRuntime; }

FrameDispatch* Runtime::frameDispatch() { return frames_.get(); }

Runtime* Runtime::of(lua_State* L) {
  lua_pushlightuserdata(L, &kRuntime);
  lua_rawget(L, LUA_REGISTRYINDEX);
  auto* rt = static_cast<Runtime*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return rt;
}

void Runtime::appendDefaultPaths() {
  lua_getglobal(L_, "package");
  lua_getfield(L_, -1, "path");
  std::string path = lua_isstring(L_, -1) ? lua_tostring(L_, -1) : "";
  lua_pop(L_, 1);
  defaultPath_ = path;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(';', start);
    if (end == std::string::npos) end = path.size();
    std::string entry = path.substr(start, end - start);
    std::replace(entry.begin(), entry.end(), '\\', '/');
    if (!entry.empty()) loader_.AddSearchPath(entry, false);
    start = end + 1;
  }
  // From now on every module load goes through the loader.
  lua_pushstring(L_, "");
  lua_setfield(L_, -2, "path");
  lua_pop(L_, 1);
}

void Runtime::installSearcher() {
  lua_getglobal(L_, "package");
  lua_getfield(L_, -1, "loaders");
  const int stock = lua_gettop(L_);
  // Preload first, then the game's own scripts and native modules, then Lua's searchers over
  // package.path (empty until a script sets it) and package.cpath.
  lua_createtable(L_, 6, 0);
  lua_rawgeti(L_, stock, 1);
  lua_rawseti(L_, -2, 1);
  lua_pushlightuserdata(L_, this);
  lua_pushcclosure(L_, searcher, 1);
  lua_rawseti(L_, -2, 2);
  pushNativeSearcher(L_, *this);
  lua_rawseti(L_, -2, 3);
  for (int i = 2; i <= 4; ++i) {
    lua_rawgeti(L_, stock, i);
    lua_rawseti(L_, -2, i + 2);
  }
  lua_setfield(L_, -3, "loaders");
  lua_pop(L_, 2);
  installRequire(L_, searcher);
}

void Runtime::runFile(const std::string& name) { runChunk(name, nullptr); }

void Runtime::runStartFile(const std::string& name, const std::vector<std::string>& arguments) {
  runChunk(name, &arguments);
}

void Runtime::runChunk(const std::string& name, const std::vector<std::string>* arguments) {
  Chunk c = readChunk(loader_, name);
  if (!c.error.empty()) throw engine::HostError(c.error);
  int top = lua_gettop(L_);
  if (loadChunk(L_, c, name) != 0) {
    std::string message = lua_tostring(L_, -1);
    lua_settop(L_, top);
    throw engine::HostError(message);
  }
  int count = 0;
  if (arguments) {
    // As Lua's own interpreter: arg[0] is the script, arg[1..n] its arguments, also passed as `...`.
    lua_createtable(L_, int(arguments->size()), 1);
    const std::string script = chunkNameOf(loader_, name).substr(1);
    lua_pushlstring(L_, script.data(), script.size());
    lua_rawseti(L_, -2, 0);
    for (const std::string& a : *arguments) {
      lua_pushlstring(L_, a.data(), a.size());
      lua_rawseti(L_, -2, ++count);
    }
    lua_setglobal(L_, "arg");
    if (!lua_checkstack(L_, count + 1)) {
      lua_settop(L_, top);
      throw engine::HostError("too many arguments for the start script: " + std::to_string(count));
    }
    for (const std::string& a : *arguments) lua_pushlstring(L_, a.data(), a.size());
  }
  c = {};
  protectedCall(L_, count, 0);
  lua_settop(L_, top);
}

void Runtime::runString(const std::string& source, const std::string& chunkName) {
  int top = lua_gettop(L_);
  if (luaL_loadbuffer(L_, source.data(), source.size(), chunkName.c_str()) != 0) {
    std::string message = lua_tostring(L_, -1);
    lua_settop(L_, top);
    throw engine::HostError(message);
  }
  protectedCall(L_, 0, 0);
  lua_settop(L_, top);
}

FunctionRef Runtime::findFunction(const std::string& name) {
  lua_getglobal(L_, name.c_str());
  FunctionRef fn = FunctionRef::at(L_, -1);
  lua_pop(L_, 1);
  return fn;
}

FunctionRef Runtime::getFunction(const std::string& name) {
  FunctionRef fn = findFunction(name);
  if (!fn) engine::Log::warning("[ScriptHost] script function " + name + " not found");
  return fn;
}

bool Runtime::call(const FunctionRef& fn, const std::string& arg) {
  try {
    Call c(fn);
    c.arg(arg).invoke(0);
    return true;
  } catch (const engine::HostError& e) {
    engine::Log::error(e.what());
    return false;
  }
}

bool Runtime::call(const FunctionRef& fn) {
  try {
    Call c(fn);
    c.invoke(0);
    return true;
  } catch (const engine::HostError& e) {
    engine::Log::error(e.what());
    return false;
  }
}

void Runtime::flushReleases() {
  if (frames_ && outsideScripts()) frames_->sync();
  queue_->flush();
}
size_t Runtime::pendingReleases() const { return queue_->pending(); }
void Runtime::collectGarbage() {
  if (frames_ && outsideScripts()) frames_->sync();
  lua_gc(L_, LUA_GCCOLLECT, 0);
}

}  // namespace script
