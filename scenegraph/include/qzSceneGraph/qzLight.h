#pragma once

#include <qzSceneGraph/qzBindable.h>
#include <qzSceneGraph/qzObject.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzResourceIdentifier.h>

#include <Wm4/ColorRGB.h>
#include <Wm4/Vector3.h>
#include <Wm4/Vector4.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz {

class qzGeometry;

/// The renderer-side object that a hardware renderer binds to a light
/// (qzBindable::onLoad): a renderer that binds lights binds identifiers of
/// this kind, and the light tells it when it changes.
class QZSCENEGRAPH_EXPORT qzLightIdentifier : public qzResourceIdentifier {
public:
  virtual ~qzLightIdentifier();
  /// Called with true whenever the light's dirty flag is set or cleared.
  virtual void setDirty(bool dirty) = 0;

protected:
  qzLightIdentifier() = default;
};

/// One light source: its kind, frame (position and axes D, U, R), colours,
/// attenuation, spot cone and the shadow parameters that the shadow-map
/// renderers read. A light node (qzLightNode) holds it and keeps its frame
/// equal to the node's world frame. Takes no controllers. Used by the thread
/// that owns the scene.
///
/// Record after the object's part (floats 32-bit, integers signed 32-bit,
/// bools one byte): from 4.7 the type; position, D, U, R; ambient, diffuse,
/// specular; intensity, constant, linear, quadratic, angle, cos and sin of
/// the angle, exponent; from 4.8 the near and far attenuation ranges, shape,
/// hot spot, falloff, near on, far on, three reserved floats, cast shadow,
/// on, shadow-map size, bias, sample range, diffuse used, specular used; from
/// 5.10 shadow degradation, high-quality shadow, bleed value, offset; from
/// 5.18 the bounding-geometry key and the max visible depth; from 5.20 the
/// cascade scattering.
class QZSCENEGRAPH_EXPORT qzLight : public qzObjectWithoutControllers<qzObject>, public qzBindable {
public:
  enum LightType : std::int32_t { LT_AMBIENT = 0, LT_DIRECTIONAL = 1, LT_POINT = 2, LT_SPOT = 3 };
  /// The names of the four kinds, indexed by the type.
  static const char* const ms_aacType[4];

  static const qzRtti TYPE;

  explicit qzLight(LightType type);
  /// Releases the renderer's bond first.
  ~qzLight() override;
  const qzRtti& GetType() const override;

  void Load(qzBaseStream& stream, qzLink* link) override;
  void Link(qzBaseStream& stream, qzLink* link) override;
  bool PostLink() override { return true; }
  /// From 5.18 the bounding geometry is registered too, and its answer is
  /// this one's.
  bool Register(qzBaseStream& stream) const override;
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  /// Kind, colours, attenuation, cone, shadow switches and frame (floats
  /// within 1e-6, vectors by squared distance below 1e-6); not the bounding
  /// geometry, max visible depth, forced near, cascade values or flags.
  bool Equals(const qzRttiInterface* other) const override;
  /// The persistent parameters and the frame; the same fields Equals leaves
  /// out are not copied either.
  bool Clone(qzRttiInterface*& target) const override;
  void SetName(const std::string& name) override { mName = name; }
  const std::string& GetName() const override { return mName; }

  // ------------------------------------------------------------------ frame
  const Wm4::Vector3<float>& getPosition() const { return mPosition; }
  void setPosition(const Wm4::Vector3<float>& position) { mPosition = position; }
  const Wm4::Vector3<float>& getDVector() const { return mDVector; }
  void setDVector(const Wm4::Vector3<float>& d) { mDVector = d; }
  const Wm4::Vector3<float>& getUVector() const { return mUVector; }
  void setUVector(const Wm4::Vector3<float>& u) { mUVector = u; }
  const Wm4::Vector3<float>& getRVector() const { return mRVector; }
  void setRVector(const Wm4::Vector3<float>& r) { mRVector = r; }
  /// D = the normalised direction; U and R complete it to a right-handed
  /// orthonormal frame (R = D x U).
  void setDirection(const Wm4::Vector3<float>& direction);
  /// The axes are unit, pairwise orthogonal and right-handed within
  /// ZERO_TOLERANCE.
  bool isValidFrame() const;

