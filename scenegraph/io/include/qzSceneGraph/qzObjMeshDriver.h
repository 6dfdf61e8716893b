#pragma once

#include <qzSceneGraph/qzCoreMeshDriver.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzPointer.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace qz {

/// Wavefront OBJ files and their MTL material libraries.
///
/// A load reads the OBJ file, its libraries and their texture images, and
/// appends one root node holding one indexed triangle geometry per group
/// (corners welded, polygons re-triangulated, materials bound); the images
/// enter the caller's catalogue. A save writes one subtree as OBJ, MTL and
/// one PNG file per image. Problems are numbered messages with the 0-based
/// line they were met on (-1 when not tied to a line).
///
/// The configuration persists between calls; the state of one load or save
/// lives for that call only. One load or save at a time per driver.
class QZSCENEGRAPH_EXPORT qzObjMeshDriver : public qzCoreMeshDriver {
public:
  qzObjMeshDriver();
  ~qzObjMeshDriver() override;

  bool loadMeshes(tObjects& out, qzIoDevice& device, qzProgressNotifierInterface* notifier,
                  const qzVariant::qzVariantMapImpl& options, qzCatalog<qzImage>& images) const override;
  bool loadMeshes(tObjects& out, const std::string& path, qzProgressNotifierInterface* notifier,
                  const qzVariant::qzVariantMapImpl& options, qzCatalog<qzImage>& images) const override;
  bool saveMeshes(const tObjects& objects, qzIoDevice& device, qzProgressNotifierInterface* notifier,
                  const qzVariant::qzVariantMapImpl& options, bool append) const override;
  bool saveMeshes(const tObjects& objects, const std::string& path, qzProgressNotifierInterface* notifier,
                  const qzVariant::qzVariantMapImpl& options, bool append) const override;

  void addNodeInBetween(bool add) { mAddNodeInBetween = add; }
  bool shouldAddNodeInBetween() const { return mAddNodeInBetween; }
  /// Takes a reference; null keeps the current one.
  void setDefaultMaterial(qzMaterialState* material);
  qzMaterialState* getDefaultMaterial() const { return mDefaultMaterial.get(); }
  void setDefaultUtf8MaterialName(const std::string& name);
  std::string getDefaultUtf8MaterialName() const;
  void setDefaultUtf8GeometryName(const std::string& name) { mDefaultGeometryName = name; }
  const std::string& getDefaultUtf8GeometryName() const { return mDefaultGeometryName; }
  void setDefaultUtf8ImageName(const std::string& name) { mDefaultImageName = name; }
  const std::string& getDefaultUtf8ImageName() const { return mDefaultImageName; }
  void maximizeCompatibility(bool maximize) { mCompatibilityMaximized = maximize; }
  bool isCompatibilityMaximized() const { return mCompatibilityMaximized; }

  void setUseOutOfCore(bool use) { mUseOutOfCore = use; }
  bool usesOutOfCore() const { return mUseOutOfCore; }
  /// Pages each attribute list and the current group's face list keep in
  /// memory when paging; the groups left behind share one group's budget.
  /// 0 counts as 1.
  void setNbMaxPagesInMemory(std::uint64_t attributePages, std::uint64_t groupPages);
  void getNbMaxPagesInMemory(std::uint64_t& attributePages, std::uint64_t& groupPages) const;
  /// The folder under which each load makes its own private page folder.
  void setUtf8TempFolder(const std::string& folder) { mUtf8TempFolder = folder; }
  const std::string& getUtf8TempFolder() const { return mUtf8TempFolder; }

  /// path when it is absolute (Windows drive and share forms included),
  /// else folder + "/" + path; backslashes become "/".
  static std::string GetCanonicalName(const std::string& path, const std::string& folder);
  /// name, or name + "_" + the first free number, added to used; an empty
  /// name stands for "material".
  static std::string GetUniqueName(const std::string& name, std::set<std::string>& used);

private:
  friend class qzObjLoad;
  friend class qzObjSave;

  std::string mUtf8TempFolder;
  std::string mDefaultGeometryName = "Unnamed";
  std::string mDefaultImageName = "img";
  std::map<std::int32_t, std::int32_t> mTexTypePriority;
  qzPointer<qzMaterialState> mDefaultMaterial;
  std::uint64_t mAttributeMaxPages = 100;
  std::uint64_t mGroupMaxPages = 50;
  std::uint32_t mFileBufferSize = 1048576;
  bool mAddNodeInBetween = false;
  bool mUseOutOfCore = true;
  bool mCompatibilityMaximized = false;
};

} // namespace qz
