/*
 * Turns a pick into a camera move. One pass over the results splits the ids into instances and
 * annotations and finds the point closest to the camera. Without mFit the camera moves to that
 * point; with it the camera goes to an annotation, or frames the picked instances together with
 * the selected ones.
 */
#include <LumerisPlugin/NavigationPickListener.h>

#include <LumerisPlugin/AnnotationViewManager.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/Selection.h>

#include <KalKernel/KalNavigationManager.h>
#include <KalKernel/qzDMIApplication.h>
#include <KalKernel/qzDMRenderer.h>

#include <LiveGenCore/ofGeometricDbCache.h>

#include <TaskCore/IdVectors.h>

#include <qzSceneGraph/qzBoundingVolume.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzEngineInterface.h>

#include <algorithm>
#include <cfloat>

namespace kv::client {

namespace {

constexpr int kAnimationMs = 350;

} // namespace

void NavigationPickListener::onPick(const std::vector<ScreenPicker::PickResult>& results, const PickRequest&) {
  if (!mApplication || results.empty()) return;
  kal::KalNavigationManager* navigation = mApplication->getNavigationManager();
  kal::qzDMRenderer* renderer = mApplication->getDMRenderer();
  const qz::qzEngineInterface* engine = renderer ? renderer->getEngine() : nullptr;
  const qz::qzCamera* camera = engine ? engine->getCamera() : nullptr;
  if (!navigation || !camera) return;

  std::vector<std::uint32_t> instances, annotations;
  Wm4::Vector3<float> nearest;
  float nearestDistance = FLT_MAX;
  bool found = false;
  // Results of other sources are skipped entirely, so they cannot supply the nearest point either.
  for (const ScreenPicker::PickResult& result : results) {
    if (result.id.type() == BuildSource)
      instances.push_back(result.id.value());
    else if (result.id.type() == TertiarySource)
      annotations.push_back(result.id.value());
    else
      continue;
    const float distance = (result.point - camera->GetLocation()).Length();
    // On a tie the earlier result stays.
    if (!found || distance < nearestDistance) {
      nearestDistance = distance;
      nearest = result.point;
      found = true;
    }
  }
  if (!found) return;
  if (!mFit) {
    navigation->moveToCenterOfInterest(nearest, kAnimationMs, true);
    return;
  }
  KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
  // Something was found, so no instances means at least one annotation, which front() relies on.
  if (instances.empty()) {
    // Only annotations: the camera goes to the first one picked, to its
    // anchor with the flag.
    if (AnnotationViewManager* manager = plugin ? plugin->editAnnotationViewManager() : nullptr)
      manager->focusAnnotation(annotations.front(), kAnimationMs, mAnchor);
    return;
  }
  const of::ofGeometricDbCache* cache = plugin ? plugin->getGeometricDbCache() : nullptr;
  if (!cache) return;
  // The selection widens the fit: picks 7 and 3 with 3 and 9 selected give 3, 7, 9 after the steps
  // below.
  if (const Selection* selection = plugin->getSelection()) {
    const auto& selected = selection->getSelection().getList(BuildSource);
    instances.insert(instances.end(), selected.begin(), selected.end());
  }
  // unique only drops equal neighbours, so the list has to be sorted first.
  std::sort(instances.begin(), instances.end());
  instances.erase(std::unique(instances.begin(), instances.end()), instances.end());
  Wm4::Box3<float> box;
  if (!cache->getGeometricInstanceAABB(instances, box)) return;
  // The centre of interest goes to the box with a duration of 0 before the camera is fitted to the
  // volume.
  navigation->moveToCenterOfInterest(box.Center, 0, true);
  qz::qzBoundingVolume volume;
  volume.setFromBox(box);
  navigation->centerCamera(&volume, false);
}

} // namespace kv::client
