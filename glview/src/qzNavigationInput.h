#pragma once

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <set>

namespace qz::detail {

/// What the keyboard-and-mouse controllers keep of their input between two
/// frame steps: held navigation keys, the press and current mouse
/// positions, held buttons and the modifiers as last seen.
struct NavigationInput {
  std::set<int> keys;
  int pressX = 0, pressY = 0;
  int currentX = 0, currentY = 0;
  int buttons = 0;
  int modifiers = 0;

  bool held(int key) const { return keys.count(key) != 0; }
  bool has(Qt::KeyboardModifier modifier) const { return (modifiers & modifier) != 0; }

  /// The press point moves to each press; the current point only to the
  /// first one of a drag.
  void press(const QMouseEvent& event) {
    pressX = event.x();
    pressY = event.y();
    if (buttons == 0) {
      currentX = event.x();
      currentY = event.y();
    }
    buttons |= static_cast<int>(event.buttons());
  }
  /// False (nothing recorded) while no button is held.
  bool move(const QMouseEvent& event) {
    if (buttons == 0) return false;
    modifiers = static_cast<int>(event.modifiers());
    currentX = event.x();
    currentY = event.y();
    return true;
  }
  /// Auto-repeat is ignored while a key is held, so a held key acts once.
  bool ignores(const QKeyEvent& event) const { return event.isAutoRepeat() && !keys.empty(); }
  void release(const QKeyEvent& event) {
    keys.erase(event.key());
    modifiers &= static_cast<int>(event.modifiers());
  }
};

} // namespace qz::detail
