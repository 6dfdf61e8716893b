#pragma once

// Paths cross the library's interface as UTF-8 and reach the system in the
// local code page, which is UTF-8 here: both directions keep the bytes (a
// name that is not valid UTF-8 still reaches its file) and cut the text at an
// embedded NUL, which no file name can hold.

#include <qzSystem/qzStringUtils.h>

#include <string>

namespace qz::native {

inline std::string fromUtf8(const std::string& utf8) {
  return qzStringUtils::convertCharset(utf8, qzStringUtils::UTF8, qzStringUtils::LOCAL_CODEPAGE);
}

inline std::string toUtf8(const std::string& native) {
  return qzStringUtils::convertCharset(native, qzStringUtils::LOCAL_CODEPAGE, qzStringUtils::UTF8);
}

} // namespace qz::native
