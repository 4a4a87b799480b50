// Reads object references; the path id widened to 64 bits for files older than generation 14.
#pragma once

#include "bundle/PPtr.h"

class AF;

class PPtrHelpers {
 public:
  // From the file's reader at its position.
  static PPtr ReadPPtr(AF& sourceFile);
};
