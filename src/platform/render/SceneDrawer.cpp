/*
 * Walks the scene tree depth first and turns enabled widgets into SDL calls or ImGui triangles.
 * SceneDrawer::draw makes a Painter for the frame, whose object method picks image, text or mesh
 * by the component's type. Images and texts are drawn at once while meshes collect in a shared
 * list, so image and text flush that list first to keep earlier meshes beneath them. The glyph
 * cache and text textures last as long as the drawer; if they cannot be made, the other widgets
 * are still drawn.
 */
#include "platform/render/SceneDrawer.h"

#include <SDL.h>
#include <imgui.h>

#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/Graphic.h"
#include "platform/engine/Image.h"
#include "platform/engine/Material.h"
#include "platform/engine/RawImage.h"
#include "platform/engine/Text.h"
#include "platform/engine/Texture.h"
#include "platform/engine/Log.h"
#include "platform/render/GlyphCache.h"
#include "platform/render/ImGuiGui.h"
#include "platform/render/TextPainter.h"
#include "platform/render/TextTextures.h"
#include "platform/render/TextureCache.h"

namespace render {
namespace {

// Clamps before rounding, so that a value outside 0..1 cannot wrap around; 0.5 gives 128.
Uint8 byte(float v) { return static_cast<Uint8>(v <= 0 ? 0 : v >= 1 ? 255 : std::lround(v * 255.0f)); }

// Texture coordinates count y from the bottom; the pictures' rows from the top.
ImVec2 uv(float u, float v) { return ImVec2(u, 1.0f - v); }

// The colour channels of what the renderer draws on, with alpha: the headless frame is ABGR8888
// (FrameRenderer), a window has its own.
uint32_t textFormat(SDL_Renderer* renderer) {
  SDL_Window* window = SDL_RenderGetWindow(renderer);
  uint32_t target = window ? SDL_GetWindowPixelFormat(window) : static_cast<uint32_t>(SDL_PIXELFORMAT_ABGR8888);
  int bpp = 0;
  Uint32 r = 0, g = 0, b = 0, a = 0;
  if (!SDL_PixelFormatEnumToMasks(target, &bpp, &r, &g, &b, &a) || SDL_BYTESPERPIXEL(target) != 4)
    return SDL_PIXELFORMAT_ABGR8888;
  // Alpha takes the bits the three colour masks leave free: red, green and blue in the low 24 bits
  // give an alpha mask of 0xFF000000.
  uint32_t withAlpha = SDL_MasksToPixelFormatEnum(32, r, g, b, ~(r | g | b));
  return withAlpha == SDL_PIXELFORMAT_UNKNOWN ? static_cast<uint32_t>(SDL_PIXELFORMAT_ABGR8888) : withAlpha;
}

}  // namespace

// Rectangles go to SDL at once, as copies (fast on the software renderer); texts and meshes gather
// in a draw list that is drawn before the next rectangle and at the end, so that the order holds.
struct SceneDrawer::Painter {
  SceneDrawer& d;
  engine::Engine& engine;
  ImDrawList& list;
  bool pending = false;

  void begin() {
    // The reset also empties the clip and texture stacks, so both need a new base entry before a
    // mesh is added.
    list._ResetForNewFrame();
    list.PushClipRect(ImVec2(0, 0), ImVec2(static_cast<float>(engine.screenWidth()), static_cast<float>(engine.screenHeight())));
    list.PushTextureID(ImGui::GetIO().Fonts->TexID);
    pending = false;
  }

  void flush() {
    if (!pending) return;
    renderDrawList(&list, ImVec2(static_cast<float>(engine.screenWidth()), static_cast<float>(engine.screenHeight())));
    // Starts the list afresh, or the triangles just drawn would be drawn again by the next flush.
    begin();
  }

