/*
 * Holds a tool's names, icon and flags, and signals changes of its active state.
 */
#include <LumerisWidgets/GenericTools.h>

namespace kv::client {

GenericTools::GenericTools(const QString& internalName, const QString& name, const QIcon& icon,
                           QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mInternalName(internalName), mName(name), mIcon(icon) {}

GenericTools::~GenericTools() = default;

void GenericTools::setActive(bool active) {
  // Setting the same state again emits nothing, so a slot may safely repeat the call.
  if (active == mActive) return;
  mActive = active;
  emit activationChanged();
}

void GenericTools::setIsInPopupToolContainer(bool inPopup) { mInPopup = inPopup; }

} // namespace kv::client
