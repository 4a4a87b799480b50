/*
 * Turns ASTC block data into RGBA8 pixels through the function table that AstcLibrary hands out.
 * dec and dech differ just in the profile they pass to decode, which checks the sizes, fetches the
 * calling thread's context for that profile and block size, decompresses the image in one call and
 * resets the context for the next image. Error codes of the library become HostError.
 */
#include "bundle/AstcDecoders.h"

#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "bundle/AstcLibrary.h"
#include "platform/engine/HostError.h"

namespace {

// An ASTC block takes 128 bits whatever its width and height in pixels.
constexpr int64_t BLOCK_BYTES = 16;

struct ContextFree {
  void operator()(astcenc_context* context) const { AstcLibrary::get().context_free(context); }
};
using Context = std::unique_ptr<astcenc_context, ContextFree>;

[[noreturn]] void fail(const std::string& why) { throw engine::HostError("ASTC decoder: " + why); }

// Contexts are costly to make and decode one image at a time: one per thread, profile and block size.
astcenc_context& contextFor(astcenc_profile profile, int32_t blockWidth, int32_t blockHeight) {
  thread_local std::map<std::tuple<int, int32_t, int32_t>, Context> contexts;
  // The lookup creates an empty slot when there is none. If a step below fails, the slot stays
  // empty and the next call tries again.
  Context& slot = contexts[{profile, blockWidth, blockHeight}];
  if (slot) return *slot;
  const AstcLibrary& astc = AstcLibrary::get();
  astcenc_config config;
  astcenc_error status = astc.config_init(profile, unsigned(blockWidth), unsigned(blockHeight), 1,
                                             ASTCENC_PRE_FASTEST, ASTCENC_FLG_DECOMPRESS_ONLY, &config);
  if (status != ASTCENC_SUCCESS)
    fail("block " + std::to_string(blockWidth) + "x" + std::to_string(blockHeight) + ": " +
         astc.get_error_string(status));
  astcenc_context* made = nullptr;
  // The context is allocated for one thread, which is why decode passes thread index 0.
  status = astc.context_alloc(&config, 1, &made);
  if (status != ASTCENC_SUCCESS) fail(astc.get_error_string(status));
  slot.reset(made);
  return *slot;
}

void decode(astcenc_profile profile, const engine::Bytes& data, int32_t width, int32_t height,
            const engine::Bytes& output, int32_t blockWidth, int32_t blockHeight) {
  // Missing data or an empty image is not an error: the output stays untouched, and neither the
  // block size nor the buffer is checked.
  if (!data || width <= 0 || height <= 0) return;  // nothing to decode
  if (blockWidth <= 0 || blockHeight <= 0) fail("bad block size");
  // Partly covered edge blocks count in full. A 10x10 image with 4x4 blocks needs 3 * 3 = 9
  // blocks, or 144 bytes of data and 400 bytes of output.
  int64_t blocks = ((int64_t(width) + blockWidth - 1) / blockWidth) * ((int64_t(height) + blockHeight - 1) / blockHeight);
  if (int64_t(data->size()) < blocks * BLOCK_BYTES)
    fail(std::to_string(width) + "x" + std::to_string(height) + " needs " + std::to_string(blocks * BLOCK_BYTES) +
         " bytes of blocks, got " + std::to_string(data->size()));
  int64_t needed = int64_t(width) * height * AstcDecoders::BYTES_PER_PIXEL;
  if (!output || int64_t(output->size()) < needed)
    fail("the output buffer holds " + std::to_string(output ? output->size() : 0) + " bytes, " +
         std::to_string(needed) + " needed");

  astcenc_context& context = contextFor(profile, blockWidth, blockHeight);
  void* slices[] = {output->data()};
  astcenc_image image{unsigned(width), unsigned(height), 1, ASTCENC_TYPE_U8, slices};
  const astcenc_swizzle rgba{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
  const AstcLibrary& astc = AstcLibrary::get();
  astcenc_error status = astc.decompress_image(&context, data->data(), size_t(blocks * BLOCK_BYTES), &image, &rgba, 0);
  // The reset comes before the status check, so a failed image does not leave the cached context
  // in use.
  astc.decompress_reset(&context);
  if (status != ASTCENC_SUCCESS) fail(astc.get_error_string(status));
}

}  // namespace

void AstcDecoders::dec(const engine::Bytes& data, int32_t width, int32_t height, const engine::Bytes& output,
                       int32_t blockWidth, int32_t blockHeight) {
  decode(ASTCENC_PRF_LDR, data, width, height, output, blockWidth, blockHeight);
}

void AstcDecoders::dech(const engine::Bytes& data, int32_t width, int32_t height, const engine::Bytes& output,
                        int32_t blockWidth, int32_t blockHeight) {
  decode(ASTCENC_PRF_HDR, data, width, height, output, blockWidth, blockHeight);
}
