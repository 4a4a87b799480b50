// xpoke: drives a window of the X display the way a user would, for the window tests. It waits for
// the window with the given title (so finding it reads the title back), then takes steps in order:
//   click:X,Y     a left click at a point of the window
//   key:KEYSYM    a key pressed and let go (X's keysym names: a, space, Escape, F11)
//   resize:W,H    the window resized, as a window manager would
//   pixel:X,Y     prints "pixel X,Y R G B", the window's colour there ("none" outside it)
//   size          prints "size W H", the window's size
//   cover:MS      another window laid over it for MS milliseconds, then taken away (what was under it
//                 is the window's own to draw again)
//   wait:MS       a pause
//   close         the window asked to close
//   destroy       the window destroyed from outside, as another X client (a window killer) may
// Exit status 0 when every step was sent, 1 when the window did not appear within 20 seconds.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

Window findWindow(Display* d, Window at, const char* title) {
  char* name = nullptr;
  if (XFetchName(d, at, &name) && name) {
    bool match = std::strcmp(name, title) == 0;
    XFree(name);
    if (match) return at;
  }
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, at, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) found = findWindow(d, children[i], title);
  if (children) XFree(children);
  return found;
}

void button(Display* d, Window w, int type, int x, int y) {
  XEvent e{};
  e.xbutton.type = type;
  e.xbutton.display = d;
  e.xbutton.window = w;
  e.xbutton.root = DefaultRootWindow(d);
  e.xbutton.x = x;
  e.xbutton.y = y;
  e.xbutton.button = Button1;
  e.xbutton.same_screen = True;
  e.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
  XSendEvent(d, w, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
  XFlush(d);
}

void motion(Display* d, Window w, int x, int y) {
  XEvent e{};
  e.xmotion.type = MotionNotify;
  e.xmotion.display = d;
  e.xmotion.window = w;
  e.xmotion.root = DefaultRootWindow(d);
  e.xmotion.x = x;
  e.xmotion.y = y;
  e.xmotion.same_screen = True;
  XSendEvent(d, w, True, PointerMotionMask, &e);
  XFlush(d);
}

void key(Display* d, Window w, int type, unsigned keycode) {
  XEvent e{};
  e.xkey.type = type;
  e.xkey.display = d;
  e.xkey.window = w;
  e.xkey.root = DefaultRootWindow(d);
  e.xkey.keycode = keycode;
  e.xkey.same_screen = True;
  e.xkey.time = CurrentTime;
  XSendEvent(d, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
  XFlush(d);
}

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A magenta window over all of w, without a window manager's say (override-redirect).
void cover(Display* d, Window w, int ms) {
  XWindowAttributes a;
  XGetWindowAttributes(d, w, &a);
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  XSetWindowAttributes set{};
  set.override_redirect = True;
  set.background_pixel = 0xff00ff;
  Window over = XCreateWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), 0,
                              CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &set);
  XMapRaised(d, over);
  XSync(d, False);
  pause(ms);
  XDestroyWindow(d, over);
  XSync(d, False);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: xpoke TITLE [click:X,Y | key:KEYSYM | resize:W,H | pixel:X,Y | size | cover:MS | wait:MS | close | destroy]...\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "xpoke: no X display\n");
    return 1;
  }
  Window w = 0;
  for (int i = 0; i < 200 && !w; ++i) {
    w = findWindow(d, DefaultRootWindow(d), argv[1]);
    if (!w) pause(100);
  }
  if (!w) {
    std::fprintf(stderr, "xpoke: no window '%s'\n", argv[1]);
    return 1;
  }
  pause(500);  // let the game draw its first frames
  for (int i = 2; i < argc; ++i) {
    std::string step = argv[i];
    int x = 0, y = 0;
    if (std::sscanf(step.c_str(), "click:%d,%d", &x, &y) == 2) {
      motion(d, w, x, y);
      pause(100);
      button(d, w, ButtonPress, x, y);
      pause(100);
      button(d, w, ButtonRelease, x, y);
      pause(300);
    } else if (step.rfind("key:", 0) == 0) {
      KeySym sym = XStringToKeysym(step.c_str() + 4);
      unsigned code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
      if (!code) {
        std::fprintf(stderr, "xpoke: no key '%s'\n", step.c_str() + 4);
        return 2;
      }
      key(d, w, KeyPress, code);
      pause(100);
      key(d, w, KeyRelease, code);
      pause(300);
    } else if (std::sscanf(step.c_str(), "resize:%d,%d", &x, &y) == 2) {
      XResizeWindow(d, w, static_cast<unsigned>(x), static_cast<unsigned>(y));
      XSync(d, False);
      pause(500);
    } else if (std::sscanf(step.c_str(), "pixel:%d,%d", &x, &y) == 2) {
      XImage* image = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
      if (!image) {  // outside the window: said, and the steps go on so that the close still comes
        std::printf("pixel %d,%d none\n", x, y);
        continue;
      }
      unsigned long p = XGetPixel(image, 0, 0);
      // 8 bits a channel as a true-colour display keeps them (run Xvfb at depth 24)
      auto channel = [p](unsigned long mask) { return mask ? (p & mask) >> __builtin_ctzl(mask) : 0; };
      std::printf("pixel %d,%d %lu %lu %lu\n", x, y, channel(image->red_mask), channel(image->green_mask),
                  channel(image->blue_mask));
      XDestroyImage(image);
    } else if (step == "size") {
      XWindowAttributes a;
      XGetWindowAttributes(d, w, &a);
      std::printf("size %d %d\n", a.width, a.height);
    } else if (std::sscanf(step.c_str(), "cover:%d", &x) == 1) {
      cover(d, w, x);
    } else if (std::sscanf(step.c_str(), "wait:%d", &x) == 1) {
      pause(x);
    } else if (step == "close") {
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = w;
      e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
      e.xclient.format = 32;
      e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
      e.xclient.data.l[1] = CurrentTime;
      XSendEvent(d, w, False, NoEventMask, &e);
      XFlush(d);
    } else if (step == "destroy") {
      XDestroyWindow(d, w);
      XSync(d, False);
    } else {
      std::fprintf(stderr, "xpoke: unknown step '%s'\n", step.c_str());
      return 2;
    }
  }
  XCloseDisplay(d);
  return 0;
}
