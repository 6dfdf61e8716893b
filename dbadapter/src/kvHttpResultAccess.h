#pragma once

#include <KevraneDBAdapter/kvHttpResult.h>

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
};

} // namespace kv::kvimpl
