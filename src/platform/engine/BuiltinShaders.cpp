#include "platform/engine/BuiltinShaders.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/engine/FilmRow.h"
#include "platform/engine/Material.h"
#include "platform/engine/RowBands.h"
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
  std::vector<int32_t> from;    // source pixel index (0 outside the lens)
  std::vector<uint16_t> shade;  // 0..256; 0 outside the lens, which leaves it black under the scratches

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
        const bool inside = su >= 0 && su < 1 && sv >= 0 && sv < 1;
        from[i] = inside ? int32_t((h - 1 - int(sv * float(h))) * w + int(su * float(w))) : 0;
        float sh = mask ? mask.at(tu, tv) : 1.0f - std::min(1.0f, r2 * 2.2f);
        sh = 1.0f - va * (1.0f - sh);
        shade[i] = inside ? uint16_t(std::clamp(sh, 0.0f, 1.0f) * 256.0f + 0.5f) : 0;
      }
    }
  }
};

// Which texel of a scrolling mask each column and row meet this frame, 0..255 per texel; without a
// texture every pixel meets `blank`.
struct ScrollingMask {
  std::vector<int32_t> columns, rows;  // texel column per picture column, texel row offset per picture row
  std::vector<uint8_t> texels;         // first channel, rows top first
  bool on = false;
  uint8_t blank = 0;

  void prepare(const std::shared_ptr<Texture>& t, int w, int h, float offsetU, float offsetV, uint8_t none) {
    blank = none;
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

// One picture row of a scrolling mask, spelled out; many rows meet the same texel row, so it is made
// again only when the texel row changes.
class MaskLine {
 public:
  const uint8_t* at(const ScrollingMask& mask, int y, int w) {
    const int32_t row = mask.on ? mask.rows[size_t(y)] : -1;
    if (values_.size() == size_t(w) && row == row_) return values_.data();
    values_.resize(size_t(w));
    row_ = row;
    if (!mask.on) {
      std::fill(values_.begin(), values_.end(), mask.blank);
      return values_.data();
    }
    // Plain pointers: through the vectors, every byte stored would make the compiler load them again.
    const uint8_t* __restrict texels = mask.texels.data() + row;
    const int32_t* __restrict columns = mask.columns.data();
    uint8_t* __restrict values = values_.data();
    for (int x = 0; x < w; ++x) values[x] = texels[columns[x]];
    return values;
  }

 private:
  std::vector<uint8_t> values_;
  int32_t row_ = -2;
};

}  // namespace

void oldFilm(const Material& m, const RenderImage& src, RenderImage& dst) {
  // The loops below read the source while they write the destination.
  if (&src == &dst) {
    const RenderImage source = src;
    oldFilm(m, source, dst);
    return;
  }
  dst.resize(src.width, src.height);
  const int width = src.width, h = src.height;
  if (width == 0 || h == 0) return;
  const float amount = std::clamp(prop(m, "_EffectAmount", 1), 0.0f, 1.0f);
  const float gain = 0.5f * prop(m, "_Contrast", 3);  // the tone curve's slope around mid-grey
  const Color sepia = m.getColor("_SepiaColor").value_or(Color{1, 1, 1, 1});

  thread_local FilmLayout layout;
  const auto vignette = m.getTexture("_VignetteTex");
  const float d = prop(m, "_distortion", 0.2f), c = prop(m, "_cubicDistortion", 0.6f), s = prop(m, "_scale", 0.8f);
  const float va = prop(m, "_VignetteAmount", 1);
  if (!layout.fits(width, h, d, c, s, va, vignette.get())) layout.build(width, h, d, c, s, va, vignette);

  const float t = Shader::time, random = prop(m, "_RandomValue", 0);
  thread_local ScrollingMask scratches, dust;
  // Without scratches nothing brightens; without dust nothing darkens.
  scratches.prepare(m.getTexture("_ScratchesTex"), width, h, t * prop(m, "_ScratchesXSpeed", 10) * 0.01f,
                    t * prop(m, "_ScratchesYSpeed", 10) * 0.01f, 0);
  dust.prepare(m.getTexture("_DustTex"), width, h, random + t * prop(m, "_dustXSpeed", 10) * 0.01f,
               random + t * prop(m, "_dustYSpeed", 10) * 0.01f, 255);

  const float tint[3] = {sepia.r, sepia.g, sepia.b};
  const film::Tone tone = film::makeTone(gain, tint, amount);

  // Rows are independent: bands of them run on several threads. The tables are this thread's own
  // (named through references, since a thread_local named in the bands would be the helper's) and
  // stay untouched until the bands are done.
  const FilmLayout& lens = layout;
  const ScrollingMask &scratchMask = scratches, &dustMask = dust;
  // The toned luma of every source pixel first, in order: the lens then gathers single bytes from a
  // plane a quarter the picture's size, which stays in cache far better than the picture.
  thread_local std::vector<uint8_t> tonedPlane;
  tonedPlane.resize(size_t(width) * size_t(h));
  uint8_t* plane = tonedPlane.data();
  forRowBands(h, [&](int first, int end) {
    const size_t at = size_t(first) * size_t(width);
    film::tonePixels(tone, src.pixels.data() + at * 4, size_t(end - first) * size_t(width), plane + at);
  });
  forRowBands(h, [&](int first, int end) {
    MaskLine scratchLine, dustLine;
    std::vector<uint8_t> toned(static_cast<size_t>(width));
    film::Row row;
    row.toned = toned.data();
    row.width = width;
    for (int y = first; y < end; ++y) {
      const size_t at = size_t(y) * size_t(width);
      film::lensRow(plane, lens.from.data() + at, width, toned.data());
      row.shade = lens.shade.data() + at;
      row.lights = scratchLine.at(scratchMask, y, width);
      row.specks = dustLine.at(dustMask, y, width);
      row.under = src.pixels.data() + at * 4;
      film::filmRow(tone, row, dst.pixels.data() + at * 4);
    }
  });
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
