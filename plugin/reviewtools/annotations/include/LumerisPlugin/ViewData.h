#pragma once

#include <LumerisPlugin/CacheElement.h>

#include <qzSceneGraph/qzAnnotationView.h>
#include <qzSceneGraph/qzPointer.h>

#include <cstdint>

namespace kv::client {

/// A fetched annotation view, shared by every part instance showing it.
class LUMERISPLUGIN_EXPORT ViewData : public CacheElement {
public:
  using CacheElement::CacheElement;
  ~ViewData() override;
  qz::qzPointer<qz::qzAnnotationView> mView;
  std::uint32_t mViewId = 0;
};

} // namespace kv::client
