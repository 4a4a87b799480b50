/*
 * Steps over the leading fields of a preloaded object, whose number depends on file generation and
 * version, to reach m_Version.
 */
#include "bundle/BS.h"

#include "bundle/AF.h"
#include "bundle/ReadHelpers.h"

using namespace bundle_read;

namespace {

void skipTextList(EndianBinaryReader& r) {
  int32_t count = r.ReadInt32("text count");
  // A text takes at least its 4-byte length field, hence the 4.
  requireCount(r, count, 4, "text count");
  for (int32_t i = 0; i < count; ++i) r.ReadAlignedString(r.ReadInt32("text length"));
}

}  // namespace

BS::BS(const APD& preloadData) {
  AF& file = *preloadData.sourceFile;
  EndianBinaryReader& r = file.a_Stream;
  const auto& v = file.version;
  // The stream belongs to the file, so the skips below count from this object's offset.
  r.Position(preloadData.Offset);
  skipTextList(r);
  // This checked read comes before the plain v[0] reads below.
  if (checkedAt(v, 0, "version") == 5) skipTextList(r);
  skip(r, 4);
  if (file.fileGen >= 8) skip(r, 4);
  if (file.fileGen >= 9) skip(r, 4);
  if (v[0] == 5) skip(r, 4);
  static const std::vector<std::string> none;
  const auto& pieces = file.buildType ? *file.buildType : none;
  int32_t minor = checkedAt(v, 1, "version");
  if ((v[0] == 4 && minor > 2) || (minor == 2 && checkedAt(pieces, 0, "build type") != "a")) skip(r, 4);
  m_Version = r.ReadAlignedString(r.ReadInt32("version length"));
}
