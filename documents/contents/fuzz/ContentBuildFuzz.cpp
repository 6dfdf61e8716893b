// Builds every registered content model from arbitrary bytes read as the
// data map of a stored content: JSON text to Qt values, then the content
// factory's BuildContent for each type, which reads the map whatever it
// holds. Each content is written back, and what it wrote must read again
// and write the same map: one reading settles a stored form.

#include <TaskCore/Content.h>
#include <TaskCore/factory.h>

#include <JsonQtKit/Json2Qt.h>

#include <qzSystem/qzLog.h>

#include "ContentModelsTestSupport.h"
#include "QuietContentModels.h"

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>

#ifndef QZ_CONTENT_FUZZ_ENTRY
#define QZ_CONTENT_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

const char* const kTypes[] = {"camera",     "colorBucket", "exportBucket", "objectGroup",
                              "visibility", "exports",     "layer",        "colors",
                              "cutplane",   "annotation",  "cutPlanes",    "drawing",
                              "applicableConf", "legend"};

} // namespace

extern "C" int QZ_CONTENT_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
  const contenttest::QuietContentModels scope;
  QVariantMap map;
  if (!qz::json::Json2Qt::Convert(reinterpret_cast<const char*>(data), size, map)) return 0;
  for (const char* type : kTypes) {
    const std::unique_ptr<kv::asset::Content> built(
        kv::asset::factory::BuildContent(type, map, "F"));
    Check(built && built->getTypeName() == type);
    QVariantMap written;
    built->toVariantMap(written);
    const std::unique_ptr<kv::asset::Content> settled(kv::asset::factory::CreateContent(type, "G"));
    Check(settled && settled->fromVariantMap(written));
    QVariantMap rewritten;
    settled->toVariantMap(rewritten);
    Check(rewritten == written);
  }
  return 0;
}
