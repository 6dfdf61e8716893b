/*
 * The parsers are not told the length, so text must be zero-terminated at text + length. On
 * failure out keeps its value.
 */
#include "qzCNumberParse.h"
#include "qzCLocale.h"

#include <qzSystem/qzStringUtils.h>

#include <stdlib.h>

namespace qz::impl {

bool ParseWholeInt64(const char* text, std::size_t length, std::int64_t& out) {
  char* end = nullptr;
  const long long value = strtoll_l(text, &end, 0, CLocale());
  // "12x" stops after 2 of 3 characters and fails, as does a trailing blank.
  if (end != text + length) return false;
  out = value;
  return true;
}

bool ParseWholeDouble(const char* text, std::size_t length, double& out) {
  char* end = nullptr;
  const double value = strtod_l(text, &end, CLocale());
  if (end != text + length) return false;
  out = value;
  return true;
}

} // namespace qz::impl
