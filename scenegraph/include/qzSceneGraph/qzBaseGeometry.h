#pragma once

#include <qzSceneGraph/qzBoundingVolume.h>
#include <qzSceneGraph/qzControllerList.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzRenderableSpatial.h>
#include <qzSceneGraph/qzSpatial.h>

#include <Wm4/Matrix4.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz {

class qzGlobalState;
class qzIndexBuffer;
class qzLegacyBoundingVolume;
class qzMaterialState;
class qzTextureState;
class qzVertexBuffer;

/// A geometry's scratch record in a stream older than 6.6: besides the
/// spatial's, the legacy volume made from (or read for) the model bound.
class QZSCENEGRAPH_EXPORT qzRttiCustomBaseGeometryInformation : public qzRttiCustomSpatialInformation {
public:
  qzRttiCustomBaseGeometryInformation() = default;
  qzRttiCustomBaseGeometryInformation(const qzRttiCustomBaseGeometryInformation&) = default;
  qzRttiCustomBaseGeometryInformation& operator=(const qzRttiCustomBaseGeometryInformation&) = default;
  ~qzRttiCustomBaseGeometryInformation() override;

  qzPointer<qzLegacyBoundingVolume> mLegacyModelBound;
};

/// The common base of every drawable leaf: a vertex buffer and an index
/// buffer, the model bound computed from the vertices, the homogeneous world
/// matrix renderers read, a material state and a texture state, two shadow
/// switches, a name and a controller list.
///
/// Ownership: the geometry holds one reference on each buffer, state and
/// controller; buffers and states are shared with whoever else holds them.
/// Used by the thread that owns the scene.
///
/// Record after the spatial's part (the renderable spatial's from 5.25, the
/// same bytes): before 6.6 the key of a legacy volume of the model bound;
/// from 6.6 the model bound, the material and texture state keys and the
/// cast and receive shadow switches; then the vertex and index buffer keys.
class QZSCENEGRAPH_EXPORT qzBaseGeometry : public qzRenderableSpatial {
public:
  /// Every geometry class of this library is a triangle-mesh kind (4).
  enum GeometryType : std::uint8_t {
    GT_POLYPOINT = 0,
    GT_POLYLINE_SEGMENTS = 1,
    GT_POLYLINE_OPEN = 2,
    GT_POLYLINE_CLOSED = 3,
    GT_TRIMESH = 4
  };

  static const qzRtti TYPE;

  ~qzBaseGeometry() override;
  const qzRtti& GetType() const override;

  void Load(qzBaseStream& stream, qzLink* link) override;
  void Link(qzBaseStream& stream, qzLink* link) override;
  bool PostLink() override;
  bool Register(qzBaseStream& stream) const override;
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  /// Geometry type, homogeneous matrix and shadow switches on top of the
  /// renderable spatial; buffers, states and bounds are not compared.
  bool Equals(const qzRttiInterface* other) const override;
  /// Shares the buffers and the material state; the texture state, the name
  /// and the controllers are not carried over. A null target gets a new
  /// base geometry.
  bool Clone(qzRttiInterface*& target) const override;

  /// This object, then the vertex buffer, then the index buffer.
  qzObject* GetObjectByName(const std::string& name) override;
  void GetAllObjectsByName(const std::string& name, std::vector<qzObject*>& objects) override;
  qzObject* GetObjectByID(std::uint64_t id) override;

  int GetControllerQuantity() const override;
  qzController* GetController(int index) const override;
  void SetControllerQuantity(int quantity) override;
  bool SetController(int index, qzController* controller) override;
  bool AttachController(qzController* controller) override;
  bool DetachController(qzController* controller) override;
  void DetachAllControllers() override;
  void SetName(const std::string& name) override { mName = name; }
  const std::string& GetName() const override { return mName; }

  /// Inserts this geometry into the culler's visible set.
  void GetVisibleSet(qzCuller& culler, bool noCull, bool flag) override;
  /// The spatial's update, then the homogeneous matrix of the result.
  void UpdateWorldData() override;
  void UpdateWorldData_Flags() override;
  /// The model bound moved by the world transformation.
  void UpdateWorldBound() override;
  /// A material state (type 2) or a texture state (type 7) replaces the
  /// held one (no dirty marking); other kinds and null are ignored.
  void setGlobalState(qzGlobalState* state) override;
  /// Index 0 the first present of material and texture state, 1 the
  /// texture state when both are present.
  qzGlobalState* getGlobalState(int index) const override;
  int getGlobalStateQuantity() const override;
  /// Both buffers resident on the GPU (true) or in memory (false).
  void checkRenderable(bool gpu) override;
  /// The buffers, then every texture's resources (or the texture itself).
  void getResources(std::vector<qzDynamicLoadingResource*>& resources) const override;

