/*
 * Follows the engine's widget changes and prints the loading state to standard error. The
 * constructor installs a listener that picks out two widgets by name and parent, stores the text
 * or percentage and calls show, which builds the line and skips it when it equals the last one.
 * The listener holds this, so the destructor removes it.
 */
#include "player/LoadingEcho.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "platform/engine/Image.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Text.h"
#include "platform/engine/Widget.h"

namespace {
bool isLoadingWidget(const engine::Widget& w, const char* name) {
  const engine::SceneObject& o = w.sceneObject();
  return o.name() == name && o.parent() && o.parent()->name() == "Bg";
}
}  // namespace

LoadingEcho::LoadingEcho() : terminal_(isatty(STDERR_FILENO) == 1) {
  engine::Widget::setChangeListener([this](const engine::Widget& w) {
    if (auto* t = dynamic_cast<const engine::Text*>(&w); t && isLoadingWidget(w, "Text")) {
      text_ = t->text();
    } else if (auto* i = dynamic_cast<const engine::Image*>(&w); i && isLoadingWidget(w, "Bar")) {
      percent_ = static_cast<int>(std::floor(i->fillAmount() * 100.0f));
      if (!terminal_) return;  // a log file gets a line per text change, not per bar step
    } else {
      return;
    }
    show();
  });
}

LoadingEcho::~LoadingEcho() {
  engine::Widget::setChangeListener(nullptr);
  if (terminal_ && !shown_.empty()) std::fputc('\n', stderr);
}

void LoadingEcho::show() {
  std::string line = text_;
  if (percent_ >= 0) {
    constexpr int width = 30;
    // 57 percent gives 57 * 30 / 100 = 17 marks and 13 dots; percent_ stays -1, and the bar
    // absent, until a bar change arrives.
    int filled = percent_ * width / 100;
    line = "[" + std::string(filled, '#') + std::string(width - filled, '.') + "] " + std::to_string(percent_) + "%  " + line;
  }
  if (line == shown_) return;
  shown_ = line;
  if (terminal_)
    std::fprintf(stderr, "\r\033[K%s", line.c_str());
  else
    std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}
