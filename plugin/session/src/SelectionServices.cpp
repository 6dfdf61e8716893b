#include <LumerisPlugin/SelectionServices.h>

#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/Selection.h>

#include <KalKernel/qzDMIApplication.h>

namespace kv::client {

SelectionServices::SelectionServices(kal::qzDMIApplication* application) : mApplication(application) {}

SelectionServices::~SelectionServices() = default;

const kv::tGIIDVector* SelectionServices::getSelection() {
  const auto* plugin = KevranePlugin::FromApplication(mApplication);
  const Selection* selection = plugin ? plugin->getSelection() : nullptr;
  return selection ? &selection->getSelection() : &mNone;
}

bool SelectionServices::getSelectionBoundingBox(Wm4::Box3<float>&) { return false; }

void SelectionServices::getOBBDiagonalSquared(const kv::tGIIDVector&, std::vector<float>&) {}

} // namespace kv::client
