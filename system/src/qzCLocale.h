#pragma once

#include <locale.h>

namespace qz::impl {

// Locale objects for text that must not follow the process locale (which
// the application sets from the user's environment): made on first use and
// kept for the life of the process, so any thread may use them at any time,
// static destruction included. Null only when the C library cannot make
// them.

// "C" for every category: number text and parsing, day and month names.
locale_t CLocale();
// "C.UTF-8" for the character classes: Unicode-aware case mapping that does
// not depend on the user's language.
locale_t CUtf8Locale();

} // namespace qz::impl
