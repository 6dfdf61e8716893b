/*
 * Passes each call on to one private object that is built with the owner and holds settings,
 * results and the load itself. Objects stay in the results between loads until the private side
 * clears them, so callers read them by reference after a load.
 */
#include <qzVrmlDriver/VrmlReader.h>
#include <qzVrmlDriver/VrmlReaderOwner.h>

#include "VrmlReaderPrivate.h"

namespace qz {

VrmlReaderOwner::~VrmlReaderOwner() = default;

VrmlReader::VrmlReader(VrmlReaderOwner& owner) : mPrivate(std::make_unique<VrmlReaderPrivate>(owner)) {}

// Defaulted here because destroying the pointer needs the complete private type.
VrmlReader::~VrmlReader() = default;

const VrmlReader::tSettings& VrmlReader::getSettings() const { return mPrivate->mSettings; }

void VrmlReader::setSettings(const tSettings& settings) { mPrivate->mSettings = settings; }

bool VrmlReader::load(const std::string& path, const qzMaterialState* defaultMaterial,
                      qzProgressNotifierInterface* progress) {
  return mPrivate->load(path, defaultMaterial, progress);
}

const std::vector<qzPointer<qzObject>>& VrmlReader::getObjects() const { return mPrivate->mResults; }

bool VrmlReader::spendCopyBudget(const qzSpatial& spatial) { return mPrivate->spendUseCopies(spatial); }

void VrmlReader::clearObjects() { mPrivate->clearObjects(); }

void VrmlReader::reset() { mPrivate->reset(); }

} // namespace qz
