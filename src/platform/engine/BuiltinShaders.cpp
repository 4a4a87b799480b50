#include "platform/engine/BuiltinShaders.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/engine/Material.h"
#include "platform/engine/Texture.h"

namespace engine::builtin_shaders {
namespace {

// Nearest sample of a texture's first channel (0..1) with wrapping, or 1 for a texture without
// pixels.
class Mask {
 public:
  explicit Mask(const std::shared_ptr<Texture>& t) {
    if (!t || t->format() == TextureFormat::RGB565) return;
    pixels_ = t->uploaded() ? &t->uploadedPixels() : &t->pixels();
    if (pixels_->empty()) pixels_ = nullptr;
    width_ = t->width();
    height_ = t->height();
    step_ = Texture::bytesPerPixel(t->format());
  }
  explicit operator bool() const { return pixels_ != nullptr; }
  // u, v in texture space, v up; wraps around.
  float at(float u, float v) const {
    int x = int(std::floor(u * float(width_))) % width_;
    int y = int(std::floor(v * float(height_))) % height_;
    if (x < 0) x += width_;
    if (y < 0) y += height_;
    // Rows are stored top first; v counts from the bottom.
    size_t at = (size_t(height_ - 1 - y) * size_t(width_) + size_t(x)) * size_t(step_);
    return float((*pixels_)[at]) * (1.0f / 255.0f);
  }

