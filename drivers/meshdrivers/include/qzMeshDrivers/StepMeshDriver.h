#pragma once

#include <qzMeshDrivers/qzMeshDriversExport.h>
#include <qzSceneGraph/qzCoreMeshDriver.h>

#include <memory>
#include <string>

namespace qz::express {
class ExpressSchema;
}

namespace qz::step {

/// Saves the product structure of a scene tree as a STEP AP242 file
/// (ISO 10303-21, extensions "stp" and "step"): one product per distinct
/// node (nodes whose instance metadata names one definition share it), one
/// assembly usage occurrence with its placement per parent-child link, a
/// document reference per external-reference node and the node's semantic
/// metadata as properties. No geometry is written; children that are not
/// nodes are left out with a WARNING line. Loading is not offered.
///
/// The EXPRESS schema named at construction gives every instance its
/// attribute order; without it (isSchemaValid false) every save fails.
/// Saves answer false on any failure, after a log line; cancelling through
/// the notifier fails the save. The driver keeps only the schema, which
/// saves read: saves may run on several threads at once, each on its own
/// device.
class QZMESHDRIVERS_EXPORT StepMeshDriver : public qzCoreMeshDriver {
public:
  /// Any value under this options key makes canSave refuse every extension.
  static const std::string sOptionNoStepDriver;

  /// Loads the schema from the UTF-8 path; the reader logs why it fails.
  explicit StepMeshDriver(const std::string& schemaPathUtf8);
  ~StepMeshDriver() override;

  bool isSchemaValid() const { return mSchema != nullptr; }

  /// 2 for "stp" and "step"; 1 when the options say that the saved objects
  /// hold geometry (qzMeshManager::sOptionSaveHoldsGeometry), which this
  /// driver leaves out, so that a STEP driver that writes it is chosen
  /// first; 0 with sOptionNoStepDriver or for another extension.
  HandleRequestResult canSave(const std::string& extension,
                              const qzVariant::qzVariantMapImpl& options) const override;

  /// Read nothing and answer false.
  bool loadMeshes(tObjects& out, qzIoDevice& device, qzProgressNotifierInterface* notifier,
                  const qzVariant::qzVariantMapImpl& options, qzCatalog<qzImage>& images) const override;
  bool loadMeshes(tObjects& out, const std::string& path, qzProgressNotifierInterface* notifier,
                  const qzVariant::qzVariantMapImpl& options, qzCatalog<qzImage>& images) const override;

  /// objects must hold exactly one spatial, the root; FILE_NAME records
  /// "InMemory". The options and append are not read.
  bool saveMeshes(const tObjects& objects, qzIoDevice& device, qzProgressNotifierInterface* notifier,
                  const qzVariant::qzVariantMapImpl& options, bool append) const override;
  /// Creates (truncates) the file; FILE_NAME records its base name. True
  /// only when the file was closed whole.
  bool saveMeshes(const tObjects& objects, const std::string& path, qzProgressNotifierInterface* notifier,
                  const qzVariant::qzVariantMapImpl& options, bool append) const override;

  /// The export proper: true only when the file ended and every byte
  /// reached the device.
  bool saveMeshesToStep(const tObjects& objects, qzIoDevice& device, qzProgressNotifierInterface* progress,
                        const std::string& fileName) const;

private:
  struct ExportContext;

  std::unique_ptr<express::ExpressSchema> mSchema;
};

} // namespace qz::step
