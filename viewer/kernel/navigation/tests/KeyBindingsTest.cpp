/*
 * Checks how the common navigation device turns stored settings and key events into movement.
 * Bindings start as key names in the application's settings and end as Qt key codes in a fixed
 * order, with Qt's own enumeration as the reference for the names. While a key is held, each tick
 * of the device's timer adds to a move delta, and the fixture's clock ticks only when a test
 * advances it. Key events go straight into the device's event filter, so no event loop has to run.
 */
#include "NavigationFixture.h"

#include <KalKernel/KalCommonDevice.h>

#include <QKeyEvent>
#include <QMetaEnum>
#include <QSettings>

namespace {

using navtest::MoveDelta;
using navtest::NavigationTest;

/// The common device with enabling as the subclasses do it, and its
/// protected parts reachable.
class ProbeDevice : public kal::KalCommonDevice {
public:
  using kal::KalCommonDevice::KalCommonDevice;
  using kal::KalCommonDevice::getMoveDeltas;
  using kal::KalCommonDevice::setMoveDeltas;
  using kal::KalCommonDevice::string2QtKey;
  // Only the flag changes here; nothing is done about held keys or a running timer.
  void setEnabled(bool enabled) override { mEnabled = enabled; }
  void key(int code, bool press) {
    QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, code, Qt::NoModifier);
    eventFilter(nullptr, &event);
  }
};

TEST_F(NavigationTest, KeyBindingsDefaultsAreWrittenToEmptySettings) {
  ProbeDevice device(&app, nullptr);
  const char* keys[] = {"forward", "backward", "left", "right", "up", "down", "sprint"};
  // Paired by index with the settings names above: forward, at index 0, must be stored as Key_Up.
  const char* names[] = {"Key_Up", "Key_Down", "Key_Left", "Key_Right", "Key_PageUp", "Key_PageDown", "Key_Shift"};
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(app.getSettings().value(QStringLiteral("keyboard/") + keys[i]).toString(), names[i]);
  const std::vector<int> expected = {Qt::Key_Up,     Qt::Key_Down,     Qt::Key_Left, Qt::Key_Right,
                                     Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Shift};
  EXPECT_EQ(device.getKeyBindings(), expected);
}

TEST_F(NavigationTest, KeyBindingsReadStoredNamesExactly) {
  struct Case {
    const char* stored;
    int code;
  };
  // Names must match exactly: wrong case or a trailing blank gives 0. Key_division gives 0 as
  // well, although Qt::Key has that name.
  const Case cases[] = {{"key_up", 0}, {"Key_F35", Qt::Key_F35}, {"Key_division", 0}, {"", 0},
                        {"Key_ssharp", Qt::Key_ssharp}, {"Key_a", 0}, {"Key_Up ", 0}};
  for (const Case& c : cases) {
    // Stored before the device is made, because constructing one on a missing entry writes the
    // default there.
    app.getSettings().setValue(QStringLiteral("keyboard/forward"), QString::fromUtf8(c.stored));
    ProbeDevice device(&app, nullptr);
    EXPECT_EQ(device.getKeyBindings()[0], c.code) << c.stored;
    // A stored value, even an empty one, is never replaced by the default.
    EXPECT_EQ(app.getSettings().value(QStringLiteral("keyboard/forward")).toString(), QString::fromUtf8(c.stored));
  }
}

