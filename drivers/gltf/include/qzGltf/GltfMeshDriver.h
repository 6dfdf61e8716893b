#pragma once

#include <qzGltf/qzGltfExport.h>
#include <qzSceneGraph/qzCoreMeshDriver.h>

#include <string>

namespace qz {

/// glTF 2.0 documents, in JSON form ("gltf") and in the binary container form
/// ("glb"), read into one qzScene and written from one spatial.
///
/// The driver answers 1 (can handle) for "gltf" and "glb", never 2, so that a
/// driver preferring those extensions wins over it; extensions are compared as
/// given (the mesh manager lower-cases them).
///
/// Loading reads the whole device into memory and parses it there; the first
/// byte chooses the parser ('g', the start of the binary magic, the binary
/// one; anything else the JSON one), never the extension. External buffers
/// named by relative URIs are read from the folder of the "original_file"
/// option (the path forms set it); URIs that leave that folder are refused.
/// Images are never decoded. Saving writes the JSON form, or the binary form
/// when "original_file" ends in ".glb" and the options hold no "format" key.
///
/// Failures answer false; the reason, where there is one, is a message of the
/// driver's list (code and line 0). A cancelled load or save answers false
/// without a message. The driver holds no state of its own between calls; one
/// load or save at a time per driver, on the caller's thread.
class QZGLTF_EXPORT GltfMeshDriver : public qzCoreMeshDriver {
public:
  /// The option whose text is the path of the file read or written.
  static const std::string sOptionOriginalFile;
  /// Its presence (any value) makes a save write JSON.
  static const std::string sOptionFormat;

  GltfMeshDriver();
  ~GltfMeshDriver() override;

  HandleRequestResult canLoad(const qzDeviceExtensionRequest& request,
                              const qzVariant::qzVariantMapImpl& options) const override;
  HandleRequestResult canSave(const std::string& extension,
                              const qzVariant::qzVariantMapImpl& options) const override;

  /// Appends one qzScene. The image catalogue is not used.
  bool loadMeshes(tObjects& out, qzIoDevice& device, qzProgressNotifierInterface* notifier,
                  const qzVariant::qzVariantMapImpl& options, qzCatalog<qzImage>& images) const override;
  /// Opens the file and loads it through the device form, with
  /// "original_file" set to the path.
  bool loadMeshes(tObjects& out, const std::string& path, qzProgressNotifierInterface* notifier,
                  const qzVariant::qzVariantMapImpl& options, qzCatalog<qzImage>& images) const override;
  /// objects must hold exactly one spatial; the notifier only cancels. True
  /// only when every byte reached the device.
  bool saveMeshes(const tObjects& objects, qzIoDevice& device, qzProgressNotifierInterface* notifier,
                  const qzVariant::qzVariantMapImpl& options, bool append) const override;
  /// Creates (truncates) the file and saves through the device form, with
  /// "original_file" set to the path; true only when the file was closed
  /// whole.
  bool saveMeshes(const tObjects& objects, const std::string& path, qzProgressNotifierInterface* notifier,
                  const qzVariant::qzVariantMapImpl& options, bool append) const override;
};

} // namespace qz
