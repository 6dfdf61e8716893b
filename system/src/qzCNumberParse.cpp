#include "qzCNumberParse.h"

#include <qzSystem/qzStringUtils.h>

#include <stdlib.h>

namespace qz::impl {

locale_t CLocaleForNumbers() {
  if (locale_t initialised = qzStringUtils::GetCLocale()) return initialised;
  static const locale_t fallback = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return fallback;
}

bool ParseWholeInt64(const char* text, std::size_t length, std::int64_t& out) {
  char* end = nullptr;
  const long long value = strtoll_l(text, &end, 0, CLocaleForNumbers());
  if (end != text + length) return false;
  out = value;
  return true;
}

bool ParseWholeDouble(const char* text, std::size_t length, double& out) {
  char* end = nullptr;
  const double value = strtod_l(text, &end, CLocaleForNumbers());
  if (end != text + length) return false;
  out = value;
  return true;
}

} // namespace qz::impl
