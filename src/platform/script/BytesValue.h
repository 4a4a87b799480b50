// Std.ByteArray and Std.MemoryStream on the script side: FFI structs over host memory that they keep
// alive (an engine::Bytes buffer, a MemoryStream's state). Scripts index them in compiled code; native
// users hold the same memory. A buffer keeps its length once scripts have it (engine::FixedBuffer).
#pragma once
#include <lua.hpp>

#include <memory>
#include <optional>

#include "platform/engine/Bytes.h"
#include "platform/engine/MemoryStream.h"

namespace script {

struct FfiKind;

// Push the one script object of a buffer or stream; null pushes nil. One handed over (moved in) by
// its only holder is made without a look for an older object, which cannot exist.
void pushByteArray(lua_State* L, const engine::Bytes& bytes);
void pushByteArray(lua_State* L, engine::Bytes&& bytes);
void pushMemoryStream(lua_State* L, const std::shared_ptr<engine::MemoryStream>& stream);
void pushMemoryStream(lua_State* L, std::shared_ptr<engine::MemoryStream>&& stream);
// The buffer or stream at idx; nil gives null, anything else none.
std::optional<engine::Bytes> toByteArray(lua_State* L, int idx);
std::optional<std::shared_ptr<engine::MemoryStream>> toMemoryStream(lua_State* L, int idx);
bool isByteArray(lua_State* L, int idx);
bool isMemoryStream(lua_State* L, int idx);
// The kind of Std.ByteArray, whose struct the stream's source names.
const FfiKind& byteArrayKind();

}  // namespace script
