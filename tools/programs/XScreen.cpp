/*
 * Finds a process's windows on the X server, reads screen pixels, sends fake input and searches a
 * screenshot for a picture. The methods share one display connection, which open() must have made
 * before any of the others run. Input methods end in XSync, so the server has processed their
 * requests when they return, though the program receiving the events may not have reacted yet.
 * FindPicture needs no connection: it works on images alone, such as those that grab() returns.
 */
#include "XScreen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>

namespace programstest {

namespace {

struct Found {
  Window window;
  QRect area;
};

// A window of the tree may go while it is read (a menu closing, a program
// ending): Xlib's default handler would end the test's process on that
// BadWindow. Any other error goes to the handler that was set before.
XErrorHandler sPreviousHandler = nullptr;

// Xlib ignores the value returned here. The call that hit the gone window reports failure to its
// caller, which is why collect() checks the result of each call.
int ignoreGoneWindows(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow) return 0;
  return sPreviousHandler ? sPreviousHandler(display, error) : 0;
}

// Adds `window` to `found` when it is viewable and its pid property equals `pid`, and then looks
// no deeper. Otherwise it asks for the children, but goes into them only from the root window.
void collect(Display* display, Window window, Atom pidAtom, pid_t pid, std::vector<Found>& found) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Xlib hands over format 32 properties as an array of longs, even where a long has 64 bits, so
    // the value is read as unsigned long before it is narrowed to pid_t.
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
      const bool ours = format == 32 && count == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
      XFree(data);
      if (ours) {
        Window child = 0;
        int x = 0;
        int y = 0;
        // The position in `attributes` is relative to the parent window, so the window's own
        // origin is translated to root coordinates instead.
        if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child)) return;
        found.push_back({window, QRect(x, y, attributes.width, attributes.height)});
        return;
      }
    }
  }
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return;
  // Only the root's children and one level below (a window manager's frames).
  if (window == DefaultRootWindow(display))
    for (unsigned int i = 0; i < count; ++i) collect(display, children[i], pidAtom, pid, found);
  if (children) XFree(children);
}

bool close(int a, int b, int tolerance) { return std::abs(a - b) <= tolerance; }

// Compares channel by channel and ignores alpha: with a tolerance of 24, a red of 100 matches 124
// but not 125.
bool sameColour(QRgb a, QRgb b, int tolerance) {
  return close(qRed(a), qRed(b), tolerance) && close(qGreen(a), qGreen(b), tolerance) &&
         close(qBlue(a), qBlue(b), tolerance);
}

} // namespace

XScreen::XScreen() = default;

XScreen::~XScreen() {
  if (mDisplay) XCloseDisplay(mDisplay);
}

bool XScreen::open(std::string& error) {
  mDisplay = XOpenDisplay(nullptr);
  if (!mDisplay) {
    // The connection stays open when the test extension is missing below; the destructor closes
    // it.
    error = std::string("cannot open the X display ") + (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "(none)");
    return false;
  }
  int event = 0;
  int firstError = 0;
  int major = 0;
  int minor = 0;
  if (!XTestQueryExtension(mDisplay, &event, &firstError, &major, &minor)) {
    error = "the X server has no test extension";
    return false;
  }
  return true;
}

std::vector<QRect> XScreen::windowsOf(pid_t pid) {
  std::vector<Found> found;
  const Atom pidAtom = XInternAtom(mDisplay, "_NET_WM_PID", False);
  // Flushes out errors of earlier requests while the former handler is still set; the second XSync
  // does the same for the tree's requests before that handler returns.
  XSync(mDisplay, False);
  sPreviousHandler = XSetErrorHandler(&ignoreGoneWindows);
  collect(mDisplay, DefaultRootWindow(mDisplay), pidAtom, pid, found);
  XSync(mDisplay, False);
  XSetErrorHandler(sPreviousHandler);
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return a.area.width() * a.area.height() > b.area.width() * b.area.height();
  });
  std::vector<QRect> areas;
  for (const Found& window : found) areas.push_back(window.area);
  return areas;
}

QImage XScreen::grab(const QRect& area) {
  const QRect screen(0, 0, DisplayWidth(mDisplay, DefaultScreen(mDisplay)),
                     DisplayHeight(mDisplay, DefaultScreen(mDisplay)));
  // XGetImage fails with BadMatch for an area that leaves the screen. An area 100 wide starting at
  // x = -10 gives a picture 90 wide that starts at x = 0.
  const QRect shown = area.intersected(screen);
  if (shown.isEmpty()) return QImage();
  XImage* image = XGetImage(mDisplay, DefaultRootWindow(mDisplay), shown.x(), shown.y(),
                            static_cast<unsigned>(shown.width()), static_cast<unsigned>(shown.height()), AllPlanes,
                            ZPixmap);
  if (!image) return QImage();
  QImage copy(shown.width(), shown.height(), QImage::Format_RGB32);
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      // The shifts fit a visual with eight bits a channel, red highest: pixel 0x204060 becomes 32,
      // 64, 96.
      copy.setPixel(x, y, qRgb(static_cast<int>((pixel & image->red_mask) >> 16),
                               static_cast<int>((pixel & image->green_mask) >> 8),
                               static_cast<int>(pixel & image->blue_mask)));
    }
  XDestroyImage(image);
  return copy;
}

