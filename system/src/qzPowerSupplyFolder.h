#pragma once

// The power status as the kernel lists it in /sys/class/power_supply: one
// folder per supply, with a "type" file (Mains, USB, Battery, ...) and, for
// each type, files such as "online", "status", "capacity" and "scope".
// Header-only so that the tests can point it at a folder of their own.

#include <qzSystem/qzPowerStatus.h>

#include <dirent.h>

#include <fstream>
#include <string>

namespace qz::impl {

inline constexpr const char* kPowerSupplyFolder = "/sys/class/power_supply";

struct qzPowerSupplyState {
  qzPowerStatus mStatus;
  /// The folder could be listed.
  bool mReadable = false;
  /// A battery that powers the machine (not one of a mouse or a pen).
  bool mHasSystemBattery = false;
};

inline std::string readPowerSupplyValue(const std::string& file) {
  std::ifstream in(file);
  std::string value;
  std::getline(in, value);
  return value;
}

inline qzPowerSupplyState ReadPowerSupplyFolder(const std::string& folder) {
  qzPowerSupplyState state;
  DIR* listing = ::opendir(folder.c_str());
  if (!listing) return state;
  state.mReadable = true;

  bool haveLine = false;
  bool lineOnline = false;
  int batteries = 0;
  int charge = 0;
  int batteriesCharged = 0;
  bool discharging = false;
  bool charging = false;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string supply = folder + "/" + name + "/";
    const std::string type = readPowerSupplyValue(supply + "type");
    if (type == "Mains" || type == "USB") {
      haveLine = true;
      lineOnline = lineOnline || readPowerSupplyValue(supply + "online") == "1";
    } else if (type == "Battery") {
      if (readPowerSupplyValue(supply + "scope") == "Device") continue;
      if (readPowerSupplyValue(supply + "present") == "0") continue;
      ++batteries;
      const std::string status = readPowerSupplyValue(supply + "status");
      discharging = discharging || status == "Discharging";
      charging = charging || status == "Charging" || status == "Full" || status == "Not charging";
      const std::string capacity = readPowerSupplyValue(supply + "capacity");
      if (!capacity.empty() && capacity.find_first_not_of("0123456789") == std::string::npos &&
          capacity.size() <= 3) {
        charge += std::stoi(capacity);
        ++batteriesCharged;
      }
    }
  }
  ::closedir(listing);

  state.mHasSystemBattery = batteries > 0;
  if (haveLine)
    state.mStatus.mACLineStatus = lineOnline ? 1 : 0;
  else if (batteries == 0)
    state.mStatus.mACLineStatus = 1; // nothing but the mains can power a machine with no battery
  else
    state.mStatus.mACLineStatus = discharging ? 0 : (charging ? 1 : 2);
  if (batteriesCharged > 0) {
    const int percent = charge / batteriesCharged;
    state.mStatus.mBatteryPercent = percent <= 100 ? percent : 101;
  }
  return state;
}

} // namespace qz::impl
