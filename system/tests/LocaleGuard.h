#pragma once

// Sets the process locale (C and C++) for the life of the object, as Qt does
// at program start, and restores the "C" locale afterwards.

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <stdexcept>
#include <string>

namespace qztest {

class ScopedProcessLocale {
public:
  explicit ScopedProcessLocale(const char* name) {
    try {
      std::locale::global(std::locale(name));
      mActive = true;
    } catch (const std::runtime_error&) {
      ADD_FAILURE() << "locale " << name << " is not installed";
    }
  }
  ~ScopedProcessLocale() {
    if (mActive) std::locale::global(std::locale::classic());
  }
  ScopedProcessLocale(const ScopedProcessLocale&) = delete;
  ScopedProcessLocale& operator=(const ScopedProcessLocale&) = delete;

  /// The decimal separator that the C library now uses.
  static std::string decimalPoint() { return std::localeconv()->decimal_point; }

private:
  bool mActive = false;
};

} // namespace qztest
