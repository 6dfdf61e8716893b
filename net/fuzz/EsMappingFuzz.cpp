// "mappingzip" values from outside: any bytes, Base64-encoded as they would
// be stored in an index meta, decompress to a bounded mapping or to nothing;
// comparing what came out with itself and with a fixed mapping gives an
// update or a reason, never neither.

#include "EsIndexAdmin.h"

#include <JsonKit/Json2Variant.h>
#include <qzOpenSSL/qzBase64.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tMap = qz::qzVariant::qzVariantMapImpl;
  std::string zip;
  qz::base64Encode(data, size, zip, qz::BASE64_STANDARD);
  tMap meta;
  meta["mappingzip"] = zip;
  const tMap mapping = qz::couch::impl::DecompressMapping(meta);

  tMap update;
  std::string reason;
  // A mapping reaches itself with no update, or says why not.
  if (qz::couch::impl::CompareMapping(mapping, mapping, update, reason, true, true, "/")
          ? !update.empty()
          : reason.empty())
    std::abort();
  static const std::string fixedText =
      R"({"dynamic":false,"properties":{"a":{"type":"keyword"},"o":{"properties":{}}}})";
  tMap fixed;
  qz::json::Json2Variant::Convert(fixedText.data(), fixedText.size(), fixed);
  update.clear();
  const bool ok =
      qz::couch::impl::CompareMapping(mapping, fixed, update, reason, true, true, "/");
  if (!ok && reason.empty()) std::abort();

  // What compresses decompresses to the same mapping.
  tMap again;
  qz::couch::impl::CompressMapping(mapping, again);
  if (!mapping.empty() && qz::couch::impl::DecompressMapping(again) != mapping) std::abort();
  return 0;
}
