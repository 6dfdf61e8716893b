/*
 * Gives read access to the plug-in's current selection and to sizes computed from its geometry
 * cache. The plug-in is looked up at each call, so this object may exist before the selection or
 * the cache does.
 */
#include <LumerisPlugin/SelectionServices.h>

#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/Selection.h>

#include <KalKernel/qzDMIApplication.h>
#include <LiveGenCore/ofGeometricDbCache.h>

namespace kv::client {

SelectionServices::SelectionServices(kal::qzDMIApplication* application) : mApplication(application) {}

SelectionServices::~SelectionServices() = default;

// The result is never null: without a selection it points to mNone. Otherwise it points to the
// live selection, whose content changes with later updates.
const kv::tGIIDVector* SelectionServices::getSelection() {
  const auto* plugin = KevranePlugin::FromApplication(mApplication);
  const Selection* selection = plugin ? plugin->getSelection() : nullptr;
  return selection ? &selection->getSelection() : &mNone;
}

bool SelectionServices::getSelectionBoundingBox(Wm4::Box3<float>& box) {
  const KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
  const Selection* selection = plugin ? plugin->getSelection() : nullptr;
  const of::ofGeometricDbCache* cache = plugin ? plugin->getGeometricDbCache() : nullptr;
  if (!selection || !cache) return false;
  const std::vector<std::uint32_t>& ids = selection->getSelection().getList(BuildSource);
  // An empty build-source list gives false without asking the cache, and box is left as it was.
  return !ids.empty() && cache->getGeometricInstanceAABB(ids, box);
}

// Only the build-source ids are measured. Without a cache squaredDiagonals is not touched, so
// callers should not rely on it being resized.
void SelectionServices::getOBBDiagonalSquared(const kv::tGIIDVector& ids, std::vector<float>& squaredDiagonals) {
  const KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
  if (const of::ofGeometricDbCache* cache = plugin ? plugin->getGeometricDbCache() : nullptr)
    cache->getOBBDiagonalSquared(ids.getList(BuildSource), squaredDiagonals);
}

} // namespace kv::client
