#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

// Xlib's display connection.
struct _XDisplay;

namespace programstest {

/// The X server of $DISPLAY as a user sees it: the top-level windows that a
/// process shows, what the screen shows, and clicks and key presses through
/// the server's test extension, so that a program receives them as it would
/// from the mouse and the keyboard. Not copyable; used from one thread.
class XScreen {
public:
  XScreen();
  ~XScreen();
  XScreen(const XScreen&) = delete;
  XScreen& operator=(const XScreen&) = delete;

  /// False, with the reason in `error`, when there is no server or no test
  /// extension.
  bool open(std::string& error);

  /// The screen areas of the mapped top-level windows of process `pid` (by
  /// the _NET_WM_PID its toolkit sets), largest first. A window that goes
  /// while the tree is read is left out.
  std::vector<QRect> windowsOf(pid_t pid);
  /// What the screen shows in `area` (null when it cannot be read).
  QImage grab(const QRect& area);
  /// A left click at `point` (screen coordinates).
  void click(const QPoint& point);
  /// Moves the pointer to `point` (screen coordinates).
  void moveTo(const QPoint& point);
  /// Presses (`down`) or releases mouse button `button` (1 left, 2 middle,
  /// 3 right) where the pointer is.
  void button(int button, bool down);
  /// A press and release of the key named by its keysym ("Up", "Return").
  void key(const char* keysym);
  /// Types `text` (printable ASCII) key by key, with Shift held for the
  /// characters on a key's shifted level; false, having typed what came
  /// before, at a character that no key of the keyboard gives.
  [[nodiscard]] bool type(const std::string& text);

private:
  _XDisplay* mDisplay = nullptr;
};

/// Where `picture` shows in `screen`: the top-left corner of the best place
/// at which its opaque pixels match the screen's within `tolerance` per
/// channel and its transparent pixels do not show the opaque ones' colour.
/// Nothing when no place matches at least `share` of both.
std::optional<QPoint> FindPicture(const QImage& screen, const QImage& picture, int tolerance = 24, double share = 0.95);

} // namespace programstest
