// Fuzz target: a serialized file from bytes, then its objects the way the decode job reads them (the
// type trees' alignment marks carry over from object to object). AF never fails outward; the object
// readers may fail only with a HostError.
#include <cstddef>
#include <cstdint>

#include "bundle/writer/SerializedSamples.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AF file("archive/CAB-fuzz", EndianBinaryReader(engine::ByteBuffer(data, data + size)));
  if (file.valid) bundle_writer::readObjects(file);
  return 0;
}
