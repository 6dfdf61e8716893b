#pragma once

#include <cstdint>

/// One sub-problem of a 2-SAT solver: a contiguous range of its columns.
struct qz2SATSystemRoot {
  std::uint32_t mFirstColumn = 0;
  std::uint32_t mNoColumns = 0;
};
