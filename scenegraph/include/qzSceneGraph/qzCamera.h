#pragma once

#include <qzSceneGraph/qzObject.h>

#include <Wm4/Frustum3.h>
#include <Wm4/Matrix4.h>
#include <Wm4/Vector3.h>

#include <string>

namespace qz {

/// The persistent camera: a frame (location E and axes D, U, R with
/// R = D x U), a frustum of six distances, a projection kind, a name, and
/// five matrices derived from them.
///
/// Matrices are stored row by row and used with row vectors (p' = p M), so
/// "A then B" is A * B. Camera coordinates are x along R, y along U and z
/// along D. No setter recomputes the matrices: they stay as they were (all
/// zero on a new camera) until updateMatrices, which a loaded camera runs in
/// PostLink.
///
/// A degenerate frustum (equal bounds or a zero near distance) gives
/// non-finite matrix entries; nothing guards against it. Takes no
/// controllers. Used by one thread at a time.
///
/// Record after the object's part: E, D, U, R, then DMin, DMax, UMin, UMax,
/// RMin, RMax (floats), then from 6.2 the projection kind (one byte), before
/// 6.2 six floats 0 in its place.
class QZSCENEGRAPH_EXPORT qzCamera : public qzObjectWithoutControllers<qzObject> {
public:
  enum ConstantFovPolicy { CONSTANT_VERTICAL_FOV = 0, CONSTANT_HORIZONTAL_FOV = 1 };

  static const qzRtti TYPE;

  qzCamera();
  ~qzCamera() override;
  const qzRtti& GetType() const override;

  void Load(qzBaseStream& stream, qzLink* link) override;
  /// updateMatrices, then true.
  bool PostLink() override;
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  /// The object parts, the four frame vectors (squared distance below 1e-6
  /// each) and the six frustum values (within 1e-6); neither the projection
  /// kind nor the matrices.
  bool Equals(const qzRttiInterface* other) const override;
  /// Name, frame and frustum; the projection kind and the matrices are not
  /// copied (a new copy is perspective with zero matrices).
  bool Clone(qzRttiInterface*& target) const override;
  void SetName(const std::string& name) override { mName = name; }
  const std::string& GetName() const override { return mName; }

  // ------------------------------------------------------------------ frame
  void SetFrame(const Wm4::Vector3<float>& location, const Wm4::Vector3<float>& dVector,
                const Wm4::Vector3<float>& uVector, const Wm4::Vector3<float>& rVector);
  /// Stores the axes; when |1 - |D . (U x R)|| > 0.01 they are made
  /// orthonormal again by Gram-Schmidt in the order D, U, R.
  void SetAxes(const Wm4::Vector3<float>& dVector, const Wm4::Vector3<float>& uVector,
               const Wm4::Vector3<float>& rVector);
  void SetLocation(const Wm4::Vector3<float>& location) { mLocation = location; }
  const Wm4::Vector3<float>& GetLocation() const { return mLocation; }
  Wm4::Vector3<float> GetLocation() { return mLocation; }
  const Wm4::Vector3<float>& GetDVector() const { return mDVector; }
  Wm4::Vector3<float> GetDVector() { return mDVector; }
  const Wm4::Vector3<float>& GetUVector() const { return mUVector; }
  Wm4::Vector3<float> GetUVector() { return mUVector; }
  const Wm4::Vector3<float>& GetRVector() const { return mRVector; }
  Wm4::Vector3<float> GetRVector() { return mRVector; }

  // ------------------------------------------------------------------ frustum
  /// The six values; note the argument order differs from the storage order.
  void SetFrustum(float rMin, float rMax, float uMin, float uMax, float dMin, float dMax);
  /// Six floats in storage order: DMin, DMax, UMin, UMax, RMin, RMax.
  void SetFrustum(const float* frustum);
  /// Symmetric frustum of vertical field of view fovY (degrees) and aspect
  /// (width / height) on the near plane.
  void SetFrustum(float fovY, float aspect, float dMin, float dMax);
  /// The six values in storage order.
  const float* GetFrustum() const { return mFrustum; }
  void GetFrustum(float& rMin, float& rMax, float& uMin, float& uMax, float& dMin, float& dMax) const;
  /// False, outputs untouched, for a frustum that is not symmetric
  /// (RMin != -RMax or UMin != -UMax, exactly).
  bool GetFrustum(float& fovY, float& aspect, float& dMin, float& dMax) const;
  float GetDMin() const { return mFrustum[VF_DMIN]; }
  float GetDMax() const { return mFrustum[VF_DMAX]; }
  float GetUMin() const { return mFrustum[VF_UMIN]; }
  float GetUMax() const { return mFrustum[VF_UMAX]; }
  float GetRMin() const { return mFrustum[VF_RMIN]; }
  float GetRMax() const { return mFrustum[VF_RMAX]; }
  /// Degrees; 25 for a frustum that is not symmetric.
  float GetVerticalFov() const;
  /// Degrees; 60 for a frustum that is not symmetric.
  float GetHorizontalFov() const;
  /// Keep the aspect; nothing for a frustum that is not symmetric.
  void SetVerticalFov(float degrees);
  void SetHorizontalFov(float degrees);
  /// Perspective: the width follows the aspect at the same vertical angle,
  /// then, under CONSTANT_HORIZONTAL_FOV, the vertical angle gives way to
  /// keep the horizontal one; a frustum that is not symmetric stays as it is.
  /// Orthographic: the width (or, under CONSTANT_HORIZONTAL_FOV, the height)
  /// changes around the same centre.
  void SetAspectRatio(float aspect, ConstantFovPolicy policy);
  /// The Wild Magic frustum: origin E, axes D, U, R, bounds UMax and RMax.
  Wm4::Frustum3<float> GetFrustumEx() const;
  void setPerspective(bool perspective) { mPerspective = perspective; }
  bool isPerspective() const { return mPerspective; }

