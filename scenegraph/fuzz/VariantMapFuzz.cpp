// Reads an arbitrary byte string as a variant map in the object stream's
// form (the values of a semantic metadata record), then as an annotation
// view document. The first byte picks the document version to assume when
// the map names none. Whatever the input, both readers end cleanly.

#include "FuzzSupport.h"

#include <cstdint>
#include <string>

namespace {

const char* const kVersions[] = {"6.17", "6.21", "6.22", "6.27", "6.32"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qztest::fuzzSetUp();
  if (size == 0) return 0;
  const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  // The metadata part (an empty name, no controllers) comes before the map.
  qztest::Bytes objectPart;
  objectPart.str("").u32(0);
  const std::string record = qztest::frameRecord(qz::qzSemanticMetaData::TYPE.GetName(), objectPart.data + body);

  qz::qzBaseStream stream;
  stream.SetVersion(qz::qzStreamVersion::Output());
  if (!stream.Load(record.data(), record.size()) || stream.GetObjectCount() != 1) return 0;
  qz::qzVariant::qzVariantMapImpl document = static_cast<qz::qzSemanticMetaData*>(stream.GetObjectAt(0))->get();
  if (!document.contains("ver")) document["ver"] = kVersions[data[0] % std::size(kVersions)];
  std::vector<std::string> errors;
  if (auto view = qz::qzAnnotationView::FromVariantMap(document, errors)) {
    qz::qzVariant::qzVariantMapImpl written;
    view->toVariantMap(written);
  }
  return 0;
}
