#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>
#include <qzSceneGraph/qzTexture.h>

#include <qzSceneGraph/qzPointer.h>

#include <Wm4/Box3.h>
#include <Wm4/Frustum3.h>
#include <Wm4/Sphere3.h>
#include <Wm4/Vector3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz {

class qzBaseGeometry;
class qzBoundingVolume;
class qzCamera;
class qzGeometry;
class qzImage;
class qzLight;
class qzLODNode;
class qzNode;
class qzRenderableSpatial;
class qzSpatial;
class qzTriangles;
class qzTriMesh;
class qzVertexBuffer;

/// Static helpers over scene objects: tangent frames and vertex normals,
/// vertex copies and baking, and the walks that collect objects of one kind
/// from a hierarchy with the questions asked of one object.
///
/// No state of their own: any thread, on a scene that no other thread
/// changes. Data that are only read are made resident for the read
/// (qzDataLoader); data written in place must be in memory already (nothing
/// is written otherwise); buffers the background loader controls are never
/// loaded or freed here. Objects returned or collected are not owned by the caller
/// unless a function says it creates them.
class QZSCENEGRAPH_EXPORT qzMeshUtils {
public:
  // ---------------------------------------------------------------- frames

  /// Tangents (and bitangents when the layout has them) from the texture
  /// coordinates of `unit`, the first triangle giving a vertex a non-zero
  /// tangent deciding it. Status 0 and true, or false with status 1 (no
  /// tangent channel), 2 (positions or normals not of 3 channels), 3 (the
  /// unit not of 2 channels) or 4 (tangents not of 3 channels), a DEBUG line
  /// and no vertex changed.
  static bool CreateTangentSpaceUsingTCoord(qzTriangles& mesh, int unit, int& status);
  /// Adds to the normals each triangle's unit normal times its angle at the
  /// corner, then normalises them all (zero stays zero). Normals already in
  /// the buffer count too: call it on zero normals.
  static void RecomputeNormals(qzTriMesh& mesh);

  // ---------------------------------------------------------------- vertices

  /// The groups both layouts have, the smaller channel count of each. False
  /// for a null buffer or an index outside its buffer.
  static bool CopyVertexData(const qzVertexBuffer* source, qzVertexBuffer* target, int sourceIndex, int targetIndex);
  /// A new buffer (the caller owns it) of the mesh's vertices in world
  /// space: positions transformed, normals, tangents and bitangents by the
  /// inverse transpose of the linear part and normalised. An exact copy
  /// under the identity.
  static qzVertexBuffer* CreateBakedVBuffer(qzTriMesh& mesh);
  /// Centred on the mean of the positions, reaching the farthest one; the
  /// empty sphere (radius 0 at the origin) for no vertex.
  static Wm4::Sphere3<float> ComputeSphereAverageFromData(const qzVertexBuffer& buffer);
  /// Removes triangle `face` of the 32-bit index buffer, keeping the order
  /// of the others; nothing for a face outside 0 .. count / 3 - 1.
  static void RemoveFace(qzGeometry* geometry, int face);
  /// A default material of diffuse (0.8, 0.8, 0.8) for every mesh that has
  /// none, marked as edited.
  static void SetDefaultMaterialState(std::vector<qzTriMesh*>* meshes);
  /// Replaces the mesh's vertex buffer by positions, normals and a colour:
  /// green for vertices well in front of the reference's triangle planes
  /// (beyond a fifth of the largest distance), red for the others.
  static void ComputeError(qzTriMesh& mesh, const qzTriMesh& reference);

  // ---------------------------------------------------------------- merging and cutting

  /// A new geometry (the caller owns it) of every geometry under root
  /// (always-culled ones included, ignored subtrees not), positions as they
  /// are stored, vertices closer than tolerance x the diagonal of their box
  /// welded to their mean; normals recomputed, no other attribute kept. A
  /// triangle naming a vertex outside its geometry is left out. Tolerance 0
  /// (or no positions, or one point) welds nothing.
  static qzGeometry* MergeNodeGeometries(qzPointer<qzSpatial> root, float tolerance);
  /// How TriangulatePolygon cut a polygon.
  enum class tPolygonCut {
    None,        ///< fewer than 3 vertices: nothing written
    Simple,      ///< turning number 1: ear-clipped
    Crossing,    ///< any other turning number: cut at its crossings, then clipped
    FanTooLarge, ///< more than kPolygonClipLimit vertices: kept as the fan
    FanNotFinite ///< a position not finite, or too large to fit a plane: kept as the fan
  };
  /// Polygons of more vertices are not clipped (clipping costs the vertices
  /// times the reflex ones).
  static constexpr std::uint32_t kPolygonClipLimit = 4096;
  /// Self-crossing polygons of more vertices are clipped without first
  /// being cut at their crossings (each cut searches all pairs of edges).
  static constexpr std::uint32_t kPolygonSplitLimit = 256;
  /// Writes (count - 2) x 3 entries of polygon to triangles, cutting the
  /// polygon in its best-fitting plane by ear clipping (a self-crossing one
  /// first at its crossings), or as the fan from its first entry (0 1 2,
  /// 0 2 3, ...) when the result says so. Nothing for fewer than 3 vertices.
  /// An entry that is not a vertex of the buffer is read at the origin.
  static tPolygonCut TriangulatePolygon(const qzVertexBuffer* vertices, const std::int32_t* polygon,
                                        std::int32_t* triangles, std::uint32_t count);

