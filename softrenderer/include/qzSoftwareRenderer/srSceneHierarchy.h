#pragma once

#include <qzSoftwareRenderer/qzSoftwareRendererExport.h>

#include <qzSceneGraph/qzGenericTransformation.h>

#include <cstdint>
#include <vector>

class qzGenericBVH;

namespace qz {
class qzIndexBuffer;
class qzVertexBuffer;
} // namespace qz

namespace sr {

/// The flat scene the triangle rasteriser draws: source models (one mesh
/// with its own triangle hierarchy each), instances placing them, a table of
/// packed materials and one hierarchy over the instances, and optionally
/// the source models' positions in remap order. It owns the four vectors
/// but nothing they point to: its updater (the standard one or the
/// plug-in's) keeps every pointed-to array valid until its next update. The
/// updater writes it on the rendering thread before the tiled stages; the
/// workers only read it.
class QZSOFTWARERENDERER_EXPORT srSceneHierarchy {
public:
  /// One mesh. The records are shared byte for byte with the plug-in's
  /// updater.
  struct tSrcModelData {
    const qz::qzVertexBuffer* vertexBuffer;
    const qz::qzIndexBuffer* indexBuffer;
    /// Over the triangles; its primitive positions index the corners.
    const qzGenericBVH* triangleBVH;
    /// Three remapped vertex numbers per triangle in the hierarchy's
    /// primitive order, then the number of remapped vertices. The numbers
    /// of one leaf are contiguous and run on from leaf to leaf.
    const std::uint32_t* corners;
    /// Vertex-buffer index of each remapped vertex number.
    const std::uint32_t* vertexRemap;
    /// Per triangle (primitive order): material index, or null.
    const std::uint32_t* triangleMaterials;
    /// Per triangle (primitive order): identifier, or null.
    const std::uint32_t* triangleIdentifiers;
  };

  struct tInstanceData {
    /// Drawn without vertex normals, each triangle's face normal instead.
    static constexpr std::uint32_t flatNormals = 0x80000000u;
    /// The instance's triangles are drawn.
    static constexpr std::uint32_t drawn = 0x40000000u;
    static constexpr std::uint32_t materialMask = 0x3FFFFFFFu;

    std::uint32_t srcModel;
    /// Written to the identifier channel unless the source model has
    /// triangle identifiers; 0 is no object.
    std::uint32_t identifier;
    std::uint32_t excludedCutPlaneFlags;
    /// flatNormals, drawn and the material index; an index not below the
    /// number of materials selects the source model's triangle materials.
    std::uint32_t flags;
    const qz::qzGenericTransformation<float>* worldTransformation;
  };

  /// A source model's remapped vertex positions in remap order: x, y and z
  /// of each remapped number in turn, the vertex buffer's position at the
  /// number's remap entry (NaN for an entry past the buffer). A leaf's
  /// vertices are then one sequential read instead of one scattered read a
  /// vertex. It serves the model whose remap and vertex buffer it names
  /// only.
  struct tSrcModelPositions {
    const std::uint32_t* vertexRemap;
    const qz::qzVertexBuffer* vertexBuffer;
    const float* positions;
  };

  /// Word 0 goes to the surface colour channel (blue, green, red, specular
  /// strength from bit 0); bits 24-31 of word 1 (shininess / 4) are OR-ed
  /// into the normal channel.
  struct tMaterialData {
    std::uint32_t words[2];
  };

  srSceneHierarchy();
  virtual ~srSceneHierarchy();

  const qzGenericBVH* getSceneBVH() const { return sceneBVH; }
  void setSceneBVH(const qzGenericBVH* bvh) { sceneBVH = bvh; }

  std::vector<tSrcModelData>& editSrcModels() { return srcModels; }
  std::vector<tInstanceData>& editInstances() { return instances; }
  std::vector<tMaterialData>& editMaterials() { return materials; }
  /// Optional, one entry per source model: models past its end read their
  /// positions through the remap, as do the models of vertex normals
  /// (theirs come through it anyway).
  std::vector<tSrcModelPositions>& editSrcModelPositions() { return srcModelPositions; }
  std::uint32_t getNoSrcModels() const { return std::uint32_t(srcModels.size()); }
  std::uint32_t getNoInstances() const { return std::uint32_t(instances.size()); }
  std::uint32_t getNoMaterials() const { return std::uint32_t(materials.size()); }
  const tSrcModelData& getSrcModel(std::uint32_t i) const { return srcModels[i]; }
  const tInstanceData& getInstance(std::uint32_t i) const { return instances[i]; }
  const tMaterialData& getMaterial(std::uint32_t i) const { return materials[i]; }
  /// The positions of source model i when its entry names its remap and
  /// vertex buffer, null otherwise.
  const float* getSrcModelPositions(std::uint32_t i) const {
    if (i >= srcModelPositions.size() || i >= srcModels.size()) return nullptr;
    const tSrcModelPositions& entry = srcModelPositions[i];
    const tSrcModelData& model = srcModels[i];
    return entry.vertexRemap == model.vertexRemap && entry.vertexBuffer == model.vertexBuffer ? entry.positions
                                                                                                : nullptr;
  }

private:
  const qzGenericBVH* sceneBVH = nullptr;
  std::vector<tSrcModelData> srcModels;
  std::vector<tInstanceData> instances;
  std::vector<tMaterialData> materials;
  std::vector<tSrcModelPositions> srcModelPositions;
};

static_assert(sizeof(srSceneHierarchy::tInstanceData) == 24);
static_assert(sizeof(srSceneHierarchy::tSrcModelData) == 56);
static_assert(sizeof(srSceneHierarchy::tMaterialData) == 8);

} // namespace sr
