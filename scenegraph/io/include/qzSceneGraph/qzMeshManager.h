#pragma once

#include <qzSceneGraph/qzCoreMeshDriver.h>
#include <qzSceneGraph/qzTemplateManager.h>

#include <set>
#include <string>
#include <vector>

namespace qz {

/// Loads scene files into objects and saves objects to files through the
/// mesh drivers, chosen by the file's extension. The manager logs nothing:
/// a missing driver gives false, a driver's failure and (on loading) its
/// messages are passed on.
///
/// A save asks the drivers' canSave with the caller's options and, when the
/// saved objects hold geometry, sOptionSaveHoldsGeometry set to true: a
/// driver that writes no geometry (a product-structure writer) answers at
/// most 1 then, so that a driver of the same extension that writes it wins.
class QZSCENEGRAPH_EXPORT qzMeshManager : public qzTemplateManager<qzCoreMeshDriver> {
public:
  using tObjects = qzCoreMeshDriver::tObjects;

  // Keys of the load options that mesh drivers read; the manager does not.
  static const std::string sOptionLoadGeometry;
  static const std::string sOptionLoadMetadata;
  static const std::string sOptionLoadAnnotations;
  static const std::string sOptionReturnOriginalAnnotationData;
  static const std::string sOptionLoadHiddenObjects;
  static const std::string sOptionLoadXRef;
  static const std::string sOptionAddOriginalFileNameInMetadata;
  /// UTF-8 folder into which drivers that must not open the user's file in
  /// place copy it first (CopyFileToSandbox).
  static const std::string sSandboxDirectoryUtf8;
  /// Added by the save operations to the options with which they choose the
  /// driver, true when a geometry is among the saved objects or below one of
  /// their nodes, not counting what lies below an external reference (its
  /// file's). The chosen driver's saveMeshes gets the caller's options.
  static const std::string sOptionSaveHoldsGeometry;

  qzMeshManager();
  ~qzMeshManager();

  /// The union of every driver's extensions, each once.
  std::set<std::string> getLoadExtensions() const;
  std::set<std::string> getSaveExtensions() const;

  /// A numbered copy ("part.obj.3": an extension that reads whole as a
  /// non-zero integer) is loaded by the driver of the extension before the
  /// number. Without images, a temporary catalogue is used and released;
  /// messages, when given, receive the driver's messages whether the load
  /// succeeded or not.
  bool loadMeshes(tObjects& out, const std::string& path, qzProgressNotifierInterface* notifier,
                  const qzVariant::qzVariantMapImpl& options, qzCatalog<qzImage>* images = nullptr,
                  std::vector<qzErrorMessage>* messages = nullptr) const;
  /// Succeeds only when the file holds exactly one object, which then
  /// replaces object; otherwise object is left as it was.
  bool loadMesh(qzPointer<qzObject>& object, const std::string& path, qzProgressNotifierInterface* notifier,
                const qzVariant::qzVariantMapImpl& options, qzCatalog<qzImage>* images = nullptr,
                std::vector<qzErrorMessage>* messages = nullptr) const;

  bool saveMesh(const qzPointer<qzObject>& object, qzIoDevice& device, const std::string& extension,
                qzProgressNotifierInterface* notifier, const qzVariant::qzVariantMapImpl& options,
                bool append) const;
  bool saveMesh(const qzPointer<qzObject>& object, const std::string& path, qzProgressNotifierInterface* notifier,
                const qzVariant::qzVariantMapImpl& options, bool append) const;
  bool saveMeshes(const tObjects& objects, qzIoDevice& device, const std::string& extension,
                  qzProgressNotifierInterface* notifier, const qzVariant::qzVariantMapImpl& options,
                  bool append) const;
  bool saveMeshes(const tObjects& objects, const std::string& path, qzProgressNotifierInterface* notifier,
                  const qzVariant::qzVariantMapImpl& options, bool append) const;
  /// The driver to which the save operations hand these objects for the
  /// extension (lower case, without the dot), or null.
  const qzCoreMeshDriver* getSaveDriverFor(const tObjects& objects, const std::string& extension,
                                           const qzVariant::qzVariantMapImpl& options) const;

  /// The path to open: the path itself for an empty folder; otherwise the
  /// folder, "/", the path's base name, "." and its lower-cased extension,
  /// after copying the file there (replacing an older copy). An empty text
  /// when the copy fails, so that a stale copy of the same name is never
  /// opened in its place; a path that already is that copy is returned.
  static std::string CopyFileToSandbox(const std::string& path, const std::string& sandboxFolderUtf8);
};

} // namespace qz
