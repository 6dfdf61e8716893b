#pragma once

// The tests' way into the counters of the query objects: a version or a
// request tag near its wrap-around is reached in one step rather than four
// billion requests. Not part of the library's face.

#include <TaskCore/AsyncDocument.h>
#include <TaskCore/ImplementableObject.h>

#include <cstdint>

namespace kv::client {

struct AsyncDocumentAccess {
  static std::uint32_t version(const AsyncDocument& document) { return document.mVersion; }
  static std::uint32_t doneVersion(const AsyncDocument& document) { return document.mDoneVersion; }
  /// Makes the document up to date at the given version.
  static void setUpToDateAt(AsyncDocument& document, std::uint32_t version) {
    document.mVersion = version;
    document.mDoneVersion = version;
  }
};

struct ImplementableObjectAccess {
  template <class I>
  static void setNextRequestId(ImplementableObject<I>& object, std::uint64_t requestId) {
    object.mNextRequestId = requestId;
  }
};

} // namespace kv::client
