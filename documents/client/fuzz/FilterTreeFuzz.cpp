// Reads arbitrary bytes as the stored form of a filter tree: JSON text to
// Qt values, into a root set with fresh ids, and back to its stored form.
// A read must succeed or fail cleanly; what a root set writes must read
// again into a tree that writes the same map.

#include <TaskCore/Filter.h>
#include <TaskCore/FilterSet.h>

#include <JsonQtKit/Json2Qt.h>

#include "QzQuietLog.h"

#include <qzSystem/qzLog.h>

#include <cstdint>
#include <cstdlib>

#ifndef QZ_FILTER_FUZZ_ENTRY
#define QZ_FILTER_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

namespace {

using kv::client::Filter;
using kv::client::FilterSet;

void Check(bool condition) {
  if (!condition) std::abort();
}

} // namespace

extern "C" int QZ_FILTER_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
  // Refused trees write WARNING lines: off for this input only.
  const qztest::QuietLog quiet({qz::WARNING});

  QVariantMap stored;
  if (!qz::json::Json2Qt::Convert(reinterpret_cast<const char*>(data), size, stored)) return 0;
  FilterSet root(Filter::FilterId(), Filter::RootSet);
  root.filterFromVariantMap(stored, true);
  QVariantMap written;
  root.filterToVariantMap(written);

  FilterSet again(Filter::FilterId(), Filter::RootSet);
  Check(again.filterFromVariantMap(written, true));
  QVariantMap rewritten;
  again.filterToVariantMap(rewritten);
  Check(rewritten == written);
  // The meta-blocks' own view of their filters.
  again.getFilterData();
  return 0;
}
