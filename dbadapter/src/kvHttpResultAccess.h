#pragma once

#include <KevraneDBAdapter/kvHttpResult.h>

#include <cstddef>
#include <memory>

namespace kv::kvimpl {

/// The one maker of results: the HTTP worker, and the library's tests and
/// fuzz harnesses, get theirs here. Not installed.
struct kvHttpResultAccess {
  struct Deleter {
    void operator()(kvHttpResult* result) const { delete result; }
  };
  using Pointer = std::unique_ptr<kvHttpResult, Deleter>;
  static Pointer Make() { return Pointer(new kvHttpResult); }
  /// The bytes (capacity) of the result's offset table: the rows' and the
  /// cached row's cells.
  static std::size_t OffsetTableBytes(const kvHttpResult& result) {
    return (result.mRowOffsets.capacity() + result.mRowCells.capacity()) * sizeof(std::int32_t);
  }
};

} // namespace kv::kvimpl
