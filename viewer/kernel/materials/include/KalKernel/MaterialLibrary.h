#pragma once

#include <KalKernel/KalKernelExport.h>

#include <qzSceneGraph/qzCatalog.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzTextureState.h>

#include <Wm4/ColorRGB.h>

#include <QString>

#include <map>
#include <vector>

namespace qz {
class qzGeometry;
class qzImage;
class qzSpatial;
class qzTriMesh;
} // namespace qz

namespace kal {

class kalMaterialManagerInterface;
class qzDMRenderer;
struct MaterialLibraryAccess;

/// The predefined materials offered to the user: the material and texture
/// states of a sample scene's geometries, one per geometry name (the first
/// met wins), with display names that a "key;value" text file may replace.
/// Also a sphere on which the materials are shown, uploaded with the
/// textures to the OpenGL engine. Colour and tiling changes act on the
/// library's states in place; the material manager, which holds the one
/// library, exposes them. GUI thread only.
class KALKERNEL_EXPORT MaterialLibrary {
public:
  struct LibraryEntry {
    QString name;
    qz::qzPointer<qz::qzMaterialState> materialState;
    qz::qzPointer<qz::qzTextureState> textureState; ///< may be null
    unsigned thumbnail = 0;
    /// The specular colour when the entry was made: colour changes keep
    /// its mean.
    Wm4::ColorRGB originalColor;
  };

  MaterialLibrary();
  virtual ~MaterialLibrary();
  MaterialLibrary(const MaterialLibrary&) = delete;
  MaterialLibrary& operator=(const MaterialLibrary&) = delete;

  /// Empties the library, then loads the scene file's materials and renames
  /// them from the description file. False when the scene cannot be loaded
  /// (the previous scene and sphere stay), and when the description file
  /// cannot be read although the materials are loaded. `unused` is ignored.
  bool initializeMaterialLibrary(const QString& sceneFile, const QString& descriptionFile,
                                 const QString& unused);
  /// Uploads the sphere and every library texture at once, when the
  /// renderer's engine is the OpenGL engine; nothing otherwise.
  void initializeMaterialLibraryOnEngine(qzDMRenderer* renderer);
  /// Drops the sphere and the entries, and the images that only the
  /// library's catalogue still holds. The scene node stays.
  void finalizeMaterialLibrary();

  int getLibraryCount() const { return int(mEntries.size()); }
  /// An empty name for an index outside the entries.
  const QString& getMaterialName(int index) const;
  /// 0 for an index outside the entries.
  unsigned getThumbnail(int index) const;
  /// False, outputs untouched, for an index outside the entries.
  bool _getShadingState(int index, qz::qzMaterialState*& material,
                        qz::qzTextureState*& texture) const;
  /// The loaded scene, emptied of its children; null before a load.
  qz::qzSpatial* getMaterialScene() const { return mScene.get(); }
  /// The tiling of the entry's first plain texture; 0 without one.
  int getTilingValue(int index) const;

protected:
  friend class kalMaterialManagerInterface;
  friend struct MaterialLibraryAccess;

  /// The diffuse colour becomes `color`; the specular colour becomes
  /// `color` scaled so that its mean is the original colour's, clamped to
  /// [0, 1] (black for a colour whose mean is 0).
  bool changeMaterialColor(int index, const Wm4::ColorRGB& color);
  /// Sets the tiling of every plain texture of the entry; true when one
  /// changed.
  bool changeMaterialTiling(int index, int tiling);

  bool loadMaterials(const QString& sceneFile, const QString& unused,
                     std::map<QString, unsigned>& names);
  bool loadMaterialDescriptions(const QString& descriptionFile, std::map<QString, unsigned>& names);
  void buildMapIndexByName(std::map<QString, unsigned>& names) const;
  /// Appends an entry for the first geometry of each name that has a
  /// material state, walking depth first, each spatial before its children.
  void collectMaterialsForLibrary(qz::qzSpatial* spatial, std::map<QString, unsigned>& names);
  /// The first tri-mesh of that name, depth first; null when none.
  static qz::qzTriMesh* findThumbnail(const QString& name, qz::qzSpatial* spatial);

private:
  void buildSphere();

  std::vector<LibraryEntry> mEntries;
  qz::qzCatalog<qz::qzImage> mImages;
  qz::qzPointer<qz::qzGeometry> mSphere;
  qz::qzPointer<qz::qzSpatial> mScene;
};

} // namespace kal
