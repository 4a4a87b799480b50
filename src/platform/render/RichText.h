// The rich-text tags of GUI labels: <b>, <i>, <color=NAME> and <color=#RRGGBB[AA]>, nested, cut into
// runs of one style. A tag that is not closed applies to the end; text that only looks like a tag
// (an unknown name, a stray "<") stays as it is.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Vector.h"

namespace render {

struct TextRun {
  std::string text;
  bool bold = false;
  bool italic = false;
  std::optional<engine::Color> color;  // none: the content colour
};

std::vector<TextRun> parseRichText(std::string_view text);
// Named colours of the tags ("yellow", "red", ...) and #RRGGBB[AA]; none when unknown.
std::optional<engine::Color> parseColor(std::string_view name);

}  // namespace render
