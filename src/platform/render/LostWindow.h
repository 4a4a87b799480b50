// A window destroyed from outside (a window killer, another X client): the X errors that name it
// mark it lost instead of ending the process through Xlib's default handler, so that the run can
// quit as a closed window does. Errors about anything else keep their handler.
#pragma once
struct SDL_Window;

namespace render {

// Watches for errors about this window; false when it is no X11 window (nothing to watch).
bool watchForLostWindow(SDL_Window* window);
// An X request has named the watched window since it was destroyed.
bool windowLost();
// Waits for the answers to the requests sent so far, so that an error about a lost window reaches
// the watch: call after destroying the window, before SDL closes the display (and puts back the
// handler that would end the process).
void settleWindowErrors();

}  // namespace render
