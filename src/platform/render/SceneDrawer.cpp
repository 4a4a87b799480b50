#include "platform/render/SceneDrawer.h"

#include <imgui.h>

#include "platform/engine/Engine.h"
#include "platform/engine/Graphic.h"
#include "platform/engine/Image.h"
#include "platform/engine/RawImage.h"
#include "platform/engine/Text.h"
#include "platform/engine/Texture.h"
#include "platform/render/TextPainter.h"
#include "platform/render/TextureCache.h"

namespace render {
namespace {

struct Painter {
  ImDrawList* list;
  ImFont* font;
  TextureCache& textures;

  // Texture coordinates count y from the bottom; the pictures' rows from the top.
  static ImVec2 uv(float u, float v) { return ImVec2(u, 1.0f - v); }

  void image(const engine::Rect& r, const std::shared_ptr<engine::Texture>& texture, const engine::Color& color,
             const engine::Rect& uvRect, float fill) {
    ImVec2 a(r.x, r.y), b(r.x + r.width * fill, r.y + r.height);
    ImU32 col = toImColor(color);
    SDL_Texture* t = textures.get(texture);
    if (!t) {
      list->AddRectFilled(a, b, col);
      return;
    }
    float u1 = uvRect.x + uvRect.width * fill;
    list->AddImage(reinterpret_cast<ImTextureID>(t), a, b, uv(uvRect.x, uvRect.y + uvRect.height), uv(u1, uvRect.y),
                   col);
  }

  void text(const engine::Text& w) {
    const engine::Rect r = w.screenRect();
    float size = static_cast<float>(w.fontSize());
    TextBlock block = measureText(font, size, w.text());
    int a = static_cast<int>(w.alignment());
    float x = r.x + (r.width - block.size.x) * static_cast<float>(a % 3) / 2.0f;
    float y = r.y + (r.height - block.size.y) * static_cast<float>(a / 3) / 2.0f;
    drawText(list, font, size, ImVec2(x, y), w.color(), w.text());
  }

  // The mesh is a unit quad (or any shape) centred on the graphic's rectangle, y up.
  void mesh(const engine::Graphic& g) {
    const auto& m = g.canvasRenderer().mesh();
    if (!m || g.canvasRenderer().cull() || m->triangles.empty()) return;
    const engine::Rect r = g.screenRect();
    float cx = r.x + r.width / 2, cy = r.y + r.height / 2;
    SDL_Texture* t = textures.get(g.mainTexture());
    ImTextureID id = t ? reinterpret_cast<ImTextureID>(t) : ImGui::GetIO().Fonts->TexID;
    ImVec2 white = ImGui::GetFontTexUvWhitePixel();
    ImU32 col = toImColor(g.color());
    const size_t n = m->vertices.size();
    for (int index : m->triangles)
      if (index < 0 || static_cast<size_t>(index) >= n) return;  // a broken mesh draws nothing
    list->PushTextureID(id);
    list->PrimReserve(static_cast<int>(m->triangles.size()), static_cast<int>(n));
    ImDrawIdx base = static_cast<ImDrawIdx>(list->_VtxCurrentIdx);
    for (size_t i = 0; i < n; ++i) {
      const engine::Vector3& v = m->vertices[i];
      engine::Vector2 tc = i < m->uv.size() ? m->uv[i] : engine::Vector2{};
      list->PrimWriteVtx(ImVec2(cx + v.x * r.width, cy - v.y * r.height), t ? uv(tc.x, tc.y) : white, col);
    }
    for (int index : m->triangles) list->PrimWriteIdx(static_cast<ImDrawIdx>(base + index));
    list->PopTextureID();
  }

  void object(const engine::SceneObject& o) {
    if (o.destroyed() || !o.activeSelf()) return;
    for (const auto& c : o.components()) {
      if (c->destroyed() || !c->enabled()) continue;
      if (auto* raw = dynamic_cast<const engine::RawImage*>(c.get()))
        image(raw->screenRect(), raw->texture(), raw->color(), raw->uvRect(), 1);
      else if (auto* img = dynamic_cast<const engine::Image*>(c.get()))
        image(img->screenRect(), img->texture(), img->color(), {0, 0, 1, 1}, img->fillAmount());
      else if (auto* txt = dynamic_cast<const engine::Text*>(c.get()))
        text(*txt);
      else if (auto* g = dynamic_cast<const engine::Graphic*>(c.get()))
        mesh(*g);
    }
    for (const auto& child : o.children()) object(*child);
  }
};

}  // namespace

void drawScene(engine::Engine& engine, ImDrawList* list, ImFont* font, TextureCache& textures) {
  Painter painter{list, font, textures};
  for (const auto& root : engine.roots()) painter.object(*root);
}

}  // namespace render
