// `require` as Lua's own, with one difference in the message of a miss: it begins with the text of
// the host loader's searcher (its "cannot open …" line and "no file" lines), which names where a
// game's module was looked for, followed by the other searchers' messages in their order.
#pragma once

struct lua_State;
typedef int (*lua_CFunction)(lua_State* L);

namespace script {

// Replaces the global `require`; `loaderSearcher` is the entry of package.loaders whose message
// goes first.
void installRequire(lua_State* L, lua_CFunction loaderSearcher);

}  // namespace script
