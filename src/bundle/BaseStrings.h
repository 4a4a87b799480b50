// The shared-string table of type-tree names: common type and field names laid out as one text of
// NUL-ended names, each keyed by the byte offset of its first character. Type trees refer to these
// names by key instead of carrying them in their own string buffer.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

class BaseStrings {
 public:
  static constexpr std::array<std::string_view, 101> names = {
      "SInt8", "UInt8", "short", "SInt16", "UInt16", "unsigned short", "int", "SInt32", "UInt32",
      "unsigned int", "Type*", "long long", "SInt64", "UInt64", "unsigned long long", "float", "double", "bool",
      "char", "string", "TypelessData", "Array", "data", "size", "first", "second", "vector", "map", "pair",
      "m_Name", "m_Enabled", "m_Script", "m_SceneObject", "m_Components", "m_Layer", "m_IsActive", "m_Parent",
      "m_Children", "m_LocalPosition", "m_LocalRotation", "m_LocalScale", "m_Size", "m_Data", "m_PixelWidth",
      "m_PixelHeight", "m_Texture", "m_SharedMaterial", "m_SharedMesh", "m_Color", "m_BoundsCenter",
      "m_BoundsExtent", "m_Offset", "m_Value", "m_Type", "m_Flags", "m_Count", "m_Indices", "m_PropertyValues",
      "m_ChildItems", "m_TableEntries", "m_AssetPath", "m_FileName", "m_Version", "m_ByteLength",
      "m_TextureFormat", "m_RenderMode", "m_PlaybackSpeed", "m_StartTime", "m_BlendWeight", "m_TargetObject",
      "m_SourceObject", "m_LocalBounds", "m_PivotPoint", "m_AnchorMin", "m_AnchorMax", "m_FontAsset",
      "m_Shader", "m_AnimCurve", "m_Keyframes", "m_SortingOrder", "m_SubMeshes", "m_VertexData", "m_SampleRate",
      "m_WrapMode", "m_FilterMode", "m_IsReadable", "m_StreamData", "m_ColorSpace", "m_IndexBuffer",
      "m_Channels", "m_Interpolation", "Vector2", "Vector3", "Vector4", "Quaternion", "Rectangle",
      "BoundingBox", "Matrix4x4", "Hash128", "ObjectRef", "Color",
  };

  // Length of the whole text, NULs included; the key of the last name.
  static constexpr size_t textLength() {
    size_t n = 0;
    for (auto name : names) n += name.size() + 1;
    return n;
  }
  static constexpr size_t lastKey() { return textLength() - names.back().size() - 1; }

  // key -> name
  static std::map<int32_t, std::string> table();
};

// The readers written against this table expect its exact shape.
static_assert(BaseStrings::textLength() == 1057);
static_assert(BaseStrings::lastKey() == 1051);
