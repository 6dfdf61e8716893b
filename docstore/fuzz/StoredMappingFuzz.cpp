// The reader of a stored index mapping over arbitrary JSON: it must not
// crash, and what it accepts must write and read back to itself.

#include <PgRecordStore/DocStoreRiverPgIndexMapping.h>

#include <JsonKit/Json2Variant.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qz::qzVariant::qzVariantMapImpl stored;
  if (!qz::json::Json2Variant::Convert(reinterpret_cast<const char*>(data), size, stored)) return 0;
  using Mapping = kv::proxy::DocStoreRiverPgIndexAdapter::IndexMapping;
  Mapping mapping;
  if (!mapping.readStored(stored)) return 0;
  qz::qzVariant::qzVariantMapImpl written;
  mapping.writeStored(written);
  Mapping again;
  if (!again.readStored(written) || again.buildStoredDocument("v") != mapping.buildStoredDocument("v")) std::abort();
  return 0;
}
