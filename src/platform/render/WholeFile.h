// Writing a file so that its name never shows a cut one: the bytes go to a part file beside it,
// which is renamed over the name once every byte is written and the file closed without error.
// A name that is no regular file (a device such as /dev/stdout, a pipe) is written in place.
#pragma once
#include <cstddef>
#include <string>

namespace render {

// "" when the file is whole; else the reason (the system's text, "No space left on device").
std::string writeWholeFile(const std::string& path, const unsigned char* bytes, size_t size);

}  // namespace render
