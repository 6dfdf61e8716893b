#pragma once

#include <qzSystem/qzSystemExport.h>

#include <string>

namespace qz {

/// An operating-system error code (errno) that reads as one line of text
/// for log lines about a failed system call. A plain value; toString may be
/// called from any thread.
struct QZSYSTEM_EXPORT SystemError {
  SystemError() = default;
  /// Keeps the code; it does not read errno itself.
  explicit SystemError(int code) : mErrorCode(code) {}

  int getErrorCode() const { return mErrorCode; }

  /// The system's text for the code on one line, then " (", the code and
  /// ")"; "Unknown Error (code)" when the system has no text for it.
  std::string toString() const;

  int mErrorCode = 0;
};

} // namespace qz
