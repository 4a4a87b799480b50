/*
 * Implements the lookups, which answer null for a missing name or a plain value, and the replacing
 * set.
 */
#include "bundle/DescriptionDictionary.h"

const DescriptionDictionary* DescriptionValue::dictionary() const {
  auto* nested = std::get_if<std::shared_ptr<DescriptionDictionary>>(&data);
  return nested ? nested->get() : nullptr;
}

void DescriptionDictionary::set(const std::string& name, DescriptionValue value) {
  entries_.insert_or_assign(name, std::move(value));
}

const DescriptionValue* DescriptionDictionary::find(std::string_view name) const {
  // The map's std::less<> comparison takes the string_view without building a string.
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second;
}
