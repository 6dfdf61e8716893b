// Feeds arbitrary bytes, read as JSON, to the slide's and the presentation
// settings' stored records and, as a project's default settings, to the
// settings' default ratio. A record that loads must write a record that
// loads again and writes the same; a ratio is either usable or not set.

#include <LumerisTasks/PresentationSettingsModel.h>
#include <LumerisTasks/SlideModel.h>

#include <JsonQtKit/Json2Qt.h>

#include "QzQuietLog.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#ifndef QZ_PRESENTATION_FUZZ_ENTRY
#define QZ_PRESENTATION_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

template <class T> void RoundTrip(const QVariantMap& record) {
  T first;
  if (!first.fromVariantMap(record)) return;
  QVariantMap written;
  first.toVariantMap(written);
  T second;
  Check(second.fromVariantMap(written));
  QVariantMap again;
  second.toVariantMap(again);
  Check(again == written);
}

} // namespace

extern "C" int QZ_PRESENTATION_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
  const qztest::QuietLog quiet;
  QVariantMap map;
  if (!qz::json::Json2Qt::Convert(reinterpret_cast<const char*>(data), size, map)) return 0;
  RoundTrip<kv::client::SlideModel>(map);
  RoundTrip<kv::client::PresentationSettingsModel>(map);

  kv::client::PresentationSettingsModel settings;
  settings.setAspectRatioFromDefaults(map);
  const float ratio = kv::client::PresentationSettingsModel::RatioOf(settings.getAspectRatio());
  Check(ratio == kv::client::PresentationSettingsModel::cNoRatio ||
        (std::isfinite(ratio) && ratio > 0));
  return 0;
}
