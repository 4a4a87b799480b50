/*
 * Puts an Xlib error handler in front of the one already installed; it sets a flag instead of
 * passing the error on when a BadWindow or BadDrawable names the watched window.
 * watchForLostWindow has to come first, because it fills in the display and the sync function that
 * settleWindowErrors needs; without them that call does nothing.
 */
#include "platform/render/LostWindow.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <atomic>

namespace render {
namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);
using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
using Sync = int (*)(Display*, Bool);

std::atomic<uint64_t> watched{0};
std::atomic<bool> lost{false};
ErrorHandler previous = nullptr;
Display* display = nullptr;
Sync sync = nullptr;

int onXError(Display* display, XErrorEvent* error) {
  const bool aboutWindow = error->error_code == BadWindow || error->error_code == BadDrawable;
  if (aboutWindow && error->resourceid == watched.load()) {
    lost.store(true);
    return 0;
  }
  return previous ? previous(display, error) : 0;
}

}  // namespace

bool watchForLostWindow(SDL_Window* window) {
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (!SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) return false;
  const uint64_t xWindow = wm.info.x11.window;
  // Xlib is SDL's to load: the player links no X library, and a run without a window loads none.
  static SetErrorHandler setHandler = [] {
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (xlib) sync = reinterpret_cast<Sync>(dlsym(xlib, "XSync"));
    return xlib ? reinterpret_cast<SetErrorHandler>(dlsym(xlib, "XSetErrorHandler")) : nullptr;
  }();
  if (!setHandler || xWindow == 0) return false;
  display = wm.info.x11.display;
  watched.store(xWindow);
  lost.store(false);
  ErrorHandler before = setHandler(&onXError);
  // A second watch gets onXError itself back from Xlib; keeping that as previous would make the
  // handler call itself without end.
  if (before != &onXError) previous = before;
  return true;
}

bool windowLost() { return lost.load(); }

void settleWindowErrors() {
  if (display && sync) sync(display, False);
}

}  // namespace render
