#include "ViewerResources.h"

#include <QtGlobal>

// Outside any namespace: the resource functions that rcc generates are global.
static void registerStates() { Q_INIT_RESOURCE(KalViewerStates); }
static void unregisterAll() {
  Q_CLEANUP_RESOURCE(KalViewerStates);
  Q_CLEANUP_RESOURCE(KalViewerShaders);
}

namespace kal::impl {

void RegisterStateIcons() { registerStates(); }
void UnregisterResources() { unregisterAll(); }

} // namespace kal::impl
