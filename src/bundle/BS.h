// The build-settings object of old serialized files: the engine version text that such files do
// not carry in their header.
#pragma once
#include <string>

#include "bundle/APD.h"

class BS {
 public:
  explicit BS(const APD& preloadData);

  std::string m_Version;
};
