// The Std and Engine tables that every runtime binds before the host's own classes: each binding
// file provides one bind function, and bindStandardTables runs them in the order of its list.
#pragma once

struct lua_State;

namespace script {

void bindByteArray(lua_State* L);      // Std.ByteArray
void bindMemoryStream(lua_State* L);   // Std.MemoryStream
void bindVector(lua_State* L);         // Engine.Vector2, Engine.Vector3
void bindSceneObject(lua_State* L);    // Engine.SceneObject, Engine.Component
void bindTime(lua_State* L);           // Engine.Time
void bindApplication(lua_State* L);    // Engine.Application
void bindLog(lua_State* L);            // Engine.Log
void bindColorRect(lua_State* L);      // Engine.Color, Engine.Rect
void bindScreenInput(lua_State* L);    // Engine.Screen, Engine.Input
void bindTexture(lua_State* L);        // Engine.Texture
void bindWidgets(lua_State* L);        // Engine.UI.Text, Engine.UI.Image, Engine.UI.RawImage
void bindCamera(lua_State* L);         // Engine.Camera

void bindStandardTables(lua_State* L);

}  // namespace script
