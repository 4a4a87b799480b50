// The 56 registered callback types, generated from one table: each row is a distinct type (its own
// tag, even where signatures coincide) with its display name, in registration order. Host fields
// declare these types (`script::ActionInt onRecv;`) and test them before calling (`if (onRecv)`).
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/engine/Bytes.h"
#include "platform/engine/EngineCallbackTypes.h"
#include "platform/engine/Vector.h"
#include "platform/script/Callback.h"
#include "platform/engine/MemoryStream.h"
#include "platform/script/Ref.h"

// Records of host classes handed to callbacks; their classes define them.
class YmStartSendData;
// A forward declaration is enough here because the table names this class only inside
// std::shared_ptr, in rows 12 and 51, and a shared_ptr to an incomplete type can be declared,
// copied and destroyed: its deleter was fixed where the object was first handed to a shared_ptr.
// Code that creates the object or reads its members needs the full definition. The declaration has
// to stay at global scope. Inside namespace script the rows would pick up a different class,
// script::MiscINFO, and their callbacks would no longer accept pointers to the global one.
class MiscINFO;  // Misc.INFO

namespace script {

// X(row, Name, "display name", Result, Arguments...) in registration order. The size argument of
// READ_FILE_PROXY is by reference: scripts get its value, the native caller keeps its own.
#define LUAHOST_CALLBACK_TYPES(X)                                                                              \
  X(1, Action, "Callback", void)                                                                               \
  X(2, EventAction, "Engine.Events.EventAction", void)                                                         \
  X(3, PredicateInt, "Predicate<int>", bool, int32_t)                                                          \
  X(4, ActionInt, "Callback<int>", void, int32_t)                                                              \
  X(5, ComparisonInt, "Comparison<int>", int32_t, int32_t, int32_t)                                           \
  X(6, FuncIntInt, "Function<int,int>", int32_t, int32_t)                                                      \
  X(7, ActionIntString, "Callback<int,string>", void, int32_t, const std::string&)                             \
  X(8, ActionIntUInt64, "Callback<int,uint64>", void, int32_t, uint64_t)                                       \
  X(9, ActionStartSendData, "Callback<YmStartSendData>", void, std::shared_ptr<YmStartSendData>)               \
  X(10, ActionUInt64StringStringInt, "Callback<uint64,string,string,int>", void, uint64_t, const std::string&, \
    const std::string&, int32_t)                                                                               \
  X(11, ActionIntUInt64String, "Callback<int,uint64,string>", void, int32_t, uint64_t, const std::string&)     \
  X(12, ActionStringInfo, "Callback<string,Misc.INFO>", void, const std::string&, std::shared_ptr<MiscINFO>)   \
  X(13, ReadFileProxy, "LuaFileUtils.READ_FILE_PROXY", engine::Bytes, const std::optional<std::string>&,       \
    int32_t&)                                                                                                  \
  X(14, ExistsFileProxy, "LuaFileUtils.EXISTS_FILE_PROXY", bool, const std::string&)                           \
  X(15, CameraCallback, "Engine.Camera.CameraCallback", void, std::shared_ptr<engine::Camera>)                 \
  X(16, AdvertisingIdCallback, "Engine.Application.AdvertisingIdentifierCallback", void, const std::string&,   \
    bool, const std::string&)                                                                                  \
  X(17, LowMemoryCallback, "Engine.Application.LowMemoryCallback", void)                                       \
  X(18, LogCallback, "Engine.Application.LogCallback", void, const std::string&, const std::string&,           \
    engine::LogKind)                                                                                           \
  X(19, ActionBool, "Callback<bool>", void, bool)                                                              \
  X(20, ActionString, "Callback<string>", void, const std::string&)                                            \
  X(21, FuncBool, "Function<bool>", bool)                                                                      \
  X(22, SceneLoadedAction, "Engine.Events.EventAction<Scene,SceneLoadMode>", void, engine::Scene,              \
    engine::SceneLoadMode)                                                                                     \
  X(23, SceneAction, "Engine.Events.EventAction<Scene>", void, engine::Scene)                                  \
  X(24, SceneChangedAction, "Engine.Events.EventAction<Scene,Scene>", void, engine::Scene, engine::Scene)      \
  X(25, AudioReadCallback, "Engine.AudioSample.ReadCallback", void, std::shared_ptr<engine::FloatArray>)       \
  X(26, AudioPositionCallback, "Engine.AudioSample.PositionCallback", void, int32_t)                           \
  X(27, ActionLoadRequest, "Callback<Engine.LoadRequest>", void, std::shared_ptr<engine::LoadRequest>)         \
  X(28, UiEventAction, "Engine.Events.EventAction<UiEventData>", void, std::shared_ptr<engine::UiEventData>)   \
  X(29, FontTextureRebuiltCallback, "Engine.Font.TextureRebuiltCallback", void)                                \
  X(30, ActionFont, "Callback<Engine.Font>", void, std::shared_ptr<engine::Font>)                              \
  X(31, ReapplyLayoutCallback, "Engine.LayoutRect.ReapplyCallback", void, std::shared_ptr<engine::LayoutRect>) \
  X(32, WillRenderCanvasCallback, "Engine.Canvas.WillRenderCallback", void)                                    \
  X(33, ValidateInputCallback, "Engine.UI.TextInput.ValidateCallback", char16_t, const std::string&, int32_t,  \
    char16_t)                                                                                                  \
  X(34, StringEventAction, "Engine.Events.EventAction<string>", void, const std::string&)                      \
  X(35, IntEventAction, "Engine.Events.EventAction<int>", void, int32_t)                                       \
  X(36, BoolEventAction, "Engine.Events.EventAction<bool>", void, bool)                                        \
  X(37, FloatEventAction, "Engine.Events.EventAction<float>", void, float)                                     \
  X(38, Vector2EventAction, "Engine.Events.EventAction<Vector2>", void, engine::Vector2)                       \
  X(39, TableEventAction, "Engine.Events.EventAction<table>", void, const TableRef&)                            \
  X(40, BoneUpdateCallback, "Skeleton.BoneUpdateCallback", void, std::shared_ptr<engine::AnimatedSkeleton>)    \
  X(41, MeshGeneratorCallback, "Skeleton.MeshGeneratorCallback", void, engine::MeshGeneratorBuffers)           \
  X(42, ActionStringInt, "Callback<string,int>", void, const std::optional<std::string>&, int32_t)                            \
  X(43, ActionIntInt, "Callback<int,int>", void, int32_t, int32_t)                                             \
  X(44, Vector3EventAction, "Engine.Events.EventAction<Vector3>", void, engine::Vector3)                       \
  X(45, CollisionEventAction, "Engine.Events.EventAction<CollisionRecord>", void,                              \
    std::shared_ptr<engine::CollisionRecord>)                                                                  \
  X(46, CreateFileCallback, "Misc.CREATE_FILE", void, const std::string&, const engine::Bytes&)                \
  X(47, StreamDecompress, "BF.STREAM_DECOMPRESS", std::shared_ptr<engine::MemoryStream>, std::shared_ptr<engine::MemoryStream>) \
  X(48, StreamDecompressSize, "BF.STREAM_DECOMPRESS_SIZE", std::shared_ptr<engine::MemoryStream>,                     \
    std::shared_ptr<engine::MemoryStream>, int64_t)                                                                    \
  X(49, DecCallback, "Misc.DEC", void, const engine::Bytes&, int32_t, int32_t, const engine::Bytes&, int32_t,  \
    int32_t)                                                                                                   \
  X(50, DechCallback, "Misc.DECH", void, const engine::Bytes&, int32_t, int32_t, const engine::Bytes&, int32_t, \
    int32_t)                                                                                                   \
  X(51, ActionStringStringInfo, "Callback<string,string,Misc.INFO>", void, const std::optional<std::string>&,  \
    const std::string&, std::shared_ptr<MiscINFO>)                                                             \
  X(52, ActionStringStringBytes, "Callback<string,string,ByteArray>", void, const std::optional<std::string>&, \
    const std::string&, const engine::Bytes&)                                                                  \
  X(53, ActionStringStringPointer, "Callback<string,string,pointer,int>", void,                                 \
    const std::optional<std::string>&, const std::string&, void*, int32_t)                                     \
  X(54, ReadFileTypeProxy, "AndroidHelper.READ_FILE_TYPE_PROXY", int32_t, const std::string&)                  \
  X(55, ActionStringBundleRequest, "Callback<string,Engine.BundleRequest>", void, const std::string&,          \
    std::shared_ptr<engine::BundleRequest>)                                                                    \
  X(56, LuaFileRaw, "LuaFileUtils.LUA_FILE_RAW", std::optional<std::string>, const std::string&)

// Turns one row into a tag struct and an alias. Row 4 becomes ActionIntTag, with number 4 and name
// "Callback<int>", and ActionInt = Callback<ActionIntTag, void, int32_t>. The variadic part takes
// the result type first and then the arguments, so a row without arguments, such as row 1, still
// passes void. The tag keeps rows 4 and 35 apart although both are void(int32_t): without it
// ActionInt and IntEventAction would be one type and would share whatever is kept per type, such
// as CallbackSlots and typeOf. The parameter Name and the member name differ by case alone, so the
// preprocessor leaves the member as it is.
#define LUAHOST_DECLARE_CALLBACK(row, Name, display, ...) \
  struct Name##Tag {                                      \
    static constexpr int number = row;                    \
    static constexpr const char* name = display;          \
  };                                                      \
  using Name = Callback<Name##Tag, __VA_ARGS__>;
// The rows are expanded here, not where the table is defined, so each type they name must be
// declared above this line, and the tags and aliases land in namespace script. The helper macro is
// dropped afterwards while LUAHOST_CALLBACK_TYPES stays defined, so an includer can run a macro of
// its own over the same rows. A new row goes at the end with the next number, 57, since a row
// inserted earlier would shift the numbers after it. CALLBACK_TYPE_COUNT is a literal, not derived
// from the table, and has to be raised along with it.
LUAHOST_CALLBACK_TYPES(LUAHOST_DECLARE_CALLBACK)
#undef LUAHOST_DECLARE_CALLBACK

inline constexpr int CALLBACK_TYPE_COUNT = 56;

}  // namespace script
