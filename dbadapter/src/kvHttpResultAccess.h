#pragma once

#include <KevraneDBAdapter/kvHttpResult.h>

#include <memory>

namespace kv::kvimpl {

/// Makes results outside the HTTP worker, for the library's own tests and
/// fuzz harness; not installed.
struct kvHttpResultAccess {
  struct Deleter {
    void operator()(kvHttpResult* result) const { delete result; }
  };
  using Pointer = std::unique_ptr<kvHttpResult, Deleter>;
  static Pointer Make() { return Pointer(new kvHttpResult); }
};

} // namespace kv::kvimpl
