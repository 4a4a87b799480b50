// The Lua virtual machine (LuaJIT): start-up with the host's file loader as the only source of
// modules, print into the engine log, the engine's full garbage collection, global function lookup
// and logged calls, and the deferred release of function and table handles. One runtime is the main one (Runtime::main()).
// Main thread only; handles may be dropped on other threads (their release is queued).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/script/Callback.h"
#include "platform/script/FileLoader.h"
#include "platform/script/Ref.h"
#include "platform/script/WrapperCache.h"

struct lua_State;
namespace engine {
class Engine;
}

namespace script {

class RefQueue;
class FrameDispatch;

struct RuntimeOptions {
  bool openLuaSocket = true;  // socket.core and mime.core in package.preload
  // Binds the Std and Engine tables; off gives a bare VM (for tests of the loader alone).
  bool bindStandardTables = true;
};

class Runtime {
 public:
  // Starts the VM: opens its libraries, appends the VM's default module path entries to the end of
  // the loader's list, empties package.path, installs the loader's module searcher, replaces print
  // and binds the Std and Engine tables. Registers a full GC with the running engine, if any.
  Runtime(FileLoader& loader, RuntimeOptions options = {});
  // The same, holding a share of the loader for as long as the VM runs.
  Runtime(std::shared_ptr<FileLoader> loader, RuntimeOptions options = {});
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The state's first stack slot holds the message handler of native calls for the VM's life (Call.h):
  // native code outside any script never sets the stack top below 1.

  // The main runtime: the first one started and still running; null before start.
  static Runtime* main();
  // The runtime that owns a state (also a coroutine of it).
  static Runtime* of(lua_State* L);

  lua_State* state() const { return L_; }
  // The VM's compiled-in package.path, which the loader's list took over (package.path is empty).
  const std::string& defaultPath() const { return defaultPath_; }
  FileLoader& loader() const { return loader_; }

  // Loads a file through the loader and runs it; throws engine::HostError with the script's message
  // (with traceback) or "cannot open NAME: No such file or directory" + the loader's "no file" text.
  void runFile(const std::string& name);
  // The same for the start script, with the global `arg` made as Lua's interpreter makes it
  // (arg[0] the script as it sits in the game, then the arguments, which the chunk also gets as ...).
  void runStartFile(const std::string& name, const std::vector<std::string>& arguments);
  // Runs a chunk of source text; errors as runFile.
  void runString(const std::string& source, const std::string& chunkName = "=chunk");

  // Global function by name, or an absent handle (the miss is logged).
  FunctionRef getFunction(const std::string& name);
  // The same for functions a game may leave out: a miss is not logged.
  FunctionRef findFunction(const std::string& name);
  // Calls with one string argument / no argument; a script error is logged at error level (with
  // traceback) and contained. Returns false on error or an absent handle.
  bool call(const FunctionRef& fn, const std::string& arg);
  bool call(const FunctionRef& fn);

  // Frees the references of dropped handles (main thread; the client component calls it every
  // frame and at shutdown).
  void flushReleases();
  size_t pendingReleases() const;
  void collectGarbage();

  const std::shared_ptr<RefQueue>& refQueue() const { return queue_; }
  // The loop that makes the frame's moments of script components; null when it could not be set up
  // (the components are then called one by one).
  FrameDispatch* frameDispatch();

  // The weak cache of callback wrappers over this runtime's functions.
  WrapperCache<WrapperBase>& wrapperCache() { return wrappers_; }

 private:
  void installSearcher();
  void runChunk(const std::string& name, const std::vector<std::string>* arguments);
  void appendDefaultPaths();

  std::shared_ptr<FileLoader> ownedLoader_;
  FileLoader& loader_;
  lua_State* L_ = nullptr;
  std::string defaultPath_;
  std::shared_ptr<RefQueue> queue_;
  engine::Engine* engine_ = nullptr;
  int gcToken_ = 0;
  WrapperCache<WrapperBase> wrappers_;
  std::unique_ptr<FrameDispatch> frames_;
};

}  // namespace script
