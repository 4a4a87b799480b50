// What a script writes to standard output itself (io.write, io.stdout:write) and what it prints
// (log lines, written once a frame) reach standard output in the order the script made them: just
// before a script's own write, the console's pending log lines are written out. print keeps its
// FFI path, so a loop that only prints stays compiled and pays nothing for this.
#pragma once

struct lua_State;

namespace script {

// Writes out the console's pending lines; set by whoever owns the console while it is standard
// output, null otherwise. Called through the FFI on the main thread: must not throw or call Lua.
using BeforeStandardOutput = void (*)(void* context);
void setBeforeStandardOutput(BeforeStandardOutput hook, void* context);

// Wraps io.write and the files' write method of L; needs the FFI library open.
void installStandardOutputOrder(lua_State* L);

}  // namespace script
