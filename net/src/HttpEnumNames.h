#pragma once

#include <qzSystem/qzEnumHelperInterface.h>

#include <string>

namespace qz::http {

/// The name of each value of an enumeration, from its declaration's text.
inline qz::EnumHelperInterface::tEnumToStringMap EnumNames(const char* declaration) {
  qz::EnumHelperInterface::tEnumToStringMap map;
  qz::EnumHelperInterface::__GetEnumToStringMap(map, declaration);
  return map;
}

} // namespace qz::http

/// Defines the names and the three constructors of the helper of an
/// enumeration of qz::http, from the enumeration's declaration text.
#define QZ_HTTPKIT_ENUM_HELPER(Helper, Enum, declaration)                                          \
  const std::string Helper::sTypeName = "qz::http::" #Enum;                                        \
  const qz::EnumHelperInterface::tEnumToStringMap Helper::sVals = EnumNames(declaration);          \
  Helper::Helper(const std::string& name) : EnumHelperInterface(name, sVals, sTypeName) {}         \
  Helper::Helper(Enum value) : EnumHelperInterface(static_cast<int>(value), sVals, sTypeName) {}   \
  Helper::Helper(int value) : EnumHelperInterface(value, sVals, sTypeName) {}
