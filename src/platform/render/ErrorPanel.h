// The panel a script error puts over the game: a dark red band along the bottom of the screen with
// the message, its file and line and the traceback's first lines. Drawn last, over the GUI too, so
// that pictures of the frame show it. Main thread only.
#pragma once
#include <memory>

struct ImDrawList;
struct ImFont;

namespace engine {
struct ShownError;
}

namespace render {

class ErrorPanel {
 public:
  explicit ErrorPanel(ImFont* font);
  ~ErrorPanel();
  ErrorPanel(const ErrorPanel&) = delete;
  ErrorPanel& operator=(const ErrorPanel&) = delete;

  void draw(const engine::ShownError& error, int screenWidth, int screenHeight);

 private:
  ImFont* font_;
  std::unique_ptr<ImDrawList> list_;
};

}  // namespace render
