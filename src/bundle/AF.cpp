#include "bundle/AF.h"

#include <algorithm>

#include "bundle/BS.h"
#include "bundle/BaseStrings.h"
#include "bundle/ReadHelpers.h"
#include "platform/engine/HostError.h"

using namespace bundle_read;

// Digits count as separators too, so splitting a version text leaves just its letters and other
// marks.
const std::array<std::string_view, 11> AF::buildTypeSplit = {".", "0", "1", "2", "3", "4",
                                                             "5", "6", "7", "8", "9"};
const std::map<int32_t, std::string> AF::baseStrings = BaseStrings::table();

namespace {

constexpr uint16_t BUILD_SETTINGS_KIND = 141;
// Old-layout trees nest by recursion; the new layout cannot nest deeper than its one-byte depth.
constexpr int MAX_TREE_DEPTH = 256;
// Sum of the fields readBase5 takes per node: 2 + 1 + 1 + four 2-byte name values + three 4-byte
// numbers = 24.
constexpr int NEW_NODE_SIZE = 24;
// Least bytes of one entry, for refusing counts that the remaining bytes cannot hold.
constexpr int64_t LEAST_OLD_CLASS = 30;   // two NULs, 20 bytes, child count
constexpr int64_t LEAST_NEW_CLASS = 20;   // class id and one 16-byte hash
constexpr int64_t LEAST_OLD_NODE = 26;    // two NULs, six 32-bit values
// The shortest entry is 20 bytes in two layouts: 4+4+4+4+2+2 before generation 14, and 8+4+4+4
// from generation 16 on.
constexpr int64_t LEAST_OBJECT = 20;
// A 4-byte file index and an 8-byte path id, leaving out any alignment bytes.
constexpr int64_t LEAST_SCRIPT_REF = 12;
constexpr int64_t LEAST_REFERENCE = 22;   // two NULs and 20 bytes

// Reverses the byte order of a 32-bit value: 0x05000000 becomes 5.
uint32_t reverseBytes(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

}  // namespace

AF::AF(std::string fullName, EndianBinaryReader fileStream)
    : a_Stream(std::move(fileStream)), filePath(std::move(fullName)) {
  fileName = filePath.substr(filePath.find_last_of('/') + 1);
  sharedAssetsList.push_back(QuarnShared{-1, "", fileName});
  try {
    read();
    valid = true;
  } catch (const std::exception& e) {
    // Unreadable files are skipped by their users, who report why; what was read so far stays.
    error = e.what();
  }
}

void AF::read() {
  EndianBinaryReader& r = a_Stream;
  r.Position(0);
  int32_t metadataSize = r.ReadInt32("metadata size");
  int32_t fileSize = r.ReadInt32("file size");
  fileGen = r.ReadInt32("generation");
  uint32_t dataOffset = r.ReadUInt32("data offset");

  switch (fileGen) {
    case 6:
    case 7:
    case 8:
      // In these generations the metadata sits at the end of the file: with a file size of 1000
      // and a metadata size of 200, parsing goes on at 800. The subtraction is done in 64 bits so
      // that damaged sizes cannot overflow it.
      seekTo(r, int64_t{fileSize} - metadataSize, "metadata");
      skip(r, 1);
      if (fileGen >= 7) m_Version = r.ReadStringToNull();
      if (fileGen >= 8) platform = r.ReadInt32("platform");
      break;
    case 9:
    case 14:
    case 15:
    case 16:
    case 17:
      skip(r, 4);
      m_Version = r.ReadStringToNull();
      platform = r.ReadInt32("platform");
      if (fileGen >= 14) baseDefinitions = r.ReadBoolean("type tree flag");
      break;
    default:
      throw engine::HostError("AF: unsupported generation " + std::to_string(fileGen));
  }

  // A platform code read in the wrong byte order gives away a little-endian file.
  if (static_cast<uint32_t>(platform) >= 256) {
    // Generations 6 and 7 read no platform, so the default 0x06000000 arrives here, turns into 6
    // and switches the reader to little-endian. The switch must come before the class count, the
    // first number read in the new order.
    platform = static_cast<int32_t>(reverseBytes(static_cast<uint32_t>(platform)));
    r.endian = EndianType::LittleEndian;
  }
  platformStr = platformName(platform);

  int32_t classCount = r.ReadInt32("class count");
  requireCount(r, classCount, fileGen >= 14 ? LEAST_NEW_CLASS : LEAST_OLD_CLASS, "class count");
  for (int32_t i = 0; i < classCount; ++i) {
    if (fileGen >= 14)
      readBase5();
    else
      readOldClass();
  }
  if (fileGen >= 7 && fileGen <= 13) skip(r, 4);

  int32_t objectCount = r.ReadInt32("object count");
  requireCount(r, objectCount, LEAST_OBJECT, "object count");
  for (int32_t i = 0; i < objectCount; ++i) {
    if (fileGen >= 14) r.AlignStream(4);
    int64_t pathId = fileGen >= 14 ? r.ReadInt64("path id") : r.ReadInt32("path id");
    // From generation 14 on the path id is 64 bits wide and its entry starts on a 4-byte boundary;
    // older files store 32 bits unaligned.
    APD entry;
    entry.m_PathID = pathId;
    entry.Offset = r.ReadUInt32("object offset") + dataOffset;  // 32-bit sum, wraps
    entry.Size = r.ReadInt32("object size");
    if (fileGen >= 16) {
      int32_t typeIndex = r.ReadInt32("type index");
      // readBase5 adds one classIDs row per class record in file order, so the index selects the
      // record itself. Row[0] is the key into ClassStructures and row[1] the class id; an index
      // outside the table is refused.
      const auto& row = checkedAt(classIDs, typeIndex, "type index");
      entry.Type1 = row[0];
      entry.Type2 = static_cast<uint16_t>(row[1]);
    } else {
      entry.Type1 = r.ReadInt32("object type");
      entry.Type2 = r.ReadUInt16("object kind");
      skip(r, 2);
    }
    if (fileGen == 15) skip(r, 1);
    entry.sourceFile = this;
    entry.fullSize = entry.Size;
    // Path ids must be unique within a file; a second entry with the same id makes the whole file
    // invalid.
    if (!preloadTable.add(entry))
      throw engine::HostError("AF: duplicate path id " + std::to_string(pathId));
    if (fileGen == 6 && entry.Type2 == BUILD_SETTINGS_KIND) {
      // Generation 6 has no version text in its header, so it is taken from the build settings
      // object. Reading that object may move the shared stream, so the position is saved and
      // restored to let the table loop continue.
      int64_t resume = r.Position();
      m_Version = BS(*preloadTable.find(pathId)).m_Version;
      r.Position(resume);
    }
  }

  // This has to wait until the object loop is over, since a generation 6 file may replace
  // m_Version there.
  parseVersion();

  if (fileGen >= 14) {
    int32_t count = r.ReadInt32("script reference count");
    requireCount(r, count, LEAST_SCRIPT_REF, "script reference count");
    // The values are dropped; the loop runs to bring the stream to the reference list that
    // follows.
    for (int32_t i = 0; i < count; ++i) {
      r.ReadInt32("script file index");
      r.AlignStream(4);
      r.ReadInt64("script path id");
    }
  }

  int32_t referenceCount = r.ReadInt32("reference count");
  requireCount(r, referenceCount, LEAST_REFERENCE, "reference count");
  for (int32_t i = 0; i < referenceCount; ++i) {
    QuarnShared shared;
    shared.aName = r.ReadStringToNull();
    skip(r, 20);
    shared.fileName = r.ReadStringToNull();
    std::replace(shared.fileName.begin(), shared.fileName.end(), '/', '\\');
    sharedAssetsList.push_back(std::move(shared));
  }
}

// Reads one old-layout class. The two strings and 20 bytes skipped are the class's own node, laid
// out as in readBase; what is kept is the class id and the nodes below it. A repeated class id is
// an error here, whereas readBase5 overwrites the earlier entry.
void AF::readOldClass() {
  EndianBinaryReader& r = a_Stream;
  int32_t classId = r.ReadInt32("class id");
  r.ReadStringToNull();
  r.ReadStringToNull();
  skip(r, 20);
  int32_t childCount = r.ReadInt32("child count");
  requireCount(r, childCount, LEAST_OLD_NODE, "child count");
  ClassStruct cls;
  cls.ID = classId;
  for (int32_t i = 0; i < childCount; ++i) readBase(cls.members, 1);
  if (!ClassStructures.emplace(classId, std::move(cls)).second)
    throw engine::HostError("AF: duplicate class id " + std::to_string(classId));
}

// Appends the node before its children, so members is a flat list in depth-first order and the
// tree can be told from Level alone. A node at level 3 gets Level 2. The depth limit keeps a
// damaged file from exhausting the call stack.
void AF::readBase(std::vector<ClassMember>& members, int level) {
  if (level > MAX_TREE_DEPTH) throw engine::HostError("AF: type tree nested too deeply");
  EndianBinaryReader& r = a_Stream;
  ClassMember member;
  member.Type = r.ReadStringToNull();
  member.Name = r.ReadStringToNull();
  member.Size = r.ReadInt32("member size");
  skip(r, 12);
  member.Flag = r.ReadInt32("member flags");
  int32_t childCount = r.ReadInt32("child count");
  member.Level = level - 1;
  members.push_back(std::move(member));
  requireCount(r, childCount, LEAST_OLD_NODE, "child count");
  for (int32_t i = 0; i < childCount; ++i) readBase(members, level + 1);
}

void AF::readBase5() {
  EndianBinaryReader& r = a_Stream;
  int32_t classId = r.ReadInt32("class id");
  int32_t key = classId;
  if (fileGen >= 16) {
    skip(r, 1);
    int16_t scriptIndex = r.ReadInt16("script index");
    // The complement maps script indices 0, 1, 2 to keys -1, -2, -3, so script classes that share
    // a class id get separate keys and do not collide with non-negative class ids.
    if (scriptIndex >= 0) key = ~static_cast<int32_t>(scriptIndex);
    classIDs.push_back({key, classId});
    // Peeks at the next four bytes: if they are zero, a 16-byte block is passed over, otherwise
    // the reader goes back and the bytes count as part of the hashes skipped below.
    int64_t at = r.Position();
    int32_t marker = r.ReadInt32("type hash");
    r.Position(marker == 0 ? at + 16 : at);
    if (key < 0) skip(r, 16);
  } else if (classId < 0) {
    skip(r, 16);
  }
  skip(r, 16);
  // Without type trees the record ends here. From generation 16 on its classIDs row has already
  // been added, so type indices still resolve although ClassStructures gets no entry.
  if (!baseDefinitions) return;

  int32_t nodeCount = r.ReadInt32("node count");
  int32_t stringSize = r.ReadInt32("string buffer size");
  if (nodeCount < 0 || stringSize < 0) throw engine::HostError("AF: negative type tree size");
  // Checked in 64 bits before anything is allocated, so that a large node count cannot wrap to a
  // small size.
  r.Require(int64_t{nodeCount} * NEW_NODE_SIZE + stringSize, "type tree");
  int64_t nodesStart = r.Position();
  // The strings are stored behind the nodes but are needed to name them, so they are read first
  // and the reader then returns to the first node.
  r.Position(nodesStart + int64_t{nodeCount} * NEW_NODE_SIZE);
  engine::ByteBuffer bytes = r.ReadBytesExact(stringSize, "type tree strings");
  std::string local(bytes.begin(), bytes.end());
  r.Position(nodesStart);

  ClassStruct cls;
  cls.ID = key;
  for (int32_t i = 0; i < nodeCount; ++i) {
    skip(r, 2);
    uint8_t depth = r.ReadByte("node depth");
    skip(r, 1);
    uint16_t typeOffset = r.ReadUInt16("type name");
    uint16_t typeShared = r.ReadUInt16("type name");
    uint16_t nameOffset = r.ReadUInt16("field name");
    uint16_t nameShared = r.ReadUInt16("field name");
    int32_t size = r.ReadInt32("node size");
    int32_t index = r.ReadInt32("node index");
    int32_t flags = r.ReadInt32("node flags");
    if (index == 0) continue;  // the class itself
    ClassMember member;
    // The class itself has depth 0 and is left out, so its direct members get Level 0, the same as
    // in the old layout.
    member.Level = depth - 1;
    member.Type = nodeName(typeOffset, typeShared, local);
    member.Name = nodeName(nameOffset, nameShared, local);
    member.Size = size;
    member.Flag = flags;
    cls.members.push_back(std::move(member));
  }
  // The node loop ends where the string buffer begins; passing over it puts the stream at the next
  // class record.
  skip(r, stringSize);
  ClassStructures[key] = std::move(cls);
}

// A nonzero shared value makes offset a key into baseStrings, and a key missing there is returned
// as its decimal text. Otherwise the name runs from offset to the next NUL or the end of local; an
// offset equal to the buffer size gives an empty name.
std::string AF::nodeName(uint16_t offset, uint16_t shared, const std::string& local) const {
  if (shared != 0) {
    auto it = baseStrings.find(offset);
    return it != baseStrings.end() ? it->second : std::to_string(offset);
  }
  // Offsets count bytes of the file's own string buffer.
  if (offset > local.size()) throw engine::HostError("AF: type tree name outside its string buffer");
  size_t end = local.find('\0', offset);
  return local.substr(offset, end == std::string::npos ? std::string::npos : end - offset);
}

// Fills buildType and version from m_Version. "2017.1.0f3" gives the digits 2,0,1,7,1,0,3 and then
// 2017,1,0,3, while "5.6.4f1" stays 5,6,4,1. A text without digits throws, which leaves the file
// invalid.
void AF::parseVersion() {
  buildType = splitBuildType(m_Version);
  std::vector<int32_t> digits = versionDigits(m_Version);
  // A year written 2017 becomes one number; later years keep their first digit in front.
  if (checkedAt(digits, 0, "version") == 2 && checkedAt(digits, 1, "version") == 0 &&
      checkedAt(digits, 2, "version") == 1 && checkedAt(digits, 3, "version") == 7) {
    digits.erase(digits.begin(), digits.begin() + 4);
    digits.insert(digits.begin(), 2017);
  }
  version = std::move(digits);
}

// Numbers of several digits are not kept together: "5.10.2" gives 5,1,0,2.
std::vector<int32_t> AF::versionDigits(std::string_view text) {
  std::vector<int32_t> digits;
  for (char c : text)
    if (c >= '0' && c <= '9') digits.push_back(c - '0');
  return digits;
}

std::vector<std::string> AF::splitBuildType(std::string_view text) {
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : text) {
    bool separator = std::find(buildTypeSplit.begin(), buildTypeSplit.end(), std::string_view(&c, 1)) !=
                     buildTypeSplit.end();
    if (!separator) {
      piece += c;
    } else if (!piece.empty()) {
      pieces.push_back(std::move(piece));
      // A moved-from string has an unspecified value, so it must be cleared before the next piece
      // is collected.
      piece.clear();
    }
  }
  if (!piece.empty()) pieces.push_back(std::move(piece));
  return pieces;
}

std::string AF::platformName(int32_t code) {
  static const std::map<int32_t, std::string> names = {
      {-2, "Quarn Package"}, {4, "OSX"},       {5, "PC"},          {6, "Web"},           {7, "Web streamed"},
      {9, "iOS"},            {10, "PS3"},      {11, "Xbox 360"},   {13, "Android"},      {16, "Google NaCl"},
      {19, "CollabPreview"}, {21, "WP8"},      {25, "Linux"},      {29, "Wii U"},
  };
  auto it = names.find(code);
  return it != names.end() ? it->second : "Unknown Platform";
}
