#pragma once

#include <KalKernel/KalKernelExport.h>

#include <string>
#include <utility>

namespace qz {

/// The UTF-8 text of an index (a field name, with the colon the user typed).
struct KALKERNEL_EXPORT CQLIndex {
  CQLIndex() = default;
  explicit CQLIndex(std::string text) : index(std::move(text)) {}
  std::string index;
};

} // namespace qz
