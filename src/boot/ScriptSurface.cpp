#include "boot/ScriptSurface.h"

#include "bridge/DelegateFactory.h"

// Each binding file beside its class defines one of these.
void bindCommonInterface(lua_State* L);
void bindYmChat(lua_State* L);
void bindYmStartSendData(lua_State* L);
void bindYmCustomMessage(lua_State* L);
void bindLuaBehaviour(lua_State* L);
void bindRawGraphic(lua_State* L);
void bindDebuggerX(lua_State* L);
void bindWebDownload(lua_State* L);
void bindSocketManager(lua_State* L);
void bindEventer(lua_State* L);
void bindFileUtils(lua_State* L);
void bindUtil(lua_State* L);
void bindQuarnToIOS(lua_State* L);
void bindMisc(lua_State* L);
void bindMiscINFO(lua_State* L);
void bindQXBF(lua_State* L);
void bindAndroidZip(lua_State* L);
void bindAndroidHelper(lua_State* L);
void bindLuaFileUtils(lua_State* L);
void bindLuaBehaviourValueData(lua_State* L);
void bindSevenZipHelper(lua_State* L);
void bindDelegateFactory(lua_State* L);
namespace script {
void bindBundle(lua_State* L);  // Engine.Bundle, Engine.BundleRequest
void bindReport(lua_State* L);  // Engine.Report
}

namespace {
using Binding = void (*)(lua_State*);

// The global table first, then the binding layer's namespace table, then the nested tables. Classes
// of the other subsystems take their places here as they arrive.
constexpr Binding bindings[] = {
    &bindCommonInterface,
    &bindYmChat,
    &bindYmStartSendData,
    &bindYmCustomMessage,
    &bindLuaBehaviour,
    &bindRawGraphic,
    &bindWebDownload,
    &bindSocketManager,
    &bindEventer,
    &bindFileUtils,
    &bindUtil,
    &bindQuarnToIOS,
    &bindMisc,
    &bindAndroidZip,
    &bindAndroidHelper,
    &bindDebuggerX,
    &bindLuaFileUtils,
    &script::bindBundle,
    &script::bindReport,
    &bindLuaBehaviourValueData,
    &bindMiscINFO,
    &bindSevenZipHelper,
    &bindQXBF,
};
}  // namespace

void registerScriptSurface(lua_State* L) {
  for (Binding bind : bindings) bind(L);
  // The callback registry right after the classes; then the classes of the callback objects.
  DelegateFactory::Init();
  bindDelegateFactory(L);
}
