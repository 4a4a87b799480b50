/*
 * Scales by the tighter of the two axes and halves what the other leaves over.
 */
#include "platform/render/Letterbox.h"

#include <algorithm>

namespace render {

Letterbox Letterbox::fit(int gameWidth, int gameHeight, int outWidth, int outHeight) {
  Letterbox box;
  if (gameWidth < 1 || gameHeight < 1 || outWidth < 1 || outHeight < 1) return box;  // a minimised window
  const float gw = static_cast<float>(gameWidth), gh = static_cast<float>(gameHeight);
  // A 1280x720 game in a 1280x800 window gets min(1, 1.11) = 1, so y becomes 40.
  box.scale = std::min(static_cast<float>(outWidth) / gw, static_cast<float>(outHeight) / gh);
  box.width = gw * box.scale;
  box.height = gh * box.scale;
  box.x = (static_cast<float>(outWidth) - box.width) / 2;
  box.y = (static_cast<float>(outHeight) - box.height) / 2;
  return box;
}

}  // namespace render