  // ------------------------------------------------------------------ bounds
  /// The geometry that bounds the lit volume, or null; counted.
  const qzGeometry* getBoundingVolume() const;
  qzGeometry* getBoundingVolume();
  /// Replaces the bounding geometry; with computeDepth, the max visible depth
  /// becomes the largest D . (p - position) over its vertex positions (0 at
  /// least, and 0 when its vertices are not in memory).
  void setBoundingVolume(qzGeometry* geometry, bool computeDepth);
  float getMaxVisibleDepth() const { return mMaxVisibleDepth; }
  /// Appends the inward planes (x, y, z, w: points inside have
  /// x px + y py + z pz + w >= 0) that bound the lit volume: for a point
  /// light of radius far-attenuation-end, the two caps and m rings of 2m
  /// planes (m = count / 2); for a spot light the near and far planes and
  /// count planes around the cone. Nothing for ambient and directional lights.
  void computeBoundingVolume(unsigned count, std::vector<Wm4::Vector4<double>>& planes) const;

  // ------------------------------------------------------------------ parameters
  LightType getType() const { return mType; }
  void setType(LightType type) { mType = type; }
  const Wm4::ColorRGB& getAmbient() const { return mAmbient; }
  Wm4::ColorRGB& editAmbient() { return mAmbient; }
  void setAmbient(const Wm4::ColorRGB& color) { mAmbient = color; }
  const Wm4::ColorRGB& getDiffuse() const { return mDiffuse; }
  Wm4::ColorRGB& editDiffuse() { return mDiffuse; }
  void setDiffuse(const Wm4::ColorRGB& color) { mDiffuse = color; }
  const Wm4::ColorRGB& getSpecular() const { return mSpecular; }
  Wm4::ColorRGB& editSpecular() { return mSpecular; }
  void setSpecular(const Wm4::ColorRGB& color) { mSpecular = color; }
  float getConstant() const { return mConstant; }
  void setConstant(float value) { mConstant = value; }
  float getLinear() const { return mLinear; }
  void setLinear(float value) { mLinear = value; }
  float getQuadratic() const { return mQuadratic; }
  void setQuadratic(float value) { mQuadratic = value; }
  float getIntensity() const { return mIntensity; }
  void setIntensity(float value) { mIntensity = value; }
  /// Radians; also sets its cosine and sine.
  void setAngle(float angle);
  float getAngle() const { return mAngle; }
  float getCosAngle() const { return mCosAngle; }
  float getSinAngle() const { return mSinAngle; }
  float getExponent() const { return mExponent; }
  void setExponent(float value) { mExponent = value; }
  float getFarAttenuationStart() const { return mFarAttenuationStart; }
  void setFarAttenuationStart(float value) { mFarAttenuationStart = value; }
  float getFarAttenuationEnd() const { return mFarAttenuationEnd; }
  void setFarAttenuationEnd(float value) { mFarAttenuationEnd = value; }
  float getNearAttenuationStart() const { return mNearAttenuationStart; }
  void setNearAttenuationStart(float value) { mNearAttenuationStart = value; }
  float getNearAttenuationEnd() const { return mNearAttenuationEnd; }
  void setNearAttenuationEnd(float value) { mNearAttenuationEnd = value; }
  float getHotSpot() const { return mHotSpot; }
  void setHotSpot(float value) { mHotSpot = value; }
  float getFalloff() const { return mFalloff; }
  void setFalloff(float value) { mFalloff = value; }
  float getNearOn() const { return mNearOn; }
  void setNearOn(float value) { mNearOn = value; }
  /// Non-zero: the far attenuation is in use.
  float getFarOn() const { return mFarOn; }
  void setFarOn(float value) { mFarOn = value; }

