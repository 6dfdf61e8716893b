#pragma once

#include <qzSystem/qzSystemExport.h>

#include <list>
#include <map>
#include <string>

namespace qz {

/// Text form of an enumeration in both directions, from the enumerator list
/// as written in its declaration ("A, B = 4, C, D = A | B"). A class parses
/// that text once with __GetEnumToStringMap and derives small helpers that
/// convert a value or a name through the map. Nothing is logged: a failed
/// conversion leaves the helper not valid with an error text in place of the
/// name. Helpers are plain values; the map is only read.
class QZSYSTEM_EXPORT EnumHelperInterface {
public:
  /// Value to names, aliases in declaration order.
  using tEnumToStringMap = std::map<int, std::list<std::string>>;

  /// Adds the enumerators of text to map. A malformed text, or an expression
  /// naming an unknown enumerator, leaves map empty.
  static void __GetEnumToStringMap(tEnumToStringMap& map, const std::string& text);

  /// The names, a blank and the value in parentheses: "B | D (4)".
  operator std::string() const;
  const std::string& getStringVal() const { return mText; }
  int getValue() const { return mValue; }
  bool isValid() const { return mValid; }

protected:
  /// From a name, or names joined by "|" (OR-ed).
  EnumHelperInterface(const std::string& text, const tEnumToStringMap& map,
                      const std::string& enumName);
  /// From a value: its own names, or the names of the bits it is made of.
  EnumHelperInterface(int value, const tEnumToStringMap& map, const std::string& enumName);

private:
  QZSYSTEM_NO_EXPORT static bool FromString(const std::string& text, const tEnumToStringMap& map,
                                            int& value);
  QZSYSTEM_NO_EXPORT static bool ToString(int value, const tEnumToStringMap& map,
                                          std::string& text);

  int mValue = 0;
  std::string mText;
  bool mValid = false;
};

} // namespace qz
