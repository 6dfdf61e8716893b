#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

#include <cstdint>
#include <string>
#include <tuple>

namespace qz {

/// One error or warning that a mesh driver met: the line (or record) of the
/// input it concerns, -1 for none; the driver's own code; the detail.
class QZSCENEGRAPH_EXPORT qzErrorMessage {
public:
  /// Code first, then line: not the order of the fields.
  qzErrorMessage(std::int64_t code, std::int64_t line, std::string message)
      : mLine(line), mCode(code), mMessage(std::move(message)) {}

  /// By line, then code, then text (byte-wise).
  bool operator<(const qzErrorMessage& other) const {
    return std::tie(mLine, mCode, mMessage) < std::tie(other.mLine, other.mCode, other.mMessage);
  }
  bool operator==(const qzErrorMessage& other) const = default;

  std::int64_t mLine;
  std::int64_t mCode;
  std::string mMessage;
};

} // namespace qz
