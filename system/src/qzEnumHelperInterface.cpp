/*
 * Converts between enum values and their names through a map from each value to its list of names.
 * The map is built from the text of an enumerator list; the two constructors then look up a text
 * or a number in it, and keep an error message as their text when the lookup fails. A value may
 * combine several entries as bits, with | between the names.
 */
#include <qzSystem/qzEnumHelperInterface.h>

#include <qzSystem/qzStringUtils.h>

#include "qzCNumberParse.h"

#include <cstdint>
#include <vector>

namespace qz {

void EnumHelperInterface::__GetEnumToStringMap(tEnumToStringMap& map, const std::string& text) {
  std::map<std::string, int> valueOfName;
  std::int64_t running = 0;
  bool failed = false;
  for (std::string piece : qzStringUtils::Split(text, ',', true)) {
    qzStringUtils::trim(piece);
    std::vector<std::string> parts = qzStringUtils::Split(piece, '=', true);
    if (parts.empty() || parts.size() > 2) {
      failed = true;
      break;
    }
    std::string name = parts[0];
    qzStringUtils::trim(name);
    if (name.empty()) {
      failed = true;
      break;
    }
    // Without an initializer an entry takes the previous value plus one, starting at 0: "A, B=4,
    // C" gives 0, 4 and 5.
    std::int64_t value = running;
    if (parts.size() == 2) {
      value = 0;
      for (std::string term : qzStringUtils::Split(parts[1], '|', true)) {
        qzStringUtils::trim(term);
        std::int64_t number = 0;
        if (impl::ParseWholeInt64(term, number)) {
          // Terms are combined as bits, and a name resolves only if an earlier entry of the same
          // text defined it: in "A=1, B=2, C=A|B", C becomes 3.
          value |= number;
        } else if (const auto known = valueOfName.find(term); known != valueOfName.end()) {
          value |= known->second;
        } else {
          failed = true; // the entry is still recorded, the map cleared at the end
          break;
        }
      }
    }
    const int stored = static_cast<int>(value);
    // Entries that share a value collect in one list, in the order they were declared.
    map[stored].push_back(name);
    valueOfName[name] = stored;
    running = static_cast<std::int64_t>(stored) + 1;
  }
  if (failed) map.clear();
}

EnumHelperInterface::EnumHelperInterface(const std::string& text, const tEnumToStringMap& map,
                                         const std::string& enumName)
    : mText(text) {
  mValid = FromString(text, map, mValue);
  if (!mValid) mText = "Unknown enum value (" + text + ") of " + enumName;
}

EnumHelperInterface::EnumHelperInterface(int value, const tEnumToStringMap& map,
                                         const std::string& enumName)
    : mValue(value) {
  mValid = ToString(value, map, mText);
  if (!mValid)
    mText = "Unknown enum value (" + qzStringUtils::fromInt(value, 1) + ") of " + enumName;
}

EnumHelperInterface::operator std::string() const {
  return mText + " (" + qzStringUtils::fromInt(mValue, 1) + ")";
}

bool EnumHelperInterface::FromString(const std::string& text, const tEnumToStringMap& map,
                                     int& value) {
  // A failed lookup leaves 0 here, not the bits matched so far, since the combined value is stored
  // only after every piece was found.
  value = 0;
  int combined = 0;
  // Pieces are not trimmed: "B|D" reads, the "B | D" that ToString writes does not.
  for (const std::string& piece : qzStringUtils::Split(text, '|', false)) {
    bool found = false;
    for (const auto& [entryValue, names] : map) {
      for (const std::string& name : names) found = found || name == piece;
      if (found) {
        combined |= entryValue;
        break;
      }
    }
    if (!found) return false;
  }
  value = combined;
  return true;
}

bool EnumHelperInterface::ToString(int value, const tEnumToStringMap& map, std::string& text) {
  std::vector<const std::string*> names;
  if (const auto exact = map.find(value); exact != map.end()) {
    for (const std::string& name : exact->second) names.push_back(&name);
  } else {
    int covered = 0;
    for (const auto& [entryValue, entryNames] : map) {
      // Only entries whose bits all lie in the value count. With A=1, B=2 and C=4, the value 3
      // gives "A | B", while 9 fails because no entry covers bit 8.
      if ((entryValue & value) != entryValue) continue;
      covered |= entryValue;
      for (const std::string& name : entryNames) names.push_back(&name);
    }
    if (covered != value) return false;
  }
  text.clear();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) text += " | ";
    text += *names[i];
  }
  return true;
}

} // namespace qz
