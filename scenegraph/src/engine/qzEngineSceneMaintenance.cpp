#include <qzSceneGraph/qzEngineInterface.h>

#include <qzSceneGraph/qzAnimationManager.h>
#include <qzSceneGraph/qzBaseGeometry.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzKeyframeController.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzSubtreeWalk.h>
#include <qzSceneGraph/qzTextureState.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <set>

namespace qz {

namespace {

int controllerCount(const qzObject* object) { return object ? object->GetControllerQuantity() : 0; }

/// The key-frame controllers of the spatial, in index order.
std::vector<qzKeyframeController*> keyFrameControllersOf(qzSpatial* spatial) {
  std::vector<qzKeyframeController*> controllers;
  for (int i = 0; i < spatial->GetControllerQuantity(); ++i) {
    qzController* controller = spatial->GetController(i);
    if (controller && controller->IsDerived(qzKeyframeController::TYPE))
      controllers.push_back(static_cast<qzKeyframeController*>(controller));
  }
  return controllers;
}

/// One track's data seen as keys of `width` floats: its key count, and
/// whether key i equals key j (translations and scales by value,
/// quaternions bit for bit).
struct Track {
  float* data = nullptr;
  int keys = 0;
  int width = 0;
  bool bitwise = false;

  bool equal(int i, int j) const {
    const float* a = data + std::size_t(i) * std::size_t(width);
    const float* b = data + std::size_t(j) * std::size_t(width);
    if (bitwise) return std::memcmp(a, b, sizeof(float) * std::size_t(width)) == 0;
    for (int c = 0; c < width; ++c)
      if (!(a[c] == b[c])) return false;
    return true;
  }
};

std::array<Track, 3> tracksOf(qzKeyframeController& controller) {
  std::array<Track, 3> tracks;
  const auto take = [](auto* array, int width, bool bitwise) {
    Track track;
    if (array && array->GetData() && array->GetQuantity() > 0) {
      track.data = reinterpret_cast<float*>(array->GetData());
      track.keys = array->GetQuantity();
    }
    track.width = width;
    track.bitwise = bitwise;
    return track;
  };
  tracks[0] = take(controller.mTranslationData.get(), 3, false);
  tracks[1] = take(controller.mRotationData.get(), 4, true);
  tracks[2] = take(controller.mScaleData.get(), 3, false);
  return tracks;
}

/// Drops the last `removed` keys of an array by lowering its count, once
/// per array however many controllers share it.
template <class A> void shorten(A* array, int removed, std::set<const qzObject*>& done) {
  if (array && array->GetQuantity() > 0 && done.insert(array).second)
    array->SetQuantity(array->GetQuantity() - removed);
}

/// Drops the trailing keys that every track of the spatial's key-frame
/// controllers repeats, and shortens the controllers to match.
void dropRepeatedEndKeys(qzSpatial* spatial) {
  const std::vector<qzKeyframeController*> controllers = keyFrameControllersOf(spatial);

  // The number of trailing keys every track repeats, shared by all the
  // spatial's key-frame controllers.
  int removable = std::numeric_limits<int>::max();
  bool found = false;
  for (qzKeyframeController* controller : controllers) {
    if (removable == 0) break;
    for (const Track& track : tracksOf(*controller)) {
      if (track.keys <= 0) continue;
      removable = std::min(removable, track.keys - 1);
      found = true;
      int repeated = 0;
      for (int k = track.keys - 2; k >= 0 && repeated < removable && track.equal(k, track.keys - 1); --k) ++repeated;
      removable = repeated;
      if (removable == 0) break;
    }
  }

  if (found && removable > 0) {
    // The length of each controller shrinks once, by the fraction of keys
    // its first track loses (every track loses the same number); taken
    // before any array, maybe shared, is shortened.
    std::vector<double> factors;
    for (qzKeyframeController* controller : controllers) {
      double factor = 1.0;
      for (const Track& track : tracksOf(*controller))
        if (track.keys > 0) {
          factor = double(float(track.keys - removable) / float(track.keys));
          break;
        }
      factors.push_back(factor);
    }
    std::set<const qzObject*> shortened;
    for (std::size_t i = 0; i < controllers.size(); ++i) {
      controllers[i]->mMaxTime *= factors[i];
      shorten(controllers[i]->mTranslationData.get(), removable, shortened);
      shorten(controllers[i]->mRotationData.get(), removable, shortened);
      shorten(controllers[i]->mScaleData.get(), removable, shortened);
    }
  }
}

} // namespace

void qzEngineInterface::buildDefaultAnimations(std::vector<qzAnimationInterface*>& animations,
                                               qzAnimationManager* manager) {
  if (!manager) return;
  // The highest spatials with controllers of their own or of their states
  // get one animation each; the walk does not go below them.
  for (qzSubtreeWalk walk(mScene); qzSpatial* spatial = walk.next();) {
    int states = 0;
    if (spatial->IsDerived(qzBaseGeometry::TYPE)) {
      const auto* geometry = static_cast<const qzBaseGeometry*>(spatial);
      states = controllerCount(geometry->getMaterialState()) + controllerCount(geometry->getTextureState());
    }
    if (spatial->GetControllerQuantity() > 0 || states > 0) {
      animations.push_back(manager->getOrCreateAnimation(spatial));
      walk.skipChildren();
    }
  }
}

void qzEngineInterface::optimizeControllers() {
  for (qzSubtreeWalk walk(mScene); qzSpatial* spatial = walk.next();) {
    // The children the spatial had before its keys were trimmed.
    walk.limitChildren(spatial->IsDerived(qzNode::TYPE) ? static_cast<qzNode*>(spatial)->getNbChildren() : 0);
    dropRepeatedEndKeys(spatial);
  }
}

void qzEngineInterface::releaseUselessResources(qzSpatial* root) {
  if (!root) return;
  bool hiddenAbove = false;
  for (const qzSpatial* s = root->getParent(); s && !hiddenAbove; s = s->getParent()) hiddenAbove = s->isIgnored();
  // The geometry below an ignored spatial is hidden: each such subtree is
  // walked once, from its highest ignored spatial.
  for (qzSubtreeWalk walk(root); qzSpatial* spatial = walk.next();) {
    if (!hiddenAbove && !spatial->isIgnored()) continue;
    walk.skipChildren();
    for (qzSubtreeWalk hidden(spatial); qzSpatial* below = hidden.next();) {
      if (!below->IsDerived(qzGeometry::TYPE)) continue;
      auto* geometry = static_cast<qzGeometry*>(below);
      qzRendererInterface::DeleteCPUData(geometry->getVertexBuffer().get(), false);
      qzRendererInterface::DeleteCPUData(geometry->getIndexBuffer().get(), false);
    }
  }
}

} // namespace qz
