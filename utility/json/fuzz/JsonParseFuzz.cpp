// Reads arbitrary bytes as JSON through the parser and both converters. A
// read must succeed or fail cleanly; what a converter read must write back,
// and that text must read again and write the same text (a second round
// changes nothing).

#include "JsonParser.h"

#include <JsonKit/Json2Variant.h>
#include <JsonQtKit/Json2Qt.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

template <class Container, class Reader, class Writer>
void roundTrip(const char* data, std::size_t size, Reader read, Writer write, bool mustWrite) {
  Container first;
  if (!read(data, size, first)) return;
  std::string text;
  const bool written = write(first, text);
  check(written || !mustWrite);
  if (!written) return;
  Container second;
  check(read(text.data(), text.size(), second));
  std::string again;
  check(write(second, again));
  check(again == text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const char* data = reinterpret_cast<const char*>(bytes);

  std::string text(data, size);
  qz::json::JsonBlockAllocator allocator;
  qz::json::JsonValue root;
  char* end = nullptr;
  if (qz::json::ParseJsonText(text.data(), &end, root, allocator) == qz::json::PARSE_OK)
    check(end >= text.data() && end <= text.data() + text.size());

  using Map = qz::qzVariant::qzVariantMapImpl;
  using List = qz::qzVariant::qzVariantListImpl;
  const auto readVariant = [](const char* d, std::size_t n, auto& out) {
    return qz::json::Json2Variant::Convert(d, n, out);
  };
  const auto writeVariant = [](const auto& in, std::string& out) {
    return qz::json::Json2Variant::Convert(in, out, false);
  };
  // Strings are not checked for UTF-8 on reading, so writing may refuse them.
  roundTrip<Map>(data, size, readVariant, writeVariant, false);
  roundTrip<List>(data, size, readVariant, writeVariant, false);

  // Qt decodes (and mends) UTF-8 on reading, so writing must succeed.
  const auto readQt = [](const char* d, std::size_t n, auto& out) {
    return qz::json::Json2Qt::Convert(d, n, out);
  };
  const auto writeQt = [](const auto& in, std::string& out) {
    return qz::json::Json2Qt::Convert(in, out, true);
  };
  roundTrip<QVariantMap>(data, size, readQt, writeQt, true);
  roundTrip<QVariantList>(data, size, readQt, writeQt, true);
  return 0;
}