void XScreen::click(const QPoint& point) {
  XTestFakeMotionEvent(mDisplay, DefaultScreen(mDisplay), point.x(), point.y(), CurrentTime);
  XSync(mDisplay, False);
  XTestFakeButtonEvent(mDisplay, 1, True, CurrentTime);
  // The last argument is a delay in milliseconds: the release follows 30 ms after the press.
  XTestFakeButtonEvent(mDisplay, 1, False, 30);
  XSync(mDisplay, False);
}

void XScreen::moveTo(const QPoint& point) {
  XTestFakeMotionEvent(mDisplay, DefaultScreen(mDisplay), point.x(), point.y(), CurrentTime);
  XSync(mDisplay, False);
}

void XScreen::button(int button, bool down) {
  XTestFakeButtonEvent(mDisplay, unsigned(button), down ? True : False, CurrentTime);
  XSync(mDisplay, False);
}

void XScreen::key(const char* keysym) {
  const KeyCode code = XKeysymToKeycode(mDisplay, XStringToKeysym(keysym));
  XTestFakeKeyEvent(mDisplay, code, True, CurrentTime);
  XTestFakeKeyEvent(mDisplay, code, False, 30);
  XSync(mDisplay, False);
}

bool XScreen::type(const std::string& text) {
  const KeyCode shift = XKeysymToKeycode(mDisplay, XK_Shift_L);
  for (const char c : text) {
    // Latin-1 keysyms are the characters' codes.
    const KeySym wanted = static_cast<KeySym>(static_cast<unsigned char>(c));
    const KeyCode code = XKeysymToKeycode(mDisplay, wanted);
    if (code == 0) return false;
    // Level 0 is what the key gives without Shift. For "A" it is "a", which differs, so Shift is
    // held; for "a" it is the same.
    const bool shifted = XkbKeycodeToKeysym(mDisplay, code, 0, 0) != wanted;
    if (shifted) XTestFakeKeyEvent(mDisplay, shift, True, CurrentTime);
    XTestFakeKeyEvent(mDisplay, code, True, CurrentTime);
    XTestFakeKeyEvent(mDisplay, code, False, 10);
    if (shifted) XTestFakeKeyEvent(mDisplay, shift, False, 10);
    XSync(mDisplay, False);
  }
  return true;
}

std::optional<QPoint> FindPicture(const QImage& screen, const QImage& picture, int tolerance, double share) {
  const QImage shot = screen.convertToFormat(QImage::Format_RGB32);
  const QImage wanted = picture.convertToFormat(QImage::Format_ARGB32);
  std::vector<QPoint> opaque;
  std::vector<QPoint> clear;
  // Ends up as the last opaque pixel in reading order, so the check of the clear pixels suits
  // pictures drawn in one colour. Partly transparent pixels go in neither list and are not
  // compared.
  QRgb ink = qRgb(255, 255, 255);
  for (int y = 0; y < wanted.height(); ++y)
    for (int x = 0; x < wanted.width(); ++x) {
      const QRgb pixel = wanted.pixel(x, y);
      if (qAlpha(pixel) == 255) {
        opaque.emplace_back(x, y);
        ink = pixel;
      } else if (qAlpha(pixel) == 0) {
        clear.emplace_back(x, y);
      }
    }
  if (opaque.empty()) return std::nullopt;
  // Rounds down: at a share of 0.95, 30 pixels may have 1 miss (30 * 0.05 = 1.5).
  const auto allowedMisses = [share](std::size_t count) {
    return static_cast<std::size_t>(static_cast<double>(count) * (1.0 - share));
  };
  std::optional<QPoint> best;
  // One more than the most misses possible, so the first place that fits is taken.
  std::size_t bestMisses = opaque.size() + clear.size() + 1;
  // A picture larger than the screenshot leaves no place to try, and the result is empty.
  for (int top = 0; top + wanted.height() <= shot.height(); ++top)
    for (int left = 0; left + wanted.width() <= shot.width(); ++left) {
      std::size_t misses = 0;
      const std::size_t opaqueBudget = allowedMisses(opaque.size());
      bool fits = true;
      for (const QPoint& p : opaque)
        if (!sameColour(shot.pixel(left + p.x(), top + p.y()), wanted.pixel(p), tolerance) &&
            ++misses > opaqueBudget) {
          fits = false;
          break;
        }
      if (!fits) continue;
      std::size_t clearMisses = 0;
      const std::size_t clearBudget = allowedMisses(clear.size());
      // A transparent pixel that shows the picture's ink means the picture
      // is not alone there (a wider drawing of the same colour).
      for (const QPoint& p : clear)
        if (sameColour(shot.pixel(left + p.x(), top + p.y()), ink, tolerance) && ++clearMisses > clearBudget) {
          fits = false;
          break;
        }
      // Strictly fewer misses are needed to replace the best, so among equals the topmost place
      // wins, then the leftmost.
      if (fits && misses + clearMisses < bestMisses) {
        bestMisses = misses + clearMisses;
        best = QPoint(left, top);
      }
    }
  return best;
}

} // namespace programstest
