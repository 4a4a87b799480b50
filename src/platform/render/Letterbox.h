// Where the game's screen sits in a window of another size: scaled to fit whole, centred, with bars
// on the two sides that are left over. Window points map back to the game's pixels through it.
#pragma once

namespace render {

struct Letterbox {
  float x = 0, y = 0;          // the game's top-left corner in the window's pixels
  float width = 0, height = 0;  // the game's size there; 0 when the window has no area
  float scale = 0;

  // The fit of a game of gameWidth x gameHeight into an output of outWidth x outHeight pixels.
  static Letterbox fit(int gameWidth, int gameHeight, int outWidth, int outHeight);
  bool visible() const { return scale > 0; }
  // A window pixel in the game's pixels (outside 0..size in the bars); the origin when not visible.
  float gameX(float windowX) const { return visible() ? (windowX - x) / scale : 0; }
  float gameY(float windowY) const { return visible() ? (windowY - y) / scale : 0; }
};

}  // namespace render
