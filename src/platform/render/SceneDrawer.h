// Draws the scene's UI widgets into an ImGui draw list, in scene order (children after their parent,
// inactive objects and disabled widgets not at all): raw images with their texture and colour, images
// by fill amount, texts in the CJK font, and the meshes of UI graphics.
#pragma once

struct ImDrawList;
struct ImFont;

namespace engine {
class Engine;
}

namespace render {

class TextureCache;

void drawScene(engine::Engine& engine, ImDrawList* list, ImFont* font, TextureCache& textures);

}  // namespace render
