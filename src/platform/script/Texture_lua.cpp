// Engine.Texture: a picture scripts make (New(width, height), RGBA), fill from PNG or JPEG bytes or
// pixel by pixel, and apply so that it is drawn.
#include "platform/engine/Engine.h"
#include "platform/engine/HostError.h"
#include "platform/engine/Log.h"
#include "platform/engine/Texture.h"
#include "platform/script/DeclaredTypes.h"
#include "platform/script/NumberRecord.h"
#include "platform/script/StandardTables.h"
#include "platform/script/Value.h"

namespace script {
namespace {

using engine::Texture;

int l_new(lua_State* L) {
  // One check after the other, so that an error names the first bad argument.
  int width = check<int>(L, 1);
  int height = check<int>(L, 2);
  auto texture = std::make_shared<Texture>(width, height, engine::TextureFormat::RGBA32, false);
  push(L, texture);
  return 1;
}

// False for bytes that hold no whole PNG or JPEG picture within the engine's pixel limit, or for
// nil (a read that found nothing, as a rule); the texture is unchanged then, and the log says why.
int l_loadImage(lua_State* L) {
  engine::Bytes bytes = check<engine::Bytes>(L, 2);
  Texture& texture = self<Texture>(L);
  if (!bytes) engine::Log::warning("picture not loaded: no bytes were given (nil)");
  push(L, bytes && texture.loadImage(*bytes, engine::Engine::running().maxPicturePixels()));
  return 1;
}

int l_setPixel(lua_State* L) {
  Texture& t = self<Texture>(L);
  if (!t.isReadable()) throw engine::HostError("the texture is no longer readable");
  int x = check<int>(L, 2);
  int y = check<int>(L, 3);
  t.setPixel(x, y, check<engine::Color>(L, 4));
  return 0;
}

int l_apply(lua_State* L) {
  self<Texture>(L).apply(true, opt<bool>(L, 3, false));
  return 0;
}

int l_width(lua_State* L) {
  push(L, self<Texture>(L).width());
  return 1;
}
int l_height(lua_State* L) {
  push(L, self<Texture>(L).height());
  return 1;
}
int l_getName(lua_State* L) {
  push(L, self<Texture>(L).name());
  return 1;
}
int l_setName(lua_State* L) {
  self<Texture>(L).setName(check<std::string>(L, 2));
  return 0;
}

const Member members[] = {
    {"LoadImage", Kind::Method, &l_loadImage, nullptr, typed<bool(engine::Bytes)>},
    {"SetPixel", Kind::Method, &l_setPixel, nullptr, typed<void(int, int, engine::Color)>},
    // (updateMipmaps, makeNoLongerReadable): there are no mipmaps, the first is not read.
    {"Apply", Kind::Method, &l_apply, nullptr, typed<void(AnyValue, std::optional<bool>)>},
    {"width", Kind::Field, &l_width, nullptr, typed<int>},
    {"height", Kind::Field, &l_height, nullptr, typed<int>},
    {"name", Kind::Field, &l_getName, &l_setName, typed<std::string>},
};

}  // namespace

const script::MemberDoc textureDocs[] = {
    {"New", "An RGBA texture of width by height pixels.", "width, height"},
    {"LoadImage", "Decodes PNG or JPEG bytes into the texture; false, the texture unchanged and a warning logged, for nil or bytes that are no whole picture or too large a one.", "bytes"},
    {"SetPixel", "Sets the pixel at x, y (y from the bottom row) to color; shown after Apply.", "x, y, color"},
    {"Apply", "Hands the pixels set so far to the renderer; makeNoLongerReadable true refuses later SetPixel calls.", "updateMipmaps, makeNoLongerReadable"},
    {"width", "Its width in pixels."},
    {"height", "Its height in pixels."},
    {"name", "A name of the script's choice."},
};

void bindTexture(lua_State* L) {
  registerClass(L, {.name = "Texture",
                    .table = "Engine",
                    .kind = ClassKind::Plain,
                    .type = typeOf<Texture>(),
                    .construct = &l_new,
                    .constructTypes = typed<std::shared_ptr<Texture>(int, int)>,
                    .members = members,
                    .doc = "A picture to draw: made in a size, filled from PNG or JPEG bytes or pixel by pixel.",
                    .docs = textureDocs});
}

}  // namespace script