TEST(KalKernelKeyNames, EveryNameGivesQtsValueInQtsOrder) {
  ASSERT_EQ(kal::KalCommonDevice::getKeyNameCount(), 203);
  EXPECT_STREQ(kal::KalCommonDevice::getKeyName(0), "Key_Escape");
  EXPECT_STREQ(kal::KalCommonDevice::getKeyName(202), "Key_ssharp");
  EXPECT_EQ(kal::KalCommonDevice::getKeyName(203), nullptr);
  const QMetaEnum keys = QMetaEnum::fromType<Qt::Key>();
  // Searches by name and not by value, since Qt lets two names share a value, as Key_Any and
  // Key_Space do.
  auto enumIndex = [&keys](const char* name) {
    for (int k = 0; k < keys.keyCount(); ++k)
      if (qstrcmp(keys.key(k), name) == 0) return k;
    return -1;
  };
  // Starting at -1 lets position 0 pass; the strict comparison in the loop also rules out a name
  // listed twice.
  int previous = -1;
  for (int i = 0; i < 203; ++i) {
    const char* name = kal::KalCommonDevice::getKeyName(i);
    bool known = false;
    const int value = keys.keyToValue(name, &known);
    ASSERT_TRUE(known) << name;
    EXPECT_EQ(ProbeDevice::string2QtKey(QString::fromLatin1(name)), value) << name;
    EXPECT_GT(enumIndex(name), previous) << name << " out of the enumeration's order";
    previous = enumIndex(name);
  }
}

TEST_F(NavigationTest, HeldKeysTranslateAtTheManagersSpeed) {
  // The plain fixture leaves the navigation manager null until this call, and nav() dereferences
  // it.
  startNavigation();
  // One key bound to forward and to up: forward is tested first.
  app.getSettings().setValue(QStringLiteral("keyboard/up"), QStringLiteral("Key_Up"));
  ProbeDevice device(&app, nullptr);

  device.key(Qt::Key_Up, true);
  EXPECT_FALSE(device.isKeyTimerActive()) << "a key seen while disabled starts nothing";
  EXPECT_TRUE(device.getPressedKeys().empty());

  device.setEnabled(true);
  device.key(Qt::Key_Up, true);
  EXPECT_TRUE(device.isKeyTimerActive());
  clock.advance(16);
  ASSERT_EQ(device.getMoveDeltas().size(), 1u);
  // One tick puts 300 into component 0, forward, and nothing into component 2, up, although the
  // key is bound to both.
  EXPECT_FLOAT_EQ(device.getMoveDeltas()[0][0], 300.0f);
  EXPECT_FLOAT_EQ(device.getMoveDeltas()[0][2], 0.0f);
  clock.advance(16);
  ASSERT_EQ(device.getMoveDeltas().size(), 1u) << "two ticks before a frame add up in one delta";
  EXPECT_FLOAT_EQ(device.getMoveDeltas()[0][0], 600.0f);

  // Without clearing, the sprint tick would be added to the 600 already gathered.
  device.clearDeltas();
  device.key(Qt::Key_Shift, true);
  clock.advance(16);
  EXPECT_FLOAT_EQ(device.getMoveDeltas()[0][0], 3333.0f);
  device.key(Qt::Key_Shift, false);
  device.clearDeltas();
  clock.advance(16);
  EXPECT_FLOAT_EQ(device.getMoveDeltas()[0][0], 300.0f);

  // Forward and backward together: zero, still appended to an empty list.
  device.clearDeltas();
  // Key_Up has been held since its press above, so both directions are down now.
  device.key(Qt::Key_Down, true);
  clock.advance(16);
  ASSERT_EQ(device.getMoveDeltas().size(), 1u);
  EXPECT_FLOAT_EQ(device.getMoveDeltas()[0][0], 0.0f);

  // The frame scales translations by unit factor x time; 0 ms zeroes them.
  device.key(Qt::Key_Down, false);
  device.clearDeltas();
  clock.advance(16);
  nav().setUnitFactor(2.0f);
  // One tick gathered 300, so 300 x unit factor 2 x 0.5 s gives 300 again.
  EXPECT_FLOAT_EQ(device.beginGetDeltas(500)[0][0], 300.0f);
  MoveDelta extra;
  extra[1] = 5.0f;
  extra[4] = 7.0f;
  device.clearDeltas();
  device.setMoveDeltas({extra});
  const std::vector<MoveDelta>& zeroed = device.beginGetDeltas(0);
  EXPECT_EQ(zeroed[0][1], 0.0f);
  EXPECT_EQ(zeroed[0][4], 7.0f) << "only components 0 to 2 are scaled";
}

} // namespace
