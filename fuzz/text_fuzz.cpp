// Fuzz target: a text widget's text through the rich-text parser, the layout and the painter with
// the real font. The first bytes choose the size, anchor, wrapping and rect; the rest is the text.
// The painted picture must lie inside the clip rectangle, and the blend of it must give the same
// bytes on both paths.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/render/GlyphCache.h"
#include "platform/render/ImGuiGui.h"
#include "platform/render/TextBlend.h"
#include "platform/render/TextLayout.h"
#include "platform/render/TextPicture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static render::GlyphCache glyphs(render::CJK_FONT_FILE);
  if (size < 4) return 0;
  constexpr int W = 160, H = 90;
  render::TextRequest r;
  r.fontSize = 1 + data[0] % 40;
  r.alignment = static_cast<engine::Alignment>(data[1] % 9);
  r.wrap = data[1] & 0x80;
  r.rect = {static_cast<float>(data[2] % 64) - 32, static_cast<float>(data[3] % 64) - 32, static_cast<float>(data[2]),
            static_cast<float>(data[3])};
  r.text = std::string_view(reinterpret_cast<const char*>(data + 4), size - 4);
  const render::ClipBox clip{std::max(0, static_cast<int>(r.rect.x)), std::max(0, static_cast<int>(r.rect.y)),
                             std::min(W, static_cast<int>(r.rect.x + r.rect.width)),
                             std::min(H, static_cast<int>(r.rect.y + r.rect.height))};
  glyphs.trim();
  if (clip.empty()) return 0;
  render::TextPicture p = render::paintText(glyphs, r.fontSize, render::layoutText(glyphs, r, clip), clip, {});
  if (p.width == 0) return 0;
  if (p.x < clip.x0 || p.y < clip.y0 || p.x + p.width > clip.x1 || p.y + p.height > clip.y1) std::abort();
  if (p.pixels.size() != static_cast<size_t>(p.width) * static_cast<size_t>(p.height)) std::abort();
  std::vector<uint32_t> a(W * H, 0xFF204060u), b = a;
  render::blendOver(p.pixels.data(), p.width, p.width, p.height, a.data() + p.y * W + p.x, W, render::BlendPath::Portable);
  render::blendOver(p.pixels.data(), p.width, p.width, p.height, b.data() + p.y * W + p.x, W, render::BlendPath::Best);
  if (a != b) std::abort();
  return 0;
}
