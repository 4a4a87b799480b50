/*
 * Scans the text once, gathering characters in a pending run that is cut whenever an understood
 * tag may change the style. Each opening tag saves the style it replaces on a stack and its
 * closing tag puts that style back, so nested tags of the same name work too. A colour that
 * parseColor rejects leaves the whole tag in the text.
 */
#include "platform/render/RichText.h"

#include <array>
#include <utility>

namespace render {
namespace {

struct Named {
  std::string_view name;
  engine::Color color;
};
constexpr std::array<Named, 14> namedColors{{
    {"black", {0, 0, 0, 1}},       {"white", {1, 1, 1, 1}},     {"red", {1, 0, 0, 1}},
    {"green", {0, 0.5f, 0, 1}},    {"lime", {0, 1, 0, 1}},      {"blue", {0, 0, 1, 1}},
    {"yellow", {1, 1, 0, 1}},      {"cyan", {0, 1, 1, 1}},      {"magenta", {1, 0, 1, 1}},
    {"grey", {0.5f, 0.5f, 0.5f, 1}}, {"gray", {0.5f, 0.5f, 0.5f, 1}}, {"orange", {1, 0.65f, 0, 1}},
    {"brown", {0.65f, 0.16f, 0.16f, 1}}, {"purple", {0.5f, 0, 0.5f, 1}},
}};

// "color=#RRGGBBAA", the longest tag that means something.
constexpr size_t LONGEST_TAG = 15;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct Style {
  bool bold = false, italic = false;
  std::optional<engine::Color> color;
};

}  // namespace

std::optional<engine::Color> parseColor(std::string_view name) {
  for (const auto& n : namedColors)
    if (n.name == name) return n.color;
  if (name.size() != 7 && name.size() != 9) return std::nullopt;
  if (name[0] != '#') return std::nullopt;
  float c[4] = {0, 0, 0, 1};
  // i walks the digit pairs and k the channels; alpha keeps its 1 unless a fourth pair follows.
  // "#FF8000" gives 1, 128/255 and 0.
  for (size_t i = 1, k = 0; i < name.size(); i += 2, ++k) {
    int hi = hexDigit(name[i]), lo = hexDigit(name[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    c[k] = static_cast<float>(hi * 16 + lo) / 255.0f;
  }
  return engine::Color{c[0], c[1], c[2], c[3]};
}

std::vector<TextRun> parseRichText(std::string_view text) {
  std::vector<TextRun> runs;
  std::vector<std::pair<std::string_view, Style>> open;  // tag name and the style before it
  Style style;
  std::string pending;
  auto flush = [&] {
    if (pending.empty()) return;
    runs.push_back({std::move(pending), style.bold, style.italic, style.color});
    // A moved-from string has no specified content, so it is emptied before more text is added.
    pending.clear();
  };
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '<') {
      // A known tag is short: looking further for its ">" would make a text of many "<" quadratic.
      size_t end = text.substr(i, LONGEST_TAG + 2).find('>');
      if (end != std::string_view::npos) {
        end += i;
        std::string_view tag = text.substr(i + 1, end - i - 1);
        bool closing = !tag.empty() && tag[0] == '/';
        std::string_view name = closing ? tag.substr(1) : tag;
        std::string_view value;
        if (size_t eq = name.find('='); eq != std::string_view::npos) {
          value = name.substr(eq + 1);
          name = name.substr(0, eq);
        }
        Style next = style;
        bool known = true;
        if (closing) {
          // Only the innermost open tag can be closed: a closing b while i is innermost stays in
          // the text, and both styles go on.
          known = !open.empty() && open.back().first == name && value.empty();
        } else if (name == "b" && value.empty()) {
          next.bold = true;
        } else if (name == "i" && value.empty()) {
          next.italic = true;
        } else if (name == "color") {
          auto c = parseColor(value);
          known = c.has_value();
          next.color = c;
        } else {
          known = false;
        }
        if (known) {
          // The text gathered so far belongs to the old style, so it is cut before style changes.
          flush();
          if (closing) {
            style = open.back().second;
            open.pop_back();
          } else {
            open.emplace_back(name, style);
            style = next;
          }
          i = end + 1;
          continue;
        }
      }
    }
    // A "<" that starts no known tag is taken as one character, so the scan resumes right behind
    // it and can still find a tag there.
    pending += text[i++];
  }
  flush();
  return runs;
}

}  // namespace render
