// Script binding of RawGraphic, a component: its mesh, texture, vertices and texture coordinates
// (four each, as tables of vectors), the rebuild hook and UpdateMesh. A new uv asks the canvas for
// a rebuild, so that it shows from the next pre-render pass on.
#include "extras/RawGraphic.h"
#include "platform/engine/Texture.h"
#include "platform/script/DeclaredTypes.h"
#include "platform/script/Binder.h"
#include "platform/script/Value.h"

namespace {

using script::check;
using script::push;
using script::self;

// Reads the table as a list of any length, then insists on exactly four: a table of 3 or 5 raises
// an argument error at idx. The result is returned by value, so a setter changes its field only
// after the whole table has passed.
template <class T>
std::array<T, 4> checkFour(lua_State* L, int idx) {
  auto list = check<std::vector<T>>(L, idx);
  if (list.size() != 4) script::argError(L, idx, "a table of 4 " + script::Value<T>::expected(L));
  return {list[0], list[1], list[2], list[3]};
}

// Pushes a copy of the array. Changing an element of what the script receives does not reach the
// component; the script has to assign the whole table back.
int l_getVertices(lua_State* L) {
  auto& v = self<RawGraphic>(L).vertices;
  push(L, std::vector<engine::Vector3>(v.begin(), v.end()));
  return 1;
}
// Only stores the corners; unlike l_setUv, it does not mark the graphic dirty.
int l_setVertices(lua_State* L) {
  self<RawGraphic>(L).vertices = checkFour<engine::Vector3>(L, 2);
  return 0;
}
int l_getUv(lua_State* L) {
  auto& v = self<RawGraphic>(L).uv;
  push(L, std::vector<engine::Vector2>(v.begin(), v.end()));
  return 1;
}
int l_setUv(lua_State* L) {
  RawGraphic& g = self<RawGraphic>(L);
  // A table that fails the check raises here, so the old coordinates stay and no rebuild is
  // requested.
  g.uv = checkFour<engine::Vector2>(L, 2);
  g.setDirty();
  return 0;
}
int l_getTexture(lua_State* L) {
  push(L, self<RawGraphic>(L).texture);
  return 1;
}
int l_setTexture(lua_State* L) {
  RawGraphic& g = self<RawGraphic>(L);
  // A null texture is a valid value: mainTexture() then falls back to the white one. The graphic
  // is marked dirty because what it draws has changed.
  g.texture = check<std::shared_ptr<engine::Texture>>(L, 2);
  g.setDirty();
  return 0;
}
// Goes through mainTexture(), so it yields the white texture where l_getTexture would push a null
// pointer.
int l_mainTexture(lua_State* L) {
  push(L, self<RawGraphic>(L).mainTexture());
  return 1;
}
int l_getMesh(lua_State* L) {
  push(L, self<RawGraphic>(L).mesh);
  return 1;
}
// Replaces the component's shared pointer and nothing more: the old mesh lives on if someone else
// holds it, and no rebuild is requested.
int l_setMesh(lua_State* L) {
  self<RawGraphic>(L).mesh = check<std::shared_ptr<engine::Mesh>>(L, 2);
  return 0;
}
int l_rebuild(lua_State* L) {
  int phase = check<int>(L, 2);
  // The range is tested before the cast, so Rebuild never receives a number outside the phases: 4
  // passes, 5 and -1 raise an argument error.
  if (phase < 0 || phase > 4) script::argError(L, 2, "a canvas update phase 0 to 4");
  self<RawGraphic>(L).Rebuild(static_cast<engine::CanvasUpdate>(phase));
  return 0;
}
// Calls UpdateMesh directly instead of marking the graphic dirty, so the script need not wait for
// a canvas pass.
int l_updateMesh(lua_State* L) {
  self<RawGraphic>(L).UpdateMesh();
  return 0;
}

using script::typed;
using K = script::Kind;
using TexturePtr = std::shared_ptr<engine::Texture>;
// Each entry gives the name, kind, getter or function, setter and script type. mainTexture has a
// null setter because it is computed from texture. ListOf with 4 declares the length that
// checkFour enforces, so the two must change together.
const script::Member members[] = {
    {"Rebuild", K::Method, &l_rebuild, nullptr, typed<void(int)>},
    {"UpdateMesh", K::Method, &l_updateMesh, nullptr, typed<void()>},
    {"mesh", K::Field, &l_getMesh, &l_setMesh, typed<std::shared_ptr<engine::Mesh>>},
    {"texture", K::Field, &l_getTexture, &l_setTexture, typed<TexturePtr>},
    {"vertices", K::Field, &l_getVertices, &l_setVertices, typed<script::ListOf<engine::Vector3, 4>>},
    {"uv", K::Field, &l_getUv, &l_setUv, typed<script::ListOf<engine::Vector2, 4>>},
    {"mainTexture", K::Field, &l_mainTexture, nullptr, typed<TexturePtr>},
};

}  // namespace

// Names must match those in members; the third string, where present, names the parameter.
const script::MemberDoc rawGraphicDocs[] = {
    {"Rebuild", "Rebuilds the mesh for the canvas update stage.", "update"},
    {"UpdateMesh", "Writes the vertices and texture coordinates into the mesh now."},
    {"mesh", "The mesh it draws."},
    {"texture", "The texture it draws; nil draws white."},
    {"vertices", "The four corners (bottom-left, top-right, bottom-right, top-left) in the graphic's unit square."},
    {"uv", "The four texture coordinates, in the order of vertices; a new table shows from the next frame."},
    {"mainTexture", "The texture drawn: texture, or white when there is none."},
};

// Mesh is registered without members or a constructor: scripts can hold one, assign it to a
// graphic or pass it to setUV, but not create one or look inside through this binding.
void bindRawGraphic(lua_State* L) {
  script::registerClass(L, {.name = "Mesh", .table = "Engine", .kind = script::ClassKind::Plain,
                            .type = script::typeOf<engine::Mesh>(),
                            .doc = "A mesh of the engine; RawGraphic draws its quad from one, and CommonInterface.setUV sets its texture coordinates."});
  // No .construct here: RawGraphic is a component, so it is registered with componentOps instead.
  script::registerClass(L, {.name = "RawGraphic",
                            .kind = script::ClassKind::Component,
                            .type = script::typeOf<RawGraphic>(),
                            .members = members,
                            .component = script::componentOps<RawGraphic>(),
                            .doc = "A UI graphic that draws one textured quad from its own four-vertex mesh.",
                            .docs = rawGraphicDocs});
}