  /// Recomputes the model bound; then either the invert frame (invert) or
  /// the normals (updateNormals) and the tangent space (mode >= -1).
  virtual void UpdateMS(bool updateNormals, bool invert, int tangentSpaceMode);
  virtual void UpdateModelNormals();
  /// -1: from the surface's curvature; 0 or more: from that texture unit.
  virtual void UpdateModelTangentSpace(int mode);
  virtual void UpdateModelInvert(int mode);
  virtual void qzBaseGeometryLoad(qzBaseStream& stream, qzLink* link);
  virtual void qzBaseGeometryLink(qzBaseStream& stream, qzLink* link);
  virtual void qzBaseGeometrySave(qzBaseStream& stream) const;
  virtual int qzBaseGeometryGetDiskUsed(const qzBaseStream& stream) const;
  virtual bool qzBaseGeometryRegister(qzBaseStream& stream) const;

  const qzPointer<qzVertexBuffer>& getVertexBuffer() const { return mVertexBuffer; }
  const qzPointer<qzIndexBuffer>& getIndexBuffer() const { return mIndexBuffer; }
  /// Replace the held buffer (counted); the model bound is not recomputed.
  void setVertexBuffer(qzVertexBuffer* buffer);
  void setIndexBuffer(qzIndexBuffer* buffer);

  const Wm4::Matrix4<float>& getHomogeneousWorldMatrix() const { return mHomogeneousWorld; }
  const qzBoundingVolume& getModelBound() const { return mModelBound; }
  qzBoundingVolume& editModelBound() { return mModelBound; }
  GeometryType getGeometryType() const { return mGeometryType; }
  bool GetCastShadow() const { return mCastShadow; }
  void SetCastShadow(bool cast) { mCastShadow = cast; }
  bool GetReceiveShadow() const { return mReceiveShadow; }
  void SetReceiveShadow(bool receive) { mReceiveShadow = receive; }

  /// The held states (null when none).
  const qzMaterialState* getMaterialState() const;
  const qzTextureState* getTextureState() const;
  /// With markDirty, the description is marked stale first (see markStates).
  qzMaterialState* editMaterialState(bool markDirty);
  qzTextureState* editTextureState(bool markDirty);
  /// Replaces the held state (counted; the same state changes nothing);
  /// with markDirty the description is marked stale even so.
  void setMaterialState(qzMaterialState* state, bool markDirty);
  void setTextureState(qzTextureState* state, bool markDirty);

  /// Abstract: returns null.
  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

protected:
  qzBaseGeometry();
  /// Takes a reference on each non-null buffer and computes the model bound
  /// from the vertex positions.
  qzBaseGeometry(qzVertexBuffer* vertices, qzIndexBuffer* indices);

  void UpdateModelBound();
  void setGeometryType(GeometryType type) { mGeometryType = type; }
  /// setDirtyDown(false), 0x1000 on this geometry and its ancestors, and the
  /// resources-up-to-date mark cleared: the description must be rebuilt.
  void markStates();
  /// The held states as stored: a material state and a texture state.
  qzGlobalState* materialStateObject() const { return mMaterialState.get(); }
  qzGlobalState* textureStateObject() const { return mTextureState.get(); }

private:
  qzRttiCustomBaseGeometryInformation* scratchRecord(qzBaseStream& stream) const;
  void copyHomogeneousFromWorld();

  qzPointer<qzVertexBuffer> mVertexBuffer;
  qzPointer<qzIndexBuffer> mIndexBuffer;
  Wm4::Matrix4<float> mHomogeneousWorld;
  qzBoundingVolume mModelBound;
  // Held through their common base, which is all that persistence and
  // routing need; the typed accessors cast.
  qzPointer<qzGlobalState> mTextureState;
  qzPointer<qzGlobalState> mMaterialState;
  std::string mName;
  qzControllerList mControllers;
  GeometryType mGeometryType = GT_TRIMESH;
  bool mCastShadow = false;
  bool mReceiveShadow = false;
};

} // namespace qz
