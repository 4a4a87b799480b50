#include "bundle/PPtrHelpers.h"

#include "bundle/AF.h"

// The generation must be known before this runs, since it decides how many bytes are consumed.
PPtr PPtrHelpers::ReadPPtr(AF& sourceFile) {
  EndianBinaryReader& r = sourceFile.a_Stream;
  PPtr ref;
  ref.m_FileID = r.ReadInt32("reference file index");
  ref.m_PathID = sourceFile.fileGen >= 14 ? r.ReadInt64("reference path id") : r.ReadInt32("reference path id");
  return ref;
}
