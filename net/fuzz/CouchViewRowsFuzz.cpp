// The view row splitter over arbitrary bytes cut into arbitrary blocks: the
// rows handed over never depend on where the blocks were cut.

#include "CouchViewRowSplitter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool Keep(const std::string& id, qz::qzVariant&, qz::qzVariant& value, void* user) {
  static_cast<std::vector<std::string>*>(user)->push_back(id + "|" + value.toString());
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t step = 1 + data[0] % 17; // the block size pattern
  const char* text = reinterpret_cast<const char*>(data + 1);
  const std::size_t length = size - 1;

  std::vector<std::string> whole, cut;
  qz::couch::impl::ViewRowSplitter one(&Keep, &whole, nullptr);
  const bool wholeOk = one.feed(text, length);
  qz::couch::impl::ViewRowSplitter many(&Keep, &cut, nullptr);
  bool cutOk = true;
  for (std::size_t at = 0, n = step; at < length && cutOk; at += n, n = n * 3 % 31 + 1)
    cutOk = many.feed(text + at, std::min(n, length - at));
  if (wholeOk != cutOk || whole != cut) std::abort();
  if (many.bufferedBytes() > length) std::abort();
  return 0;
}
