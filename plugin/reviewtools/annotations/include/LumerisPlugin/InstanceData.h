#pragma once

#include <LumerisPlugin/CacheElement.h>

#include <TaskCore/AnnotationViewInfo.h>
#include <TaskCore/TypedId.h>

#include <qzSceneGraph/qzGenericTransformation.h>

#include <cstdint>
#include <map>

namespace kv::client {

/// One view attached to one part instance.
struct ViewNode {
  tAnnotationViewInfo info;
  /// The id under which the renderer shows the view here; 0 when not shown.
  std::uint32_t viewInstanceId = 0;
  /// Detach-all releases the locked views.
  bool locked = false;
  /// Given to the renderer, or its entry came without a view.
  bool added = false;
};

/// The views of one part instance and its placement.
class LUMERISPLUGIN_EXPORT InstanceData : public CacheElement {
public:
  using CacheElement::CacheElement;
  ~InstanceData() override;
  std::map<std::uint32_t, ViewNode> mNodes;
  tPartInstanceId mInstanceId;
  qz::qzGenericTransformation<float> mTransformation;
};

} // namespace kv::client
