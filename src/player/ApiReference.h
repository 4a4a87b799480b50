// `luahost api`: the script surface as the binder registers it, read from a freshly started runtime,
// written as Markdown, as a definition file for the Lua language server, or as a luacheck
// configuration of the host's globals.
#pragma once
#include <string>

struct ApiOptions;

std::string apiMarkdown();
std::string apiLuaLanguageServer();
std::string apiLuacheck();
int writeApi(const ApiOptions& options);
