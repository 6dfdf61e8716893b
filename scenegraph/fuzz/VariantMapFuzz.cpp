// Reads an arbitrary byte string as a variant map in the object stream's
// form (the values of a semantic metadata record), then as an annotation
// view document. The first byte picks the document version to assume when
// the map names none. Whatever the input, both readers end cleanly.

#include "SceneTestSupport.h"

#include <qzSystem/qzLog.h>

#include <cstdint>
#include <iostream>
#include <string>

namespace {

const char* const kVersions[] = {"6.17", "6.21", "6.22", "6.27", "6.32"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static qztest::SceneRegistry registry;
  static const bool quiet = [] {
    qz::qzLog::createInstance(false);
    for (qz::qzLogType type : {qz::DEBUG, qz::INFO, qz::WARNING, qz::CRITICAL})
      qz::qzLog::edit().setLogTypeEnabled(type, false);
    std::cout.setstate(std::ios::failbit);
    std::cerr.setstate(std::ios::failbit);
    return true;
  }();
  (void)quiet;
  if (size == 0) return 0;
  const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string typeName = qz::qzSemanticMetaData::TYPE.GetName();
  qztest::Bytes record;
  record.marker().str(typeName).u32(std::uint32_t(4 + typeName.size() + 4 + 8 + 8 + body.size()));
  record.raw(std::uint64_t(0x1000)).str("").u32(0);
  record.data += body;

  qz::qzBaseStream stream;
  stream.SetVersion(qz::qzStreamVersion::Output());
  if (!stream.Load(record.data.data(), record.data.size()) || stream.GetObjectCount() != 1) return 0;
  qz::qzVariant::qzVariantMapImpl document = static_cast<qz::qzSemanticMetaData*>(stream.GetObjectAt(0))->get();
  if (!document.contains("ver")) document["ver"] = kVersions[data[0] % std::size(kVersions)];
  std::vector<std::string> errors;
  if (auto view = qz::qzAnnotationView::FromVariantMap(document, errors)) {
    qz::qzVariant::qzVariantMapImpl written;
    view->toVariantMap(written);
  }
  return 0;
}
