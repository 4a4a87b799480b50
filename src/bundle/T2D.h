// One texture object of a serialized file: name, size, format code, sampling settings and, when the
// pixels lie in the file itself, the image bytes. The layout read follows the engine version numbers
// of the file. Failures propagate as engine::HostError.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "bundle/APD.h"
#include "platform/engine/Bytes.h"

class T2D {
 public:
  // readSwitch true reads the image bytes; false only annotates the entry with the name and the
  // full size including data stored outside the file.
  T2D(APD& preloadData, bool readSwitch);

  std::string n;
  int32_t a = 0;  // width
  int32_t b = 0;  // height
  int32_t m_CompleteImageSize = 0;
  int32_t tt = 0;  // texture format code
  bool m_MipMap = false;
  bool m_IsReadable = false;
  bool m_ReadAllowed = false;
  int32_t m_ImageCount = 0;
  int32_t m_TextureDimension = 0;
  int32_t m_FilterMode = 0;
  int32_t m_Aniso = 0;
  float m_MipBias = 0;
  int32_t m_WrapMode = 0;
  int32_t m_LightmapFormat = 0;
  int32_t m_ColorSpace = 0;
  int32_t image_data_size = 0;
  engine::Bytes d;  // null when not read or stored outside the file
  uint32_t offset = 0;
  uint32_t size = 0;
  std::optional<std::string> path;
};
