#include "support/XInput.h"

#include <X11/Xlib.h>

namespace tasklibtest {

namespace {

/// A client message of `type` with `first` as its first word, sent to the
/// client that made the window (no event mask).
bool SendClientMessage(unsigned long window, const char* type, const char* first) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XClientMessageEvent message{};
  message.type = ClientMessage;
  message.window = window;
  message.message_type = XInternAtom(display, type, False);
  message.format = 32;
  message.data.l[0] = first ? static_cast<long>(XInternAtom(display, first, False)) : 0;
  message.data.l[1] = CurrentTime;
  const Status sent = XSendEvent(display, window, False, NoEventMask, reinterpret_cast<XEvent*>(&message));
  XSync(display, False);
  XCloseDisplay(display);
  return sent != 0;
}

} // namespace

bool SendXCloseRequest(unsigned long window) {
  return SendClientMessage(window, "WM_PROTOCOLS", "WM_DELETE_WINDOW");
}

bool SendXNotice(unsigned long window) { return SendClientMessage(window, "_QZ_TEST_NOTICE", nullptr); }

} // namespace tasklibtest
