/*
 * Supplies the parts of the script API's documentation that can't be read from the binder: fixed
 * advice for a first scene and the numbers of the event kinds. One table of event kinds feeds both
 * the Markdown notes on `Eventer` and the language-server alias, so the two agree. lsArgumentAlias
 * then tells the definition writer which argument takes that alias.
 */
#include "player/ApiRules.h"

#include <span>

#include "platform/engine/EventTrigger.h"

namespace {

// Both texts go unescaped into a Markdown row and an alias line, so they must hold no bar and no
// line break.
struct EventKind {
  engine::TriggerKind kind;
  const char* name;
  const char* meaning;
};

// The printed number comes from the enum value, not from the position here; the order of rows only
// sets the order of the output.
constexpr EventKind eventKinds[] = {
    {engine::TriggerKind::PointerEnter, "PointerEnter", "the pointer moved onto the object"},
    {engine::TriggerKind::PointerExit, "PointerExit", "the pointer left it"},
    {engine::TriggerKind::PointerDown, "PointerDown", "a press on it"},
    {engine::TriggerKind::PointerUp, "PointerUp", "the release of a press that began on it, wherever the pointer is"},
    {engine::TriggerKind::PointerClick, "PointerClick", "a press and its release both on it"},
    {engine::TriggerKind::Drag, "Drag", "the pointer moved while dragging it"},
    {engine::TriggerKind::Drop, "Drop", "a drag ended over it"},
    {engine::TriggerKind::Scroll, "Scroll", "not sent by this host"},
    {engine::TriggerKind::UpdateSelected, "UpdateSelected", "not sent by this host"},
    {engine::TriggerKind::Select, "Select", "not sent by this host"},
    {engine::TriggerKind::Deselect, "Deselect", "not sent by this host"},
    {engine::TriggerKind::Move, "Move", "not sent by this host"},
    {engine::TriggerKind::InitializePotentialDrag, "InitializePotentialDrag", "a press on it that may become a drag"},
    {engine::TriggerKind::BeginDrag, "BeginDrag", "the pressed pointer moved far enough to drag it"},
    {engine::TriggerKind::EndDrag, "EndDrag", "the release that ends its drag"},
    {engine::TriggerKind::Submit, "Submit", "not sent by this host"},
    {engine::TriggerKind::Cancel, "Cancel", "not sent by this host"},
};
// Stops the build when the count of kinds and the rows differ. It compares counts only, so each
// row must still name a different kind.
static_assert(std::size(eventKinds) == engine::TRIGGER_KIND_COUNT);

// Shared by the alias's definition and its use. firstGameRules spells the name out in its text, so
// a change here must be made there too.
constexpr const char* EVENT_KIND_ALIAS = "Eventer.Kind";

}  // namespace

// Ends with a blank line, because apiMarkdown appends the first class heading directly after it.
std::string firstGameRules() {
  return "## Rules of the first scene\n\n"
         "- Pointer events reach widgets under \"Canvas\" only. `Engine.SceneObject.New` makes a root object: "
         "set `obj.parent = Engine.SceneObject.Find(\"Canvas\")` (or an object below it) before its widgets "
         "can be clicked.\n"
         "- The event goes to the topmost widget under the pointer (the one drawn last), or to the nearest of its "
         "ancestors that has `Eventer` handlers. Every widget counts, also a text and a transparent image: a "
         "text drawn over a button takes the button's click unless the text is the button's child.\n"
         "- The loading screen (\"Canvas/Loading\": its text, bar and picture) stays on screen, and takes the "
         "clicks it covers, until the game hides it: "
         "`Engine.SceneObject.Find(\"Canvas/Loading\"):SetActive(false)`.\n"
         "- `Eventer.add(component, kind, fn)` takes the event's kind as a number; the numbers are listed under "
         "`Eventer` below (and are the alias `Eventer.Kind` in the language-server definitions).\n\n";
}

// The name must match exactly; other classes get an empty text that apiMarkdown can append without
// a check.
std::string classNotes(const std::string& className) {
  if (className != "Eventer") return "";
  std::string out = "The kinds of `Eventer.add`:\n\n| Number | Kind | Sent when |\n|---|---|---|\n";
  for (const EventKind& k : eventKinds)
    out += "| " + std::to_string(static_cast<int>(k.kind)) + " | " + k.name + " | " + k.meaning + " |\n";
  return out + "\n";
}

// Each row becomes one allowed value, with the text after "#" as its description, such as
// "PointerEnter: the pointer moved onto the object". The closing blank line keeps the alias apart
// from the definitions that follow.
std::string lsAliases() {
  std::string out = std::string("---@alias ") + EVENT_KIND_ALIAS + "\n";
  for (const EventKind& k : eventKinds)
    out += "---| " + std::to_string(static_cast<int>(k.kind)) + " # " + k.name + ": " + k.meaning + "\n";
  return out + "\n";
}

// In `Eventer.add(component, kind, fn)` the kind is argument 2, counted from 1, so n = 2 gives the
// alias and n = 3 gives "". If the arguments are reordered, this number must follow.
std::string lsArgumentAlias(const std::string& className, const std::string& member, int n) {
  return className == "Eventer" && member == "add" && n == 2 ? EVENT_KIND_ALIAS : "";
}
