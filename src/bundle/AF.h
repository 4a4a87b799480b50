// A serialized asset file read out of a bundle's inner file: header, engine version and platform,
// the classes' type trees (old and new layout), the object table and the reference list. It never
// fails outward: a file it cannot read has `valid` false and `error` saying why. The reader stays
// with the file so that object readers can seek to each object later.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bundle/ClassStruct.h"
#include "bundle/EndianBinaryReader.h"
#include "bundle/ObjectTable.h"
#include "bundle/QuarnShared.h"

class AF {
 public:
  using QuarnShared = ::QuarnShared;

  AF(std::string fullName, EndianBinaryReader fileStream);
  // Object entries point back at their file.
  AF(const AF&) = delete;
  AF& operator=(const AF&) = delete;

  EndianBinaryReader a_Stream;
  std::string filePath;
  std::string fileName;
  int32_t fileGen = 0;
  bool valid = false;
  std::string error;  // why the file is not valid (the reader's message); empty while valid
  std::string m_Version = "2.5.0f5";
  std::vector<int32_t> version{0, 0, 0, 0};
  std::optional<std::vector<std::string>> buildType;
  int32_t platform = 0x06000000;
  std::string platformStr;
  ObjectTable preloadTable;
  std::vector<QuarnShared> sharedAssetsList;
  std::map<int32_t, ClassStruct> ClassStructures;
  bool baseDefinitions = false;
  std::vector<std::array<int32_t, 2>> classIDs;  // [class key, class id] per type-table row

  static const std::array<std::string_view, 11> buildTypeSplit;
  static const std::map<int32_t, std::string> baseStrings;

  // Old-layout node with its children, depth-first; members directly below the class get Level 0
  // when level is 1.
  void readBase(std::vector<ClassMember>& members, int level);
  // New-layout type-tree record of one class.
  void readBase5();

  // Version text helpers, shared with the decode runner, which re-parses old files' versions.
  // Every decimal digit of the text, in order, one number each.
  static std::vector<int32_t> versionDigits(std::string_view text);
  // The text split at "." and at every digit, empty pieces dropped ("5.6.4f1" gives {"f"}).
  static std::vector<std::string> splitBuildType(std::string_view text);
  static std::string platformName(int32_t code);

 private:
  void read();
  void readOldClass();
  void readObject();
  void readReference();
  void parseVersion();
  std::string nodeName(uint16_t offset, uint16_t shared, const std::string& local) const;
};
