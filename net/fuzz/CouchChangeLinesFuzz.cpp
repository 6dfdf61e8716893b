// The line processing of a change feed (a database feed, or the global feed
// when the first byte is odd) over arbitrary bytes in arbitrary blocks.

#include "CouchChangesFeed.h"

#include <cstddef>
#include <cstdint>

namespace {

void Count(qz::couch::ChangesListener::CallbackMsg, const qz::couch::ChangesListener::CallbackParam&,
           void* user) {
  ++*static_cast<std::size_t*>(user);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::size_t calls = 0;
  qz::couch::ChangesListener::Feed feed((data[0] & 1) != 0 ? "" : "db", 0, &Count, &calls,
                                        qz::couch::ChangesListener::RC_ChangesOnly, 10, 30, 1);
  feed.mState = qz::couch::ChangesListener::Feed::FS_Listening;
  const char* text = reinterpret_cast<const char*>(data + 1);
  const std::size_t length = size - 1;
  std::size_t n = 1 + data[0] % 13;
  for (std::size_t at = 0; at < length; at += n, n = n * 5 % 23 + 1) {
    feed.processLines(text + at, std::min(n, length - at));
    if (feed.mState == qz::couch::ChangesListener::Feed::FS_Failed) break;
  }
  return 0;
}
