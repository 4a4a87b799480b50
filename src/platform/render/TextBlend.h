// Source-over of a text's pixels (8-bit channels, not premultiplied, alpha in the top byte) onto a
// frame of the same channel order, the way SDL's blend mode mixes them. Integer arithmetic only, so
// that the AVX2 path and the portable one give the same bytes; eight pixels without ink cost one test.
#pragma once
#include <cstdint>

namespace render {

// Best takes the AVX2 path where the CPU has it; the test holds the two equal.
enum class BlendPath { Best, Portable };

// width x height pixels of src over dst; the pitches count pixels.
void blendOver(const uint32_t* src, int srcPitch, int width, int height, uint32_t* dst, int dstPitch,
               BlendPath path = BlendPath::Best);

}  // namespace render
