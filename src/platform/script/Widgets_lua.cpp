// Engine.UI.Text, Engine.UI.Image and Engine.UI.RawImage: the UI widgets, as components. A change
// from a script is what the next drawn frame shows.
#include "platform/engine/HostError.h"
#include "platform/engine/Image.h"
#include "platform/engine/RawImage.h"
#include "platform/engine/Text.h"
#include "platform/engine/Texture.h"
#include "platform/script/DeclaredTypes.h"
#include "platform/script/NumberRecord.h"
#include "platform/script/StandardTables.h"
#include "platform/script/Value.h"

namespace script {
namespace {

// A property of widget type W through its getter and setter.
template <class W, class T, auto Get, auto Set>
int get(lua_State* L) {
  // The getter is a template argument, so each property becomes a plain function that Lua can call
  // without any captured state. The cast fixes the type at T, so push is chosen by T and not by
  // whatever the getter returns, such as a reference.
  push(L, static_cast<T>((self<W>(L).*Get)()));
  return 1;
}
// The new value is read from stack index 2. The widget is found first, then the value is checked,
// and the setter runs last, so a failed check leaves the property unchanged.
template <class W, class T, auto Get, auto Set>
int set(lua_State* L) {
  (self<W>(L).*Set)(check<T>(L, 2));
  return 0;
}
// Reader, writer and typed<T> are all made from the same T, so the type a script reads is also the
// one it must assign. Being constexpr, rows can be built in constant tables.
template <class W, class T, auto Get, auto Set>
constexpr Member property(const char* name) {
  return {name, Kind::Field, &get<W, T, Get, Set>, &set<W, T, Get, Set>, typed<T>};
}

// The getter and setter belong to engine::Widget, but self looks for W. W must therefore derive
// from Widget, and each widget type gets its own pair of functions.
template <class W>
constexpr Member color() {
  return property<W, engine::Color, &engine::Widget::color, &engine::Widget::setColor>("color");
}
template <class W>
constexpr Member rect() {
  return property<W, engine::Rect, &engine::Widget::screenRect, &engine::Widget::setScreenRect>("rect");
}

using engine::Image;
using engine::RawImage;
using engine::Text;
using TexturePtr = std::shared_ptr<engine::Texture>;

// Written by hand because scripts see the alignment as a name, not as the engine's value.
// lua_pushstring copies the characters, so the pointer is not needed after the call.
int l_alignment(lua_State* L) {
  lua_pushstring(L, engine::alignmentName(self<Text>(L).alignment()));
  return 1;
}

// The name is resolved before the widget is touched, so an unknown one throws and leaves the
// alignment as it was.
int l_setAlignment(lua_State* L) {
  std::string name = check<std::string>(L, 2);
  auto alignment = engine::alignmentNamed(name);
  if (!alignment)
    throw engine::HostError("unknown alignment \"" + name + "\" (one of UpperLeft, UpperCenter, UpperRight, "
                            "MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight)");
  self<Text>(L).setAlignment(*alignment);
  return 0;
}

// Each row has an entry of the same name in textDocs; add, rename or remove them together. The
// alignment row is spelled out because its two functions do not come from property.
const Member textMembers[] = {
    property<Text, std::string, &Text::text, &Text::setText>("text"),
    color<Text>(),
    property<Text, int, &Text::fontSize, &Text::setFontSize>("fontSize"),
    rect<Text>(),
    {"alignment", Kind::Field, &l_alignment, &l_setAlignment, typed<std::string>},
    property<Text, bool, &Text::wrap, &Text::setWrap>("wrap"),
};

// The texture travels as a shared_ptr. No range is checked here for fillAmount: what check<float>
// accepts goes to setFillAmount as it is.
const Member imageMembers[] = {
    color<Image>(),
    property<Image, float, &Image::fillAmount, &Image::setFillAmount>("fillAmount"),
    property<Image, TexturePtr, &Image::texture, &Image::setTexture>("texture"),
    rect<Image>(),
};

int l_setNativeSize(lua_State* L) {
  self<RawImage>(L).setNativeSize();
  return 0;
}

// SetNativeSize is a method, so its function takes the slot where a property has its getter, the
// setter is null, and typed<void()> states that it takes and returns nothing.
const Member rawImageMembers[] = {
    property<RawImage, TexturePtr, &RawImage::texture, &RawImage::setTexture>("texture"),
    color<RawImage>(),
    property<RawImage, engine::Rect, &RawImage::uvRect, &RawImage::setUvRect>("uvRect"),
    rect<RawImage>(),
    {"SetNativeSize", Kind::Method, &l_setNativeSize, nullptr, typed<void()>},
};

const MemberDoc textDocs[] = {
    {"text", "The text, with `<b>`, `<i>` and `<color=...>` tags."},
    {"color", "The colour of the text."},
    {"fontSize", "The size of the glyphs in pixels."},
    {"rect", "Where the text is laid out, in screen pixels from the top-left corner; what falls outside is cut."},
    {"alignment", "Where the text sits in its rect: one of the nine anchors \"UpperLeft\" ... \"MiddleCenter\" ... \"LowerRight\"."},
    {"wrap", "Whether lines break at word boundaries (CJK text at any character) to fit the rect; default true."},
};
const MemberDoc imageDocs[] = {
    {"color", "The colour it is drawn in, tinting its texture."},
    {"fillAmount", "How much of the image is drawn, from the left, 0..1 (clamped)."},
    {"texture", "The texture drawn, or nil."},
    {"rect", "Where it is drawn, in screen pixels from the top-left corner."},
};
const MemberDoc rawImageDocs[] = {
    {"texture", "The texture drawn, or nil."},
    {"color", "The colour the texture is tinted with."},
    {"uvRect", "The part of the texture drawn, in texture coordinates 0..1."},
    {"rect", "Where it is drawn, in screen pixels from the top-left corner."},
    {"SetNativeSize", "Sizes the rect to the texture's own size."},
};

// The type and the component operations follow from W, and the spans let tables of different
// lengths share this one function. They only view the tables, which must therefore have static
// storage like those above.
template <class W>
void bindWidget(lua_State* L, const char* name, std::span<const Member> members, const char* doc,
                std::span<const MemberDoc> docs) {
  registerClass(L, {.name = name,
                    .table = "Engine.UI",
                    .kind = ClassKind::Component,
                    .type = typeOf<W>(),
                    .members = members,
                    .component = componentOps<W>(),
                    .doc = doc,
                    .docs = docs});
}

}  // namespace

// Member is the same type for every widget, so the compiler does not notice a table passed with
// the wrong W: keep the type, name, members and docs of each call matched.
void bindWidgets(lua_State* L) {
  bindWidget<Text>(L, "Text", textMembers, "A text widget: rich text laid out in its rect.", textDocs);
  bindWidget<Image>(L, "Image", imageMembers, "An image widget filled from the left by fillAmount.", imageDocs);
  bindWidget<RawImage>(L, "RawImage", rawImageMembers, "A texture, or a part of one, drawn in a rect.", rawImageDocs);
}

}  // namespace script
