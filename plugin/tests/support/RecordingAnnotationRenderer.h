#pragma once

// The scene graph's own annotation renderer interface, with drawing hooks
// that record what they are given instead of drawing: the view instances it
// holds, the state byte of each annotation and the picture its raster
// callback answers can then be read back. No OpenGL.

#include <qzSceneGraph/qzAnnotationRendererInterface.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzNode.h>

#include <cstdint>
#include <string>
#include <vector>

namespace annotationtest {

class RecordingAnnotationRenderer : public qz::qzAnnotationRendererInterface {
public:
  RecordingAnnotationRenderer() : qz::qzAnnotationRendererInterface(qz::qzPointer<qz::qzNode>()) {}

  struct Placed {
    std::uint32_t viewInstanceId;
    qz::qzGenericTransformation<float> placement;
  };
  /// Every view instance given to the renderer, in order.
  std::vector<Placed> placed;
  int released = 0;

  /// The view instance ids held now, in increasing order.
  std::vector<std::uint32_t> viewInstanceIds() const {
    std::vector<std::uint32_t> ids;
    for (const auto& entry : getViewInstanceMap()) ids.push_back(entry.first);
    return ids;
  }
  const ViewInstance* viewInstance(std::uint32_t id) const {
    auto found = getViewInstanceMap().find(id);
    return found == getViewInstanceMap().end() ? nullptr : found->second.get();
  }
  /// The state byte of an annotation; -1 for a free or unknown id.
  int stateOf(std::uint32_t annotationId) const {
    const tAnnotationInstances& table = getAnnotationInstanceVector();
    if (annotationId >= table.size() || table[annotationId].isNull()) return -1;
    return table[annotationId].mState;
  }
  /// What the registered raster callback answers (the default picture
  /// without callback or when it answers null).
  qz::qzPointer<qz::qzImage> raster(const std::string& name) const { return getRasterData(name); }

protected:
  std::uint32_t createSubClassData(const ViewInstance& instance) override {
    placed.push_back({instance.mId, instance.mTransformation});
    return instance.mId;
  }
  bool updateSubClassDataPositions(std::uint32_t, const ViewInstance&) override { return true; }
  void releaseSubClassData(std::uint32_t) override { ++released; }
};

} // namespace annotationtest
