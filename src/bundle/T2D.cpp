/*
 * Reads one texture object field by field from its file's shared reader. The layout has no field
 * offsets, so each value must be read in order, even one that is thrown away, or everything after
 * it shifts. Version digits decide which fields exist, and readSwitch decides whether the image
 * bytes are loaded or the table entry is annotated.
 */
#include "bundle/T2D.h"

#include "bundle/AF.h"
#include "bundle/PPtrHelpers.h"
#include "bundle/ReadHelpers.h"

using namespace bundle_read;

namespace {

constexpr int32_t PACKAGE_PLATFORM = -2;

std::string readText(EndianBinaryReader& r, const char* what) { return r.ReadAlignedString(r.ReadInt32(what)); }

}  // namespace

T2D::T2D(APD& preloadData, bool readSwitch) {
  AF& file = *preloadData.sourceFile;
  EndianBinaryReader& r = file.a_Stream;
  const auto& v = file.version;
  // Looked up on demand: a version with no minor digit fails only where a test really needs it,
  // which the short-circuit conditions below avoid for major 4, for example.
  auto major = [&] { return checkedAt(v, 0, "version"); };
  auto minor = [&] { return checkedAt(v, 1, "version"); };

  r.Position(preloadData.Offset);
  if (file.platform == PACKAGE_PLATFORM) {
    r.ReadInt32("texture prefix");
    PPtrHelpers::ReadPPtr(file);
    PPtrHelpers::ReadPPtr(file);
  }
  n = readText(r, "texture name length");
  a = r.ReadInt32("texture width");
  b = r.ReadInt32("texture height");
  m_CompleteImageSize = r.ReadInt32("complete image size");
  tt = r.ReadInt32("texture format");
  // The field differs in width: version 5.1 has a one-byte flag, 5.2 a four-byte count. The
  // alignment after the flags absorbs the difference in padding.
  if (major() < 5 || (major() == 5 && minor() < 2))
    m_MipMap = r.ReadBoolean("mip map flag");
  else
    r.ReadInt32("mip count");
  m_IsReadable = r.ReadBoolean("readable flag");
  m_ReadAllowed = r.ReadBoolean("read allowed flag");
  r.AlignStream(4);
  m_ImageCount = r.ReadInt32("image count");
  m_TextureDimension = r.ReadInt32("texture dimension");
  m_FilterMode = r.ReadInt32("filter mode");
  m_Aniso = r.ReadInt32("aniso level");
  m_MipBias = r.ReadSingle("mip bias");
  m_WrapMode = r.ReadInt32("wrap mode");
  if (major() == 2017) {
    r.ReadInt32("texture settings");
    r.ReadInt32("texture settings");
  }
  if (major() >= 3) {
    m_LightmapFormat = r.ReadInt32("lightmap format");
    // Present from 3.5 on: 3.4 skips it, while 4.0 reads it whatever its minor digit.
    if (major() > 3 || minor() >= 5) m_ColorSpace = r.ReadInt32("color space");
  }
  image_data_size = r.ReadInt32("image data size");
  // From 5.3 on, an inline size of zero is followed by a record saying where the pixels lie. Its
  // size replaces the zero, so image_data_size then counts bytes that may not follow in this
  // stream.
  if (image_data_size == 0 && ((major() == 5 && minor() > 2) || major() >= 6)) {
    offset = r.ReadUInt32("stream offset");
    size = r.ReadUInt32("stream size");
    image_data_size = static_cast<int32_t>(size);
    path = readText(r, "stream path length");
  }

  // An empty path counts as stored in the file itself.
  bool external = path && !path->empty();
  if (readSwitch) {
    if (!external) {
      if (image_data_size < 0) throw engine::HostError("T2D: negative image data size");
      d = std::make_shared<engine::FixedBuffer>(r.ReadBytes(image_data_size));
    }
  } else {
    preloadData.Text = n;
    // An object of 200 bytes with 4096 streamed bytes gets a fullSize of 4296; without external
    // data fullSize is left alone.
    if (external) preloadData.fullSize = preloadData.Size + static_cast<int32_t>(size);
  }
}
