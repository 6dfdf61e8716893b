#pragma once

#include <KalKernel/KalKernelExport.h>

#include <string>
#include <utility>

namespace qz {

/// The UTF-8 text of a search term.
struct KALKERNEL_EXPORT CQLSearchTerm {
  CQLSearchTerm() = default;
  explicit CQLSearchTerm(std::string text) : term(std::move(text)) {}
  std::string term;
};

} // namespace qz
