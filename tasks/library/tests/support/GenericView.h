#pragma once

// The 3D view the customizer makes for a generic annotation at (1, 2, 3),
// seen along -z, without a project script.

#include <LumerisTasks/MetaAnnotationCustomizer.h>

namespace tasklibtest {

inline QVariantMap GenericView(kv::client::MetaAnnotationCustomizer& customizer) {
  QVariantMap json, view;
  customizer.createMetaAnnotationJsonContent(
      kv::client::MetaAnnotationCustomizer::sGenericAnnotationType,
      {{"position", QVariantList{1, 2, 3}},
       {"cameraDir", QVariantList{0, 0, -1}},
       {"cameraRight", QVariantList{1, 0, 0}}},
      json, view);
  return view;
}

} // namespace tasklibtest
