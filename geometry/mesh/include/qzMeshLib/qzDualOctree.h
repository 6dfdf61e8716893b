#pragma once

// The adaptive dual octree: a cube around a region of interest in which a
// scalar potential field is sampled on a small grid per cell; a cell is
// split while the local linear models of its samples disagree, and every
// leaf holds one error-minimising vertex. Positions inside are normalised to
// the root cube [-1, 1]^3 (world = offset + half extent * position) and
// potentials divided by the half extent.
// The octree owns its node tree and its vertex table; it borrows the field
// for the duration of a call and the progress notifier for its lifetime.
// One thread at a time; the field is called synchronously on that thread.

#include <qzMeshLib/qzDualOctreeNode.h>
#include <qzMeshLib/qzMeshLibExport.h>

#include <qzCommonAddOns/qzBBox.h>
#include <qzSystem/qzProgressMonitorable.h>

#include <Wm4/Vector3.h>

#include <cstdint>

/// The table of the face, edge and grid vertices of an octree (internal).
class tVertexTable;

namespace qz {
class qzTriMesh;
}

class QZMESHLIB_EXPORT qzDualOctree : public qz::qzProgressMonitorable {
public:
  /// The scalar field the octree samples, given world coordinates.
  /// Destroyed through its concrete type only.
  class QZMESHLIB_EXPORT qzPotentialFieldInterface {
  public:
    /// A batch of 3D vectors as three 16-byte-aligned float arrays with room
    /// for the count padded to a multiple of four. Owns its arrays; copies
    /// are deep.
    class QZMESHLIB_EXPORT tSOAMultipleVector3f {
    public:
      /// Contents undefined.
      explicit tSOAMultipleVector3f(std::uint64_t count);
      tSOAMultipleVector3f(const tSOAMultipleVector3f& other);
      tSOAMultipleVector3f& operator=(const tSOAMultipleVector3f& other);
      ~tSOAMultipleVector3f();

      Wm4::Vector3<float> get(std::uint32_t i) const {
        return Wm4::Vector3<float>(mX[i], mY[i], mZ[i]);
      }
      void set(std::uint32_t i, const Wm4::Vector3<float>& value) {
        mX[i] = value[0];
        mY[i] = value[1];
        mZ[i] = value[2];
      }
      std::uint64_t getNoSamples() const { return mNoSamples; }
      /// The three arrays, each with room for the padded count.
      float* x() { return mX; }
      float* y() { return mY; }
      float* z() { return mZ; }
      const float* x() const { return mX; }
      const float* y() const { return mY; }
      const float* z() const { return mZ; }

    private:
      float* mX = nullptr;
      float* mY = nullptr;
      float* mZ = nullptr;
      std::uint64_t mNoSamples = 0;
    };

    explicit qzPotentialFieldInterface(float targetPotentialValue = 0.0f)
        : mTargetPotentialValue(targetPotentialValue) {}
    qzPotentialFieldInterface(const qzPotentialFieldInterface&) = default;
    qzPotentialFieldInterface& operator=(const qzPotentialFieldInterface&) = default;

    /// The iso value of the surface to extract.
    float getTargetPotentialValue() const { return mTargetPotentialValue; }

    /// The potential at p; writes the gradient at p.
    virtual float samplePotentialAndGradient(const Wm4::Vector3<float>& p,
                                             Wm4::Vector3<float>& gradient) const = 0;
    /// Potential and gradient of points 0 to count - 1; box is the world box
    /// of the cell the points belong to. Both outputs hold count entries.
    virtual void multisamplePotentialAndGradient(const tSOAMultipleVector3f& points,
                                                 std::uint32_t count, const qzBBox& box,
                                                 float* potentials,
                                                 tSOAMultipleVector3f& gradients) const = 0;
    /// False when the surface surely misses the world box; the octree then
    /// does not sample the cell.
    virtual bool isosurfaceInsideBBox(const qzBBox& box) const = 0;
    /// Samples along the segment from a to b; the octree never calls it.
    virtual void multiSamplePotentialAndGradientAlongLine(
        const Wm4::Vector3<float>& a, const Wm4::Vector3<float>& b, std::uint32_t count,
        float* parameters, float* potentials, tSOAMultipleVector3f& gradients) const = 0;

  protected:
    ~qzPotentialFieldInterface() = default;

    float mTargetPotentialValue;
  };

  /// Settings: precision 0.0001, 5 samples per cell edge, offset (0, 0, 0),
  /// half extent 1, no tree, no table, no notifier.
  explicit qzDualOctree(std::uint32_t maxLevel = 10);
  /// Takes the settings, the frame and the notifier; the copy has no tree
  /// and no table until its own init.
  qzDualOctree(const qzDualOctree& other);
  qzDualOctree& operator=(const qzDualOctree& other);
  ~qzDualOctree() override;

  /// Used by the next init, which keeps it within 14 (the deepest level
  /// whose edge and face centres the 16-bit vertex codes can name).
  void setMaxLevel(std::uint32_t maxLevel) { mMaxLevel = maxLevel; }
  /// A cell whose fitting error (largest squared residual of a normalised
  /// potential) is below the precision stays a leaf. Used by the next init.
  void setPrecision(float precision) { mPrecision = precision; }
  /// Samples along each cell edge; the next init takes values below 2 as 2.
  void setNoSamplesPerVoxelEdge(std::uint32_t n) { mNoSamplesPerVoxelEdge = n; }

  float getHalfExtent() const { return mHalfExtent; }
  const Wm4::Vector3<float>& getOffset() const { return mOffset; }
  std::uint32_t getNoSamplesPerVoxelEdge() const { return mNoSamplesPerVoxelEdge; }
  /// Valid after init.
  qzDualOctreeNode& getRootNode() { return *mRootNode; }
  const qzDualOctreeNode& getRootNode() const { return *mRootNode; }
  /// Replaces the tree and the vertex table by those sampled from field over
  /// the cube centred on box whose edge is box's largest extent. From level
  /// batchLevel on, a cell's samples are taken in one batched call. Resets
  /// the progress notifier and raises its value to 1.
  void init(const qzPotentialFieldInterface& field, const qzBBox& box, std::uint32_t batchLevel);
  /// A new triangle mesh (a qz::qzGeometry, the caller's) of the field's
  /// zero level over the tree of the last init, in world units, with
  /// normals when asked; empty before any init. Prints the element counts
  /// and the phase times on std::cout and reports progress to the
  /// notifier. The samples the run takes stay in the vertex table.
  qz::qzTriMesh* mesh(const qzPotentialFieldInterface& field, bool normals) const;

private:
  /// The library's own reader of the vertex table.
  friend struct tDualOctreeAccess;

  qzDualOctreeNode* mRootNode = nullptr;
  std::uint32_t mMaxLevel;
  float mPrecision = 0.0001f;
  tVertexTable* mVertexTable = nullptr;
  Wm4::Vector3<float> mOffset{0.0f, 0.0f, 0.0f};
  float mHalfExtent = 1.0f;
  std::uint32_t mNoSamplesPerVoxelEdge = 5;
};
