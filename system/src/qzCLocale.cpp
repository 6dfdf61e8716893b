/*
 * Function-local statics create each locale exactly once, even when several threads make the first
 * call together.
 */
#include "qzCLocale.h"

namespace qz::impl {

locale_t CLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

locale_t CUtf8Locale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

} // namespace qz::impl
