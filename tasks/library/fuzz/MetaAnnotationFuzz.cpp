// Feeds arbitrary bytes, read as JSON, to the meta annotation's stored
// record, to its 3D view and to the customizer's card hook with a script
// that echoes what it is given. A record that loads must write a record
// that loads again and writes the same.

#include <LumerisTasks/MetaAnnotationCustomizer.h>
#include <LumerisTasks/MetaAnnotationModel.h>

#include <JsonQtKit/Json2Qt.h>
#include <TaskCore/AnnotationModel.h>
#include <TaskCore/Container.h>

#include "QueryTestSupport.h"
#include "QzQuietLog.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#ifndef QZ_META_ANNOTATION_FUZZ_ENTRY
// Each input is parsed once, and the resulting map is used in three roles: stored record, 3D view
// and hook arguments. Input that is not a JSON map ends the run early with 0. Only the record has
// its output compared; the view and hook steps exercise the code with whatever shape the map has.
// The macro can be defined beforehand to give the entry point another name.
#define QZ_META_ANNOTATION_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

namespace {

// Unlike assert, this still aborts when NDEBUG is defined.
void Check(bool condition) {
  if (!condition) std::abort();
}

// The card hook returns its type as the header and both maps as list items, so the input is
// converted into script values and back.
const char* const kEchoScript =
    "function getVersion() { return 1; }\n"
    "function getAnnotationType() { return ['Valve']; }\n"
    "function getRasterData() { return []; }\n"
    "function getFormEditor(type) { return [type]; }\n"
    "function getInformationDisplay(type, json, json3d) {\n"
    "  return {header: type, listContent: [json, json3d]}; }\n"
    "function onEvent(name, type, json, json3d, extra) { return [json, json3d]; }\n";

kv::client::MetaAnnotationCustomizer& Customizer() {
  // Made on the first call and kept for later inputs, which avoids loading the script each time.
  // It is held by pointer, so no destructor runs at exit.
  static kv::client::MetaAnnotationCustomizer* customizer = [] {
    auto* made = new kv::client::MetaAnnotationCustomizer();
    Check(made->initializeScriptCustomizer(QString::fromLatin1(kEchoScript)));
    return made;
  }();
  return *customizer;
}

} // namespace

extern "C" int QZ_META_ANNOTATION_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
  querytest::EnsureApplication();
  const qztest::QuietLog quiet;
  QVariantMap map;
  if (!qz::json::Json2Qt::Convert(reinterpret_cast<const char*>(data), size, map)) return 0;

  kv::client::MetaAnnotationModel record;
  // A refused record is a valid outcome, and the steps below still run with the map.
  if (record.fromVariantMap(map)) {
    QVariantMap written;
    record.toVariantMap(written);
    kv::client::MetaAnnotationModel again;
    Check(again.fromVariantMap(written));
    QVariantMap rewritten;
    again.toVariantMap(rewritten);
    // The two written forms are compared with each other, not with the input, since loading may
    // change what it was given.
    Check(rewritten == written);
  }

  kv::asset::Container container;
  auto* model = new kv::client::MetaAnnotationModel();
  std::vector<kv::asset::Content*> aggregated;
  model->instanciateAggregatedContent(aggregated);
  // The model and its parts must all be accepted by the container before the calls below use it.
  Check(container.addContent(model, nullptr, true));
  for (kv::asset::Content* content : aggregated)
    Check(container.addContent(content, nullptr, true));
  model->setAnnotation3DJsonContent(map, &container, &Customizer());
  // The move follows the view, so it works on an origin that came from the input.
  model->moveOriginPos(Wm4::Vector3<float>(1, 2, 3), &container, &Customizer());

  QString header;
  QList<QVariant> items;
  Customizer().getInformations(QStringLiteral("Valve"), map, map, header, items);
  return 0;
}