  // ------------------------------------------------------------------ shadows
  float getForcedShadowNear() const { return mForcedShadowNear; }
  void setForcedShadowNear(float value) { mForcedShadowNear = value; }
  bool isShadowNearForced() const { return mForcedShadowNear > 0.0f; }
  float getBias() const { return mBias; }
  void setBias(float value) { mBias = value; }
  float getSampleRange() const { return mSampleRange; }
  void setSampleRange(float value) { mSampleRange = value; }
  float getShadowDegradation() const { return mShadowDegradation; }
  void setShadowDegradation(float value) { mShadowDegradation = value; }
  float getBleedValue() const { return mBleedValue; }
  void setBleedValue(float value) { mBleedValue = value; }
  float getOffset() const { return mOffset; }
  void setOffset(float value) { mOffset = value; }
  float getCascadeScattering() const { return mCascadeScattering; }
  void setCascadeScattering(float value) { mCascadeScattering = value; }
  std::int32_t getShape() const { return mShape; }
  void setShape(std::int32_t value) { mShape = value; }
  std::int32_t getSizeShadowMap() const { return mSizeShadowMap; }
  void setSizeShadowMap(std::int32_t value) { mSizeShadowMap = value; }
  bool getHighQualityShadow() const { return mHighQualityShadow; }
  void setHighQualityShadow(bool value) { mHighQualityShadow = value; }
  bool getCastShadow() const { return mCastShadow; }
  void setCastShadow(bool value) { mCastShadow = value; }
  bool getIsCascaded() const { return mIsCascaded; }
  void setIsCascaded(bool value) { mIsCascaded = value; }
  bool getOn() const { return mOn; }
  void setOn(bool value) { mOn = value; }
  bool getDiffuseUsed() const { return mDiffuseUsed; }
  void setDiffuseUsed(bool value) { mDiffuseUsed = value; }
  bool getSpecularUsed() const { return mSpecularUsed; }
  void setSpecularUsed(bool value) { mSpecularUsed = value; }
  bool isIgnored() const { return mIgnored; }
  void forceIgnore(bool ignore) { mIgnored = ignore; }
  bool shouldUpdateShadow() const { return mShouldUpdateShadow; }
  void setShouldUpdateShadow(bool value) { mShouldUpdateShadow = value; }
  bool isDirty() const { return mDirty; }
  /// Stores the flag and, when a renderer has bound the light, tells its
  /// identifier (qzLightIdentifier::setDirty(true)).
  void setDirty(bool dirty);

  /// Shadow-casting lights first; the order within each group is kept.
  static void sortLightVector(std::vector<qzLight*>& lights);
  /// The should-update-shadow flag that lights made afterwards start with.
  static bool shouldAllNewShadowsBeUpdated() { return msShouldUpdateShadows; }
  static void setShouldAllNewShadowsBeUpdated(bool value) { msShouldUpdateShadows = value; }

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

protected:
  /// What Factory and Clone start from: zero axes, constant, intensity and
  /// angle, a 16-texel shadow map, an ambient light.
  qzLight();

private:
  qzPointer<qzGeometry> mBoundingVolume;
  float mMaxVisibleDepth = 0.0f;
  float mForcedShadowNear = -1.0f;
  Wm4::Vector3<float> mPosition;
  Wm4::Vector3<float> mDVector{0.0f, 0.0f, -1.0f};
  Wm4::Vector3<float> mUVector{0.0f, 1.0f, 0.0f};
  Wm4::Vector3<float> mRVector{1.0f, 0.0f, 0.0f};
  std::string mName;
  Wm4::ColorRGB mAmbient;
  Wm4::ColorRGB mDiffuse;
  Wm4::ColorRGB mSpecular;
  float mConstant = 1.0f;
  float mLinear = 0.0f;
  float mQuadratic = 0.0f;
  float mIntensity = 1.0f;
  float mAngle;
  float mCosAngle = -1.0f;
  float mSinAngle = 0.0f;
  float mExponent = 1.0f;
  float mFarAttenuationStart = 0.0f;
  float mFarAttenuationEnd = 0.0f;
  float mNearAttenuationStart = 0.0f;
  float mNearAttenuationEnd = 0.0f;
  float mHotSpot = 0.0f;
  float mFalloff = 0.0f;
  float mNearOn = 0.0f;
  float mFarOn = 0.0f;
  float mBias = 0.0f;
  float mSampleRange = 1.0f;
  float mShadowDegradation = 2.0f;
  float mBleedValue = 50.0f;
  float mOffset = 0.001f;
  float mCascadeScattering = 0.022f;
  std::int32_t mShape = 1;
  std::int32_t mSizeShadowMap = 512;
  LightType mType;
  bool mHighQualityShadow = true;
  bool mCastShadow = false;
  bool mIsCascaded = true;
  bool mOn = true;
  bool mDiffuseUsed = true;
  bool mSpecularUsed = true;
  bool mIgnored = false;
  bool mShouldUpdateShadow;
  bool mDirty = true;

  static bool msShouldUpdateShadows;
};

} // namespace qz
