/*
 * Saves a single scene tree as a STEP file; both load overloads just return false. The two save
 * overloads meet in saveMeshesToStep, which opens the writer and then has an ExportContext write
 * the header block, the node tree and the category block. That order is fixed, since later steps
 * use what earlier ones left in the context. The schema read in the constructor is shared by the
 * saves, which refuse to run without it.
 */
#include <qzMeshDrivers/StepMeshDriver.h>

#include "StepExportContext.h"

#include <qzMeshDrivers/ExpressSchema.h>
#include <qzSceneGraph/qzMeshManager.h>
#include <qzSceneGraph/qzSpatial.h>
#include <qzSceneGraph/qzWorldUnitsMetaData.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>
#include <qzSystem/qzLogObject.h>

#include <fstream>

namespace qz::step {

const std::string StepMeshDriver::sOptionNoStepDriver = "NoQzStepMeshDriver";

namespace {

// Looks only at the root's own metadata, not at its children's, and the first match wins over
// later ones.
const qzWorldUnitsMetaData* worldUnits(const qzSpatial& root) {
  for (std::uint32_t i = 0; i < root.getMetadataQuantity(); ++i) {
    const qzMetadataInterface* metadata = root.getMetadataAt(i);
    if (metadata != nullptr && metadata->IsDerived(qzWorldUnitsMetaData::TYPE))
      return static_cast<const qzWorldUnitsMetaData*>(metadata);
  }
  return nullptr;
}

} // namespace

StepMeshDriver::StepMeshDriver(const std::string& schemaPathUtf8) : mSchema(new express::ExpressSchema()) {
  // A failed load leaves mSchema null instead of throwing, and that null is what the save methods
  // test.
  if (!mSchema->loadSchema(schemaPathUtf8)) mSchema.reset();
  mSaveExtensions.insert("stp");
  mSaveExtensions.insert("step");
}

StepMeshDriver::~StepMeshDriver() = default;

qzCoreMeshDriver::HandleRequestResult StepMeshDriver::canSave(const std::string& extension,
                                                              const qzVariant::qzVariantMapImpl& options) const {
  // The option counts by being present; its value is not read.
  if (options.contains(sOptionNoStepDriver)) return CANNOT_HANDLE;
  const HandleRequestResult answer = qzCoreMeshDriver::canSave(extension, options);
  // The geometry would be left out: a driver that writes it goes first.
  const auto geometry = options.find(qzMeshManager::sOptionSaveHoldsGeometry);
  // Only the top answer is lowered, so a refusal from the base class stays a refusal.
  if (answer == PREFERRED_HANDLER && geometry != options.end() && geometry->second.toBool()) return CAN_HANDLE;
  return answer;
}

bool StepMeshDriver::loadMeshes(tObjects&, qzIoDevice&, qzProgressNotifierInterface*,
                                const qzVariant::qzVariantMapImpl&, qzCatalog<qzImage>&) const {
  return false;
}

bool StepMeshDriver::loadMeshes(tObjects&, const std::string&, qzProgressNotifierInterface*,
                                const qzVariant::qzVariantMapImpl&, qzCatalog<qzImage>&) const {
  return false;
}

bool StepMeshDriver::saveMeshes(const tObjects& objects, qzIoDevice& device, qzProgressNotifierInterface* notifier,
                                const qzVariant::qzVariantMapImpl&, bool) const {
  return saveMeshesToStep(objects, device, notifier, "InMemory");
}

bool StepMeshDriver::saveMeshes(const tObjects& objects, const std::string& path, qzProgressNotifierInterface* notifier,
                                const qzVariant::qzVariantMapImpl&, bool) const {
  // Tested before the stream opens, because trunc would empty an existing file for a save that
  // cannot run.
  if (!mSchema) return false;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  qzIoDeviceStdStreamProxy device(nullptr, &file);
  const bool saved = saveMeshesToStep(objects, device, notifier, qzDirUtils::ExtractFileBaseName(path));
  // The last bytes leave the file's buffer only here: a full disk shows now.
  file.close();
  return saved && !file.fail();
}

bool StepMeshDriver::saveMeshesToStep(const tObjects& objects, qzIoDevice& device, qzProgressNotifierInterface* progress,
                                      const std::string& fileName) const {
  // Exactly one root is accepted: an empty list and a list of two are both refused before anything
  // is written.
  if (!mSchema || objects.size() != 1) return false;
  const qzObject* object = objects.front().get();
  if (object == nullptr || !object->IsDerived(qzSpatial::TYPE)) return false;
  const qzSpatial& root = static_cast<const qzSpatial&>(*object);

  ExportContext context(progress);
  if (!context.mWriter.beginWritePart21(fileName, mSchema.get(), &device)) return false;
  const qzWorldUnitsMetaData* units = worldUnits(root);
  context.writeHeaderBlock(units ? &units->getValue() : nullptr);
  if (!context.writeTree(root)) {
    qzLogObject(CRITICAL, nullptr, qzLog::editPtr()) << "Fail to save spatial tree in step " << root.GetType().GetName();
    return false;
  }
  context.writeCategoryBlock();
  // endWritePart21 stands first so that the two error checks also cover what it writes.
  return context.mWriter.endWritePart21() && device.good() && !context.mWriter.isWriteError();
}

} // namespace qz::step