 private:
  const ByteBuffer* pixels_ = nullptr;
  int width_ = 1, height_ = 1, step_ = 4;
};

float prop(const Material& m, const char* name, float fallback) { return m.getFloat(name).value_or(fallback); }

uint8_t toByte(float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

// A fixed noise value of a pixel, 0..1.
float noise(uint32_t x, uint32_t y) {
  uint32_t h = x * 374761393u + y * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return float((h ^ (h >> 16)) & 0xFFFF) * (1.0f / 65535.0f);
}

// What does not change from frame to frame while the picture's size and the lens and vignette
// properties stay: where each pixel is taken from, and how much the vignette shades it.
struct FilmLayout {
  int width = 0, height = 0;
  float distortion = 0, cubic = 0, scale = 0, vignetteAmount = 0;
  const Texture* vignette = nullptr;
  uint64_t vignetteRevision = 0;
  std::vector<int32_t> from;    // source pixel index, -1 outside the lens
  std::vector<uint16_t> shade;  // 0..256

  bool fits(int w, int h, float d, float c, float s, float va, const Texture* v) const {
    return w == width && h == height && d == distortion && c == cubic && s == scale && va == vignetteAmount &&
           v == vignette && (!v || v->revision() == vignetteRevision);
  }
  void build(int w, int h, float d, float c, float s, float va, const std::shared_ptr<Texture>& v) {
    width = w, height = h, distortion = d, cubic = c, scale = s, vignetteAmount = va;
    vignette = v.get();
    vignetteRevision = v ? v->revision() : 0;
    const Mask mask(v);
    from.resize(size_t(w) * size_t(h));
    shade.resize(from.size());
    for (int y = 0; y < h; ++y) {
      const float tv = 1.0f - (float(y) + 0.5f) / float(h), cy = tv - 0.5f;  // texture space, up
      for (int x = 0; x < w; ++x) {
        const float tu = (float(x) + 0.5f) / float(w), cx = tu - 0.5f;
        const float r2 = cx * cx + cy * cy;
        const float f = (1.0f + r2 * (d + c * std::sqrt(r2))) * s;
        const float su = 0.5f + cx * f, sv = 0.5f + cy * f;
        const size_t i = size_t(y) * size_t(w) + size_t(x);
        from[i] = su >= 0 && su < 1 && sv >= 0 && sv < 1
                      ? int32_t((h - 1 - int(sv * float(h))) * w + int(su * float(w)))
                      : -1;
        float sh = mask ? mask.at(tu, tv) : 1.0f - std::min(1.0f, r2 * 2.2f);
        sh = 1.0f - va * (1.0f - sh);
        shade[i] = uint16_t(std::clamp(sh, 0.0f, 1.0f) * 256.0f + 0.5f);
      }
    }
  }
};

// Which texel of a scrolling mask each column and row meet this frame, 0..255 per texel.
struct ScrollingMask {
  std::vector<int32_t> columns, rows;  // texel column per picture column, texel row offset per picture row
  std::vector<uint8_t> texels;         // first channel, rows top first
  bool on = false;

  void prepare(const std::shared_ptr<Texture>& t, int w, int h, float offsetU, float offsetV) {
    on = t && t->format() != TextureFormat::RGB565 && !(t->uploaded() ? t->uploadedPixels() : t->pixels()).empty();
    if (!on) return;
    const ByteBuffer& px = t->uploaded() ? t->uploadedPixels() : t->pixels();
    const int tw = t->width(), th = t->height(), step = Texture::bytesPerPixel(t->format());
    texels.resize(size_t(tw) * size_t(th));
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = px[i * size_t(step)];
    auto wrap = [](int i, int n) { return ((i % n) + n) % n; };
    columns.resize(size_t(w));
    for (int x = 0; x < w; ++x) columns[size_t(x)] = wrap(int(std::floor(((float(x) + 0.5f) / float(w) + offsetU) * float(tw))), tw);
    rows.resize(size_t(h));
    for (int y = 0; y < h; ++y) {
      float tv = 1.0f - (float(y) + 0.5f) / float(h) + offsetV;
      rows[size_t(y)] = (th - 1 - wrap(int(std::floor(tv * float(th))), th)) * tw;
    }
  }
};

}  // namespace

void oldFilm(const Material& m, const RenderImage& src, RenderImage& dst) {
  dst.resize(src.width, src.height);
  const int w = src.width, h = src.height;
  if (w == 0 || h == 0) return;
  const float amount = std::clamp(prop(m, "_EffectAmount", 1), 0.0f, 1.0f);
  const float gain = 0.5f * prop(m, "_Contrast", 3);  // the tone curve's slope around mid-grey
  const Color sepia = m.getColor("_SepiaColor").value_or(Color{1, 1, 1, 1});

  thread_local FilmLayout layout;
  const auto vignette = m.getTexture("_VignetteTex");
  const float d = prop(m, "_distortion", 0.2f), c = prop(m, "_cubicDistortion", 0.6f), s = prop(m, "_scale", 0.8f);
  const float va = prop(m, "_VignetteAmount", 1);
  if (!layout.fits(w, h, d, c, s, va, vignette.get())) layout.build(w, h, d, c, s, va, vignette);

  const float t = Shader::time, random = prop(m, "_RandomValue", 0);
  thread_local ScrollingMask scratches, dust;
  scratches.prepare(m.getTexture("_ScratchesTex"), w, h, t * prop(m, "_ScratchesXSpeed", 10) * 0.01f,
                    t * prop(m, "_ScratchesYSpeed", 10) * 0.01f);
  dust.prepare(m.getTexture("_DustTex"), w, h, random + t * prop(m, "_dustXSpeed", 10) * 0.01f,
               random + t * prop(m, "_dustYSpeed", 10) * 0.01f);

  // Luma (0..255) to the toned value of each channel, 0..255.
  uint8_t tone[3][256];
  const float tint[3] = {sepia.r, sepia.g, sepia.b};
  for (int l = 0; l < 256; ++l) {
    float toned = std::clamp((float(l) / 255.0f - 0.5f) * gain + 0.5f, 0.0f, 1.0f);
    for (int ch = 0; ch < 3; ++ch) tone[ch][l] = toByte(toned * tint[ch]);
  }
  const uint32_t mix = uint32_t(amount * 256.0f + 0.5f), keep = 256 - mix;

  // Plain pointers: the per-frame tables are thread-local, and the loop should not ask for them again.
  const uint8_t* in = src.pixels.data();
  uint8_t* out = dst.pixels.data();
  const int32_t* from = layout.from.data();
  const uint16_t* shades = layout.shade.data();
  const int32_t* scratchColumns = scratches.on ? scratches.columns.data() : nullptr;
  const int32_t* dustColumns = dust.on ? dust.columns.data() : nullptr;
  for (int y = 0; y < h; ++y) {
    const uint8_t* scratchRow = scratchColumns ? scratches.texels.data() + scratches.rows[size_t(y)] : nullptr;
    const uint8_t* dustRow = dustColumns ? dust.texels.data() + dust.rows[size_t(y)] : nullptr;
    const size_t row = size_t(y) * size_t(w);
    for (int x = 0; x < w; ++x) {
      const size_t i = row + size_t(x);
      const uint8_t* p = in + i * 4;
      uint8_t* o = out + i * 4;
      const int32_t at = from[i];
      const uint32_t light = scratchRow ? scratchRow[scratchColumns[x]] : 0;
      // dust 0..255 as a factor 0..256
      const uint32_t dark = dustRow ? dustRow[dustColumns[x]] + (dustRow[dustColumns[x]] >> 7) : 256;
      uint32_t f0 = 0, f1 = 0, f2 = 0;
      if (at >= 0) {
        const uint8_t* q = in + size_t(at) * 4;
        const uint32_t luma = (77u * q[0] + 150u * q[1] + 29u * q[2]) >> 8, shade = shades[i];
        f0 = tone[0][luma] * shade >> 8;
        f1 = tone[1][luma] * shade >> 8;
        f2 = tone[2][luma] * shade >> 8;
      }
      f0 = std::min<uint32_t>(255, f0 + light) * dark >> 8;
      f1 = std::min<uint32_t>(255, f1 + light) * dark >> 8;
      f2 = std::min<uint32_t>(255, f2 + light) * dark >> 8;
      o[0] = uint8_t((p[0] * keep + f0 * mix) >> 8);
      o[1] = uint8_t((p[1] * keep + f1 * mix) >> 8);
      o[2] = uint8_t((p[2] * keep + f2 * mix) >> 8);
      o[3] = p[3];
    }
  }
}

void dissolve(const Material& m, RenderImage& picture) {
  const float cutoff = prop(m, "_Cutoff", 0);
  if (cutoff <= 0) return;
  uint8_t* p = picture.pixels.data();
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x, p += 4)
      if (noise(uint32_t(x), uint32_t(y)) < cutoff) p[3] = 0;
}

}  // namespace engine::builtin_shaders