  // ------------------------------------------------------------------ matrices
  /// View and its inverse, the projection of the current kind and its
  /// inverse, then view-projection = view * projection.
  void updateMatrices();
  const Wm4::Matrix4<float>& getView() const { return mView; }
  const Wm4::Matrix4<float>& getViewInverse() const { return mViewInverse; }
  const Wm4::Matrix4<float>& getProjection() const { return mProjection; }
  const Wm4::Matrix4<float>& getProjectionInverse() const { return mProjectionInverse; }
  const Wm4::Matrix4<float>& getViewProjection() const { return mViewProjection; }
  /// projection = projection * m; the projection inverse by general
  /// inversion; view-projection again. View matrices and frustum stay.
  void multiplyProjMatrix(const Wm4::Matrix4<float>& m);

  // ------------------------------------------------------------------ picking
  /// (x, y) in [0, 1]^2 from the bottom left of the window; false outside.
  /// The origin lies on the near plane; the direction is unit length (D for
  /// an orthographic camera).
  bool getPickRay(float x, float y, Wm4::Vector3<float>& origin, Wm4::Vector3<float>& direction) const;
  /// A pixel position whose y axis points down, taken at the pixel centre.
  bool getPickRay(int px, int py, int width, int height, Wm4::Vector3<float>& origin,
                  Wm4::Vector3<float>& direction) const;

  // ------------------------------------------------------------------ comparisons
  /// E, D, U and R equal component by component (NaN never equal).
  bool isCameraFrameStrictlyEqual(const qzCamera& other) const;
  /// Same projection kind and the six values equal bit for bit.
  bool isCameraFrustumStrictlyEqual(const qzCamera& other) const;
  /// |E - E'|^2 <= maxSquaredDistance, |D.D'| >= minAxisDot and
  /// |U.U'| >= minAxisDot (opposite axes count as similar).
  bool isCameraFrameSimilar(const qzCamera& other, float maxSquaredDistance, float minAxisDot) const;
  /// Frame, matrices, name, frustum and projection kind (not identity,
  /// references or controllers).
  void copyCameraInfoTo(qzCamera& target) const;
  /// A script for the 3D modelling tool's script language that creates or
  /// updates a free camera named "__" + name with this camera's clipping,
  /// field of view (GetVerticalFov, so 25 for a frustum that is not
  /// symmetric), position (times scale) and rotation.
  void getMaxScriptParameters(std::string& out, float scale) const;

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

private:
  enum { VF_DMIN = 0, VF_DMAX = 1, VF_UMIN = 2, VF_UMAX = 3, VF_RMIN = 4, VF_RMAX = 5 };

  bool isSymmetric() const;
  void updateViewMatrix();
  void updatePerspectiveProjMatrix();
  void updateOrthoProjMatrix();

  Wm4::Vector3<float> mLocation;
  Wm4::Vector3<float> mDVector{0.0f, 0.0f, -1.0f};
  Wm4::Vector3<float> mUVector{0.0f, 1.0f, 0.0f};
  Wm4::Vector3<float> mRVector{1.0f, 0.0f, 0.0f};
  Wm4::Matrix4<float> mView;
  Wm4::Matrix4<float> mProjection;
  Wm4::Matrix4<float> mViewInverse;
  Wm4::Matrix4<float> mProjectionInverse;
  Wm4::Matrix4<float> mViewProjection;
  std::string mName;
  float mFrustum[6] = {1.0f, 2.0f, -0.5f, 0.5f, -0.5f, 0.5f};
  bool mPerspective = true;
};

} // namespace qz