  void image(const engine::Rect& r, const std::shared_ptr<engine::Texture>& texture, const engine::Color& color,
             const engine::Rect& uvRect, float fill, const engine::Material* material = nullptr) {
    if (color.a <= 0 || r.width == 0 || r.height == 0 || fill <= 0) return;
    flush();
    SDL_FRect dst{r.x, r.y, r.width * fill, r.height};
    // A negative size reaches left or up from the corner, while the target needs a positive one: x
    // 100 with width -40 becomes x 60 with width 40. This moves the rectangle but does not mirror
    // the picture.
    if (dst.w < 0) dst.x += dst.w, dst.w = -dst.w;
    if (dst.h < 0) dst.y += dst.h, dst.h = -dst.h;
    SDL_Texture* t = material ? d.textures_.filtered(texture, *material) : d.textures_.get(texture);
    if (!t) {
      SDL_SetRenderDrawBlendMode(d.renderer_, SDL_BLENDMODE_BLEND);
      SDL_SetRenderDrawColor(d.renderer_, byte(color.r), byte(color.g), byte(color.b), byte(color.a));
      SDL_RenderFillRectF(d.renderer_, &dst);
      return;
    }
    const float tw = static_cast<float>(texture->width()), th = static_cast<float>(texture->height());
    // The fill shortens the source along with the target, so an image filled to 0.5 shows its left
    // half unsqueezed.
    float uw = uvRect.width * fill, vh = uvRect.height;
    int flip = SDL_FLIP_NONE;
    if (uw < 0) flip |= SDL_FLIP_HORIZONTAL;
    if (vh < 0) flip |= SDL_FLIP_VERTICAL;
    float u0 = std::min(uvRect.x, uvRect.x + uw), v0 = std::min(uvRect.y, uvRect.y + vh);
    // The top row of the slice is (1 - v0 - |vh|) * th: for the bottom quarter of a 100-row
    // texture, v0 0 and vh 0.25, that is row 75, with 25 rows.
    SDL_Rect src{static_cast<int>(std::lround(u0 * tw)), static_cast<int>(std::lround((1 - v0 - std::abs(vh)) * th)),
                 static_cast<int>(std::lround(std::abs(uw) * tw)), static_cast<int>(std::lround(std::abs(vh) * th))};
    if (src.w <= 0 || src.h <= 0) return;
    // Colour, alpha and blend mode stay set on an SDL texture after the copy, so each draw sets
    // all three again.
    SDL_SetTextureColorMod(t, byte(color.r), byte(color.g), byte(color.b));
    SDL_SetTextureAlphaMod(t, byte(color.a));
    // An opaque picture drawn opaque is a plain copy, many times faster than a blend.
    bool opaque = texture->format() != engine::TextureFormat::RGBA32 && byte(color.a) == 255;
    SDL_SetTextureBlendMode(t, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_RenderCopyExF(d.renderer_, t, &src, &dst, 0, nullptr, static_cast<SDL_RendererFlip>(flip));
  }

  void text(const engine::Text& w) {
    if (!d.texts_) return;
    flush();
    d.texts_->draw(w, engine.screenWidth(), engine.screenHeight());
  }

  // The mesh is a unit quad (or any shape) centred on the graphic's rectangle, y up.
  void mesh(const engine::Graphic& g) {
    const auto& m = g.canvasRenderer().mesh();
    if (!m || g.canvasRenderer().cull() || m->triangles.empty()) return;
    const size_t n = m->vertices.size();
    // The indices are checked before space is reserved, because giving up later would leave
    // unwritten vertices in the list.
    for (int index : m->triangles)
      if (index < 0 || static_cast<size_t>(index) >= n) return;  // a broken mesh draws nothing
    const engine::Rect r = g.screenRect();
    float cx = r.x + r.width / 2, cy = r.y + r.height / 2;
    SDL_Texture* t = d.textures_.get(g.mainTexture());
    ImVec2 white = ImGui::GetFontTexUvWhitePixel();
    ImU32 col = toImColor(g.color());
    if (t) list.PushTextureID(reinterpret_cast<ImTextureID>(t));
    list.PrimReserve(static_cast<int>(m->triangles.size()), static_cast<int>(n));
    // Mesh indices count from the mesh's own first vertex; with 4 vertices already in the list,
    // index 2 becomes 6. Read this after PrimReserve, which may restart the count, and before
    // PrimWriteVtx, which advances it.
    ImDrawIdx base = static_cast<ImDrawIdx>(list._VtxCurrentIdx);
    for (size_t i = 0; i < n; ++i) {
      const engine::Vector3& v = m->vertices[i];
      engine::Vector2 tc = i < m->uv.size() ? m->uv[i] : engine::Vector2{};
      // A vertex at (-0.5, 0.5) lands on the rectangle's top-left corner. Without a texture, the
      // font atlas's white pixel leaves the plain colour.
      list.PrimWriteVtx(ImVec2(cx + v.x * r.width, cy - v.y * r.height), t ? uv(tc.x, tc.y) : white, col);
    }
    for (int index : m->triangles) list.PrimWriteIdx(static_cast<ImDrawIdx>(base + index));
    if (t) list.PopTextureID();
    pending = true;
  }

  void object(const engine::SceneObject& o) {
    // Returning here skips the children as well, whereas a disabled component below is passed over
    // alone.
    if (o.destroyed() || !o.activeSelf()) return;
    for (const auto& c : o.components()) {
      if (c->destroyed() || !c->enabled()) continue;
      // Graphic is tested last as the general case; earlier, it would claim widgets of types
      // derived from it.
      if (auto* raw = dynamic_cast<const engine::RawImage*>(c.get()))
        image(raw->screenRect(), raw->texture(), raw->color(), raw->uvRect(), 1);
      else if (auto* img = dynamic_cast<const engine::Image*>(c.get()))
        image(img->screenRect(), img->texture(), img->color(), {0, 0, 1, 1}, img->fillAmount(), img->material().get());
      else if (auto* txt = dynamic_cast<const engine::Text*>(c.get()))
        text(*txt);
      else if (auto* g = dynamic_cast<const engine::Graphic*>(c.get()))
        mesh(*g);
    }
    for (const auto& child : o.children()) object(*child);
  }
};

SceneDrawer::SceneDrawer(SDL_Renderer* renderer, TextureCache& textures, ImFont* font, SDL_Surface* frame)
    : renderer_(renderer), textures_(textures), font_(font),
      triangles_(std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData())) {
  // A failure is caught so that the drawer still comes into being; texts_ then stays null, which
  // Painter::text and draw check.
  try {
    glyphs_ = std::make_unique<GlyphCache>(CJK_FONT_FILE);
    texts_ = std::make_unique<TextTextures>(renderer, *glyphs_, textFormat(renderer), frame);
  } catch (const std::exception& e) {
    engine::Log::error(std::string("[luahost] texts are not drawn: ") + e.what());
  }
}

// Defined here because the unique_ptr members need their types complete, and the header only
// declares them.
SceneDrawer::~SceneDrawer() = default;

void SceneDrawer::draw(engine::Engine& engine) {
  Painter painter{*this, engine, *triangles_};
  painter.begin();
  for (const auto& root : engine.roots()) painter.object(*root);
  // Meshes that no image or text followed are still waiting in the list.
  painter.flush();
  if (texts_) texts_->sweep();
}

}  // namespace render
