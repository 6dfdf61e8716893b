#pragma once

// The dual octree's potential field over a moving-least-squares point-set
// surface: every sample is the surface's potential and normalised gradient
// (the iso value is compared by the octree, not subtracted here), and a box
// may hold the surface when more than four support balls of the point set
// touch it. The surface is borrowed and must outlive the field. All
// operations are const; threads as the surface allows.

#include <qzMeshLib/qzDualOctree.h>
#include <qzMeshLib/qzMeshLibExport.h>

class qzPointSetSurface;

class QZMESHLIB_EXPORT qzPSSField : public qzDualOctree::qzPotentialFieldInterface {
public:
  qzPSSField(const qzPointSetSurface* surface, float targetPotentialValue);
  qzPSSField(const qzPSSField&) = default;
  qzPSSField& operator=(const qzPSSField&) = default;
  virtual ~qzPSSField() = default;

  float samplePotentialAndGradient(const Wm4::Vector3<float>& p,
                                   Wm4::Vector3<float>& gradient) const override;
  /// The box is not used.
  void multisamplePotentialAndGradient(const tSOAMultipleVector3f& points, std::uint32_t count,
                                       const qzBBox& box, float* potentials,
                                       tSOAMultipleVector3f& gradients) const override;
  bool isosurfaceInsideBBox(const qzBBox& box) const override;
  /// Does nothing: its outputs are left as they were.
  void multiSamplePotentialAndGradientAlongLine(const Wm4::Vector3<float>& a,
                                                const Wm4::Vector3<float>& b, std::uint32_t count,
                                                float* parameters, float* potentials,
                                                tSOAMultipleVector3f& gradients) const override;

private:
  const qzPointSetSurface* mSurface;
};
