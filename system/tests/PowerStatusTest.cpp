/*
 * Checks a power status at three levels: the plain record, the reading of a supply folder, and the
 * reader that keeps its last result. Folder readings run against temporary trees laid out like
 * /sys/class/power_supply, so their expected numbers do not depend on the machine. The last test
 * uses the real folder and can only compare readings with each other, so it needs a supply that
 * stays unchanged while it runs.
 */
#include <qzSystem/qzPowerStatus.h>
#include <qzSystem/qzPowerStatusReader.h>

#include "../src/qzPowerSupplyFolder.h"

#include "QzTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <string>

namespace {

using qz::qzPowerStatus;

// A fresh record says unknown with 2 for the line and 101 for the charge, one above the highest
// real percentage.
TEST(PowerStatus, NewRecordIsUnknownAndEveryFieldCountsForEquality) {
  const qzPowerStatus unknown;
  EXPECT_EQ(unknown.mACLineStatus, 2);
  EXPECT_EQ(unknown.mBatteryPercent, 101);
  const struct {
    qzPowerStatus a, b;
    bool equal;
  } cases[] = {
      {{1, 50}, {1, 50}, true},
      {{1, 50}, {0, 50}, false}, // one field alone makes them differ
      {{1, 50}, {1, 49}, false},
      {{1, 50}, {0, 49}, false},
  };
  for (const auto& c : cases) {
    // Both operators are checked on each pair, so that one cannot drift from the other.
    EXPECT_EQ(c.a == c.b, c.equal);
    EXPECT_EQ(c.a != c.b, !c.equal);
  }
}

// A folder laid out as /sys/class/power_supply: supply name -> file -> value.
using tSupplies = std::map<std::string, std::map<std::string, std::string>>;

void writeSupplies(const qztest::ScopedTempDir& dir, const tSupplies& supplies) {
  for (const auto& [name, files] : supplies) {
    ::mkdir(dir.file(name).c_str(), 0700);
    // The added line end is what sysfs files carry too; a reader that kept it would not recognise
    // "Mains" or "Battery".
    for (const auto& [file, value] : files)
      qztest::writeFile(dir.file(name + "/" + file), value + "\n");
  }
}

TEST(PowerStatus, ReadFromThePowerSupplyFolder) {
  const struct {
    const char* what;
    tSupplies supplies;
    // The line is 1 on mains, 0 on battery and 2 when unknown. Two batteries at 100 and 50 give
    // the mean, (100 + 50) / 2 = 75, while a capacity of 250 is dropped and leaves 101.
    int line, percent;
    // Stays true for a battery whose charge is unknown, but is false for a device's own battery
    // and for an empty bay.
    bool battery;
  } cases[] = {
      {"desktop without any supply listed", {}, 1, 101, false},
      {"desktop with a mains supply",
       {{"AC", {{"type", "Mains"}, {"online", "1"}}}},
       1,
       101,
       false},
      {"laptop on battery",
       {{"AC", {{"type", "Mains"}, {"online", "0"}}},
        {"BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "57"}}}},
       0,
       57,
       true},
      {"laptop charging",
       {{"ADP1", {{"type", "Mains"}, {"online", "1"}}},
        {"BAT0", {{"type", "Battery"}, {"status", "Charging"}, {"capacity", "80"}}}},
       1,
       80,
       true},
      {"battery without a mains entry",
       {{"BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "12"}}}},
       0,
       12,
       true},
      {"battery of unknown state",
       {{"BAT0", {{"type", "Battery"}, {"status", "Unknown"}}}},
       2,
       101,
       true},
      {"two batteries",
       {{"BAT0", {{"type", "Battery"}, {"status", "Full"}, {"capacity", "100"}}},
        {"BAT1", {{"type", "Battery"}, {"status", "Charging"}, {"capacity", "50"}}}},
       1,
       75,
       true},
      {"only a mouse battery",
       {{"hid-mouse", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "30"}}}},
       1,
       101,
       false},
      {"battery bay empty", {{"BAT0", {{"type", "Battery"}, {"present", "0"}}}}, 1, 101, false},
      {"capacity out of range",
       {{"BAT0", {{"type", "Battery"}, {"status", "Full"}, {"capacity", "250"}}}},
       1,
       101,
       true},
  };
  for (const auto& c : cases) {
    // A new folder for each case keeps the supplies of one case out of the next.
    qztest::ScopedTempDir dir;
    writeSupplies(dir, c.supplies);
    const qz::impl::qzPowerSupplyState state = qz::impl::ReadPowerSupplyFolder(dir.path());
    // An empty folder is readable too: finding no supply means a desktop on mains, not a failed
    // reading.
    EXPECT_TRUE(state.mReadable) << c.what;
    EXPECT_EQ(state.mStatus.mACLineStatus, c.line) << c.what;
    EXPECT_EQ(state.mStatus.mBatteryPercent, c.percent) << c.what;
    EXPECT_EQ(state.mHasSystemBattery, c.battery) << c.what;
  }
}

TEST(PowerStatus, UnreadableFolderGivesUnknown) {
  qztest::ScopedTempDir dir;
  const qz::impl::qzPowerSupplyState state = qz::impl::ReadPowerSupplyFolder(dir.file("absent"));
  EXPECT_FALSE(state.mReadable);
  EXPECT_EQ(state.mStatus, qzPowerStatus());
}

TEST(PowerStatusReader, AnswersFromItsLastReadingWithinTheInterval) {
  qz::qzPowerStatusReader reader(1000);
  const qzPowerStatus first = reader.getPowerStatus();
  // Within the interval nothing is read: not even a change could show.
  EXPECT_FALSE(reader.updatePowerStatusReader(false));
  EXPECT_EQ(reader.getPowerStatus(), first);
  // This machine's reading: what the folder says, or unknown without one.
  EXPECT_EQ(first, qz::impl::ReadPowerSupplyFolder(qz::impl::kPowerSupplyFolder).mStatus);
  // A forced reading of an unchanged supply reports no change.
  EXPECT_FALSE(reader.updatePowerStatusReader(true));
}

} // namespace
