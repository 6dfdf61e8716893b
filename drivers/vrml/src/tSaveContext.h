#pragma once

#include <qzVrmlDriver/qzVrmlMeshDriver.h>

#include "qzVrmlNameRecords.h"

#include <qzSceneGraph/qzMaterialObject.h>
#include <qzSceneGraph/qzPointer.h>

#include <Wm4/Vector3.h>

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qz {

class qzImage;
class qzIndexBuffer;
class qzMaterialState;
class qzNode;
class qzProgressNotifierInterface;
class qzSpatial;
class qzTextureState;
class qzTriMesh;
class qzVertexBuffer;

/// The VRML writer: its options, which the driver's setters change and which
/// stay from one save to the next, and the state of one save (the output,
/// the names of what was written), which a reset drops.
///
/// The file holds a material library and a mesh library, each inside a
/// Switch that nothing selects, then the node structure, whose shapes only
/// USE what the libraries define: every (material state, texture state) pair
/// is written once as an Appearance and every (vertex buffer, index buffer)
/// pair once as an IndexedFaceSet. Text is gathered in memory and handed to
/// fwrite or gzwrite in large pieces. Owned by one driver; one save at a
/// time, on the caller's thread.
struct tSaveContext {
  struct tNamedEntry {
    std::string mName;
    bool mUnique = false;
  };
  struct tGeometryEntry {
    bool mWritten = false;
    std::string mName;
    bool mUnique = false;
  };
  using tBufferPair = std::pair<const qzVertexBuffer*, const qzIndexBuffer*>;

  tSaveContext() = default;
  ~tSaveContext() { reset(); }
  tSaveContext(const tSaveContext&) = delete;
  tSaveContext& operator=(const tSaveContext&) = delete;

  /// Writes root to the UTF-8 path, gzip-compressed when compress is set or
  /// the extension is "wrz", meshes without a material showing the fall-back
  /// material. created tells whether the path is a regular file that the
  /// save opened (and so created or truncated): one a failed save removes.
  /// True only when every byte reached the file and it closed.
  bool save(qzSpatial& root, const std::string& path, bool compress,
            qzProgressNotifierInterface* notifier, bool& created);
  /// Empties the maps and the image names and closes the output without
  /// looking at the result (the path of a failed save).
  void reset();

  static constexpr const char* kDefaultMaterialNamePrefix = "VrmlMaterial";
  static constexpr const char* kDefaultSpatialNamePrefix = "VrmlNode";

  /// text made a valid identifier; fallback when nothing of it is left.
  static std::string validPrefix(const std::string& text, const char* fallback);

  // The options, kept between saves. The prefixes are valid identifiers:
  // the names of unnamed materials and of unnamed nodes and geometries.
  std::string mMaterialNamePrefix = kDefaultMaterialNamePrefix;
  std::string mSpatialNamePrefix = kDefaultSpatialNamePrefix;
  /// Significant digits of every number written: 99 gives a float's exact
  /// decimal value (0.8f is 0.800000011920928955078125).
  int mFloatPrecision = 99;
  bool mRemoveMeshTransformIfPossible = false;
  bool mWriteTextures = true;
  /// Set by the driver for the length of one save.
  qzPointer<qzMaterialState> mFallbackMaterial;

private:
  bool open(const std::string& path, bool compress, bool& removable);
  bool closeOutput();
  /// Gathers text; writes it out in large pieces.
  void text(const char* bytes, std::size_t size) { mPending.append(bytes, size); }
  void text(const std::string& bytes) { mPending += bytes; }
  void number(float value);
  void integer(long long value);
  void tabs(int count);
  /// Writes what was gathered when it is large (always with force).
  bool flush(bool force);
  void advance(double steps);
  bool cancelled() const;

  void collectMeshes(qzSpatial& root);
  bool prepareNames(qzSpatial& root);
  std::string validName(const std::string& name, const std::string& prefix) const;
  bool writeMaterialLibrary();
  bool writeMaterialEntry(const qzMaterialState& material, qzTextureState* textures,
                          const std::string& name, bool defineSampleGeometry);
  bool writeTexture(qzImage& image);
  bool writeMeshEntry(qzTriMesh& mesh);
  bool writeNodeStructure(qzSpatial& root);
  /// The head of spatial's wrapper and its content; true in hasChildren
  /// when it is a node whose children come next.
  bool openSpatial(qzSpatial& spatial, int level, bool& hasChildren);
  void closeSpatial(const qzSpatial& spatial, int level);
  bool hasWrapper(const qzSpatial& spatial) const;
  qzMaterialObject materialKey(qzTriMesh& mesh) const;
  static tBufferPair bufferKey(const qzTriMesh& mesh);

  std::FILE* mOutputFile = nullptr;
  gzFile mCompressedOutput = nullptr;
  std::map<const qzImage*, std::string> mImageNames;
  std::map<qzMaterialObject, tNamedEntry> mMaterialEntries;
  std::map<tBufferPair, tGeometryEntry> mGeometryEntries;
  std::map<const qzNode*, tNamedEntry> mNodeEntries;

  // One save's working state.
  std::string mPending;
  bool mWriteFailed = false;
  /// NaN and infinite numbers met, each written as 0.
  std::uint64_t mNonFiniteNumbers = 0;
  qzProgressNotifierInterface* mNotifier = nullptr;
  std::vector<qzTriMesh*> mMeshes;
  std::map<std::string, tItemSuffix> mNames;
  std::vector<char> mNameBuffer;
  std::string mSampleGeometryName;
  std::string mDefaultMaterialName;
  std::string mFolderPrefix;
  int mTextureCounter = 0;
  Wm4::Vector3<float> mCentre;
};

} // namespace qz