  // ---------------------------------------------------------------- lights

  /// The camera at the light's point of view for its shadow map: an
  /// orthographic box of the falloff for a directional light, the falloff as
  /// field of view for a spot light, 90 degrees for a point light; then
  /// updateMatrices. Nothing for a null argument.
  static void setToLightCamera(const qzLight* light, qzCamera* camera, const qzCamera* viewCamera, float aspect,
                               float farScale);
  /// False only when the light surely lights nothing inside the view
  /// frustum (point and spot lights within their range); false for null.
  static bool intersectionLightCamera(const qzLight* light, const Wm4::Frustum3<float>& viewFrustum,
                                      const qzCamera* viewCamera, float rangeScale, bool clampToVisibleDepth);
  /// The box of a point or spot light's lit volume when its far attenuation
  /// is on; false, the box untouched, otherwise.
  static bool computeqzLightOBB(const qzLight* light, Wm4::Box3<float>& box);
  /// The frame and the six frustum values; nothing when either is null.
  static void CopyCamera(qzCamera* target, const qzCamera* source);

  // ---------------------------------------------------------------- walks

  /// Every object of the kind under root, in pre-order, root included; the
  /// output is cleared first. Ignored objects (root included) and their
  /// subtrees are left out unless includeIgnored; always-culled ones are in.
  static void GetMeshes(std::vector<qzGeometry*>& out, qzSpatial* root, bool includeIgnored);
  static void GetMeshes(std::vector<qzRenderableSpatial*>& out, qzSpatial* root, bool includeIgnored);
  static void GetMeshes(std::vector<qzSpatial*>& out, qzSpatial* root, bool includeIgnored);
  static void GetMeshes(std::vector<qzTriMesh*>& out, qzSpatial* root, bool includeIgnored);
  /// Appends the spatials whose name is exactly `name`.
  static void GetObjectsByName(const std::string& name, qzNode* root, std::vector<qzSpatial*>& out,
                               bool includeIgnored);
  /// Appends the images of every geometry that is not ignored. The flag has
  /// no effect.
  static void GetImages(qzSpatial* root, std::vector<qzImage*>& out, bool flag);
  /// Append the geometries reached through objects whose dirtiness flags
  /// have some (With) or none (Without) of the mask's bits, root included;
  /// an object that fails is left out with its subtree. The flag has no
  /// effect.
  static void GetqzGeometriesWithFlag(qzSpatial* root, std::vector<qzGeometry*>& out, std::uint32_t mask, bool flag);
  static void GetqzGeometriesWithoutFlag(qzSpatial* root, std::vector<qzGeometry*>& out, std::uint32_t mask,
                                         bool flag);

  // ---------------------------------------------------------------- textures

  /// Appends the images of the textures of that base type (every type for
  /// BUMP, 16, as the callers ask): a plain texture's image, or the images
  /// of a mix or falloff texture's two maps. Other compound kinds print
  /// "not supported yet" on the standard error stream.
  static void GetImages(qzBaseGeometry* geometry, std::vector<qzImage*>& out, qzTexture::TexType type);
  static void GetImages(const std::vector<qzBaseGeometry*>& geometries, std::vector<qzImage*>& out);
  /// Appends every slot, empty ones as null; the type does not filter.
  static void GetTextures(const qzBaseGeometry* geometry, std::vector<qzTexture*>& out, qzTexture::TexType type);
  /// Sets transparent for a material alpha below 0.01 and opacityMap for an
  /// opacity texture; never clears them.
  static void hasOpacity(const qzGeometry* geometry, bool& transparent, bool& opacityMap);
  static bool hasTextureType(const qzGeometry* geometry, qzTexture::TexType type);

  // ---------------------------------------------------------------- queries

  /// The child index under the nearest level-of-detail ancestor through
  /// which the spatial hangs; 0 without one.
  static int GetLODLevel(const qzSpatial* spatial);
  static qzLODNode* GetLODParent(qzSpatial* spatial);
  /// The spatial or its nearest ancestor that has a keyframe controller or
  /// a name of the list; null when none.
  static qzSpatial* getFirstAnimatedAncestor(qzSpatial* spatial, const std::vector<std::string>& names);
  static bool hasGeometricAnimation(const qzSpatial* spatial, const std::vector<std::string>& names);
  static void computeAABB(Wm4::Vector3<float>& centre, Wm4::Vector3<float>& extent, const qzBoundingVolume& bound);
  /// Detaches the spatial from its parent, and a level-of-detail parent
  /// left without children from its own parent.
  static void removeChildFromLODNode(qzSpatial* spatial);
};

} // namespace qz
