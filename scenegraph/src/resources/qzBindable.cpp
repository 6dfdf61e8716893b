/*
 * Ties a bindable to the identifier that loaded it, and keeps CPU data resident for a scope.
 * onLoad and onRelease pair up so that each bond added is removed once.
 */
#include <qzSceneGraph/qzBindable.h>
#include <qzSceneGraph/qzDataLoader.h>
#include <qzSceneGraph/qzDynamicLoadingResource.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSceneGraph/qzResourceIdentifier.h>

#include <cassert>

namespace qz {

int qzLightRenderer::sNbBonds = 0;

qzLightRenderer::~qzLightRenderer() = default;

qzBindable::~qzBindable() = default;

void qzBindable::release() {
  if (mRelease) mRelease(this);
}

// The first identifier wins: further loads are ignored until onRelease ends the bond.
void qzBindable::onLoad(tReleaseFunction release, qzResourceIdentifier* identifier) {
  // A null identifier is no bond: counting it would leave a bond that no
  // onRelease can ever match.
  assert(identifier);
  if (mIdentifier || !identifier) return;
  mRelease = release;
  mIdentifier = identifier;
  qzLightRenderer::AddBond();
}

void qzBindable::onRelease(qzResourceIdentifier* identifier) {
  // An identifier that holds no bond here must not remove another's.
  if (!mIdentifier || identifier != mIdentifier) return;
  mRelease = nullptr;
  mIdentifier = nullptr;
  qzLightRenderer::RemoveBond();
}

qzDataLoader::qzDataLoader(qzDynamicLoadingResource* resource) : mResource(resource) {
  if (!mResource || mResource->isCPUResident()) return;
  qzRendererInterface::LoadCPUData(mResource);
  mLoadedHere = true;
}

// Data that was already resident stays, so a nested loader leaves the outer one's data in place.
qzDataLoader::~qzDataLoader() {
  if (mLoadedHere) qzRendererInterface::DeleteCPUData(mResource, false);
}

} // namespace qz
