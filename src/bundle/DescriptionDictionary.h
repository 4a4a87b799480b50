// A description dictionary: member name to typed value, where a structure or an array member holds a
// nested dictionary. Every value keeps its member's type name from the type tree and its C++ type,
// so that 8-, 16-, 32- and 64-bit, signed and unsigned, float and double values stay apart when
// they are handed on (the runner gives scripts a `__types` map built from the type names).
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

class DescriptionDictionary;

struct DescriptionValue {
  using Data = std::variant<bool, int8_t, uint8_t, int16_t, uint16_t, int32_t, uint32_t, int64_t, uint64_t, float,
                            double, std::string, std::shared_ptr<DescriptionDictionary>>;

  std::string type;  // "SInt32", "float", "string", "Array", or a structure's type name
  Data data;

  // The nested dictionary of a structure or array member; null for plain values.
  const DescriptionDictionary* dictionary() const;
  template <class T>
  const T* as() const { return std::get_if<T>(&data); }
};

class DescriptionDictionary {
 public:
  // Replaces the value of a name that is already present.
  void set(const std::string& name, DescriptionValue value);
  const DescriptionValue* find(std::string_view name) const;
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  std::map<std::string, DescriptionValue, std::less<>> entries_;
};
