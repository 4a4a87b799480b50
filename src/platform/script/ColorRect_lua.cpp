// Engine.Color (components 0..1) and Engine.Rect (screen pixels from the top-left corner): plain
// tables with named numbers, made by New.
#include "platform/script/DeclaredTypes.h"
#include "platform/script/NumberRecord.h"
#include "platform/script/StandardTables.h"

namespace script {
namespace {

// Arguments are matched to fields by position, in the order of NumberRecord<T>::fields, and a
// missing one becomes 0: New(1, 0.5) sets the first two fields and leaves the other two at 0.
// Reordering the fields therefore changes what existing script calls mean.
template <class T>
int l_new(lua_State* L) {
  T v{};
  int i = 1;
  for (auto [name, member] : NumberRecord<T>::fields) v.*member = opt<float>(L, i++, 0.f);
  push(L, v);
  return 1;
}

// Reads the fields by name from the table itself, so it shows what a script has since assigned.
// std::to_string writes six decimals: a field r of 0.5 comes out as "r=0.500000".
template <class T>
int recordToString(lua_State* L) {
  std::string text = "(";
  for (auto [name, member] : NumberRecord<T>::fields) {
    lua_getfield(L, 1, name);
    // The opening parenthesis already counts as one character, so only the first field goes
    // without a comma.
    if (text.size() > 1) text += ", ";
    text += std::string(name) + "=" + std::to_string(lua_tonumber(L, -1));
    // Takes the field's value off again, so the stack does not grow with the fields.
    lua_pop(L, 1);
  }
  push(L, text + ")");
  return 1;
}

// The table fields, as the reference lists them.
template <class T>
constexpr std::array<ServedMember, NumberRecord<T>::fields.size()> servedFields() {
  std::array<ServedMember, NumberRecord<T>::fields.size()> out{};
  for (size_t i = 0; i < out.size(); ++i) out[i] = {NumberRecord<T>::fields[i].first, Kind::Field, true, typed<float>};
  return out;
}
// Built at compile time, one array per record type with static storage, so it outlives the
// registration that refers to it.
template <class T>
constexpr auto served = servedFields<T>();

using Number = std::optional<float>;

const MemberDoc colorDocs[] = {
    {"New", "A colour from its components, 0..1; missing ones are 0.", "r, g, b, a"},
    {"r", "Red, 0..1."},
    {"g", "Green, 0..1."},
    {"b", "Blue, 0..1."},
    {"a", "Opacity, 0..1 (0 is transparent)."},
};
const MemberDoc rectDocs[] = {
    {"New", "A rectangle; missing numbers are 0.", "x, y, width, height"},
    {"x", "The left edge."},
    {"y", "The top edge (widget rects: in screen pixels from the top)."},
    {"width", "The width."},
    {"height", "The height."},
};

template <class T>
void bindRecord(lua_State* L, const char* name, const char* doc, std::span<const MemberDoc> docs) {
  // The constructor's declared type below spells out four numbers, while l_new reads as many as
  // there are fields; a record of another size would be documented wrongly.
  static_assert(NumberRecord<T>::fields.size() == 4, "New takes one number per field");
  registerClass(L, {.name = name,
                    .table = "Engine",
                    .kind = ClassKind::Plain,
                    .construct = &l_new<T>,
                    .constructTypes = typed<T(Number, Number, Number, Number)>,
                    .served = served<T>,
                    .doc = doc,
                    .docs = docs});
  lua_newtable(L);
  lua_pushcfunction(L, &recordToString<T>);
  // Takes the function off the stack, leaving the new metatable on top for setRecordMetatable.
  lua_setfield(L, -2, "__tostring");
  setRecordMetatable<T>(L);
}

}  // namespace

void bindColorRect(lua_State* L) {
  bindRecord<engine::Color>(L, "Color", "A colour: a plain table with r, g, b and a, each 0..1.", colorDocs);
  bindRecord<engine::Rect>(L, "Rect", "A rectangle: a plain table with x, y, width and height.", rectDocs);
}

}  // namespace script
