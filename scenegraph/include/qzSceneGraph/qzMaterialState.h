#pragma once

#include <qzSceneGraph/qzControllerList.h>
#include <qzSceneGraph/qzGlobalState.h>

#include <Wm4/ColorRGB.h>

#include <cstdint>

namespace qz {

/// The render state of a geometry's surface colours: emissive, ambient,
/// diffuse and specular colours, specular level, opacity (alpha), shininess,
/// a glow switch and a material id that the code using it may set (never
/// stored). It may carry animation controllers. Shared by reference count;
/// used by the thread that owns the scene.
///
/// Record after qzObject's part: the four colours (three floats each),
/// alpha, shininess, from 4.9 the specular level, from 4.12 the glow byte.
class QZSCENEGRAPH_EXPORT qzMaterialState : public qzObjectWithControllerList<qzGlobalState> {
public:
  static const qzRtti TYPE;

  qzMaterialState();
  ~qzMaterialState() override;

  const qzRtti& GetType() const override;
  StateType GetStateType() const override { return MATERIAL; }

  /// Diffuse 0.8 grey, alpha 1, everything else zero or false; the name,
  /// material id and controllers stay.
  void setToDefault();

  void Load(qzBaseStream& stream, qzLink* link) override;
  bool PostLink() override { return true; }
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  /// Object parts, colours within 1e-6, the three floats within 1e-6 and
  /// glow; the material id is not compared.
  bool Equals(const qzRttiInterface* other) const override;
  /// Copies the name, colours, floats and glow (not the id or controllers).
  bool Clone(qzRttiInterface*& target) const override;

  /// Exact comparison of colours, floats, glow and names.
  bool operator==(const qzMaterialState& other) const;
  bool operator!=(const qzMaterialState& other) const { return !(*this == other); }

  const Wm4::ColorRGB& getEmissive() const { return mEmissive; }
  void setEmissive(const Wm4::ColorRGB& color) { mEmissive = color; }
  const Wm4::ColorRGB& getAmbient() const { return mAmbient; }
  void setAmbient(const Wm4::ColorRGB& color) { mAmbient = color; }
  const Wm4::ColorRGB& getDiffuse() const { return mDiffuse; }
  void setDiffuse(const Wm4::ColorRGB& color) { mDiffuse = color; }
  const Wm4::ColorRGB& getSpecular() const { return mSpecular; }
  void setSpecular(const Wm4::ColorRGB& color) { mSpecular = color; }
  float getSpecularLevel() const { return mSpecularLevel; }
  void setSpecularLevel(float level) { mSpecularLevel = level; }
  float getAlpha() const { return mAlpha; }
  void setAlpha(float alpha) { mAlpha = alpha; }
  float getShininess() const { return mShininess; }
  void setShininess(float shininess) { mShininess = shininess; }
  std::uint32_t getMaterialId() const { return mMaterialId; }
  void setMaterialId(std::uint32_t id) { mMaterialId = id; }
  bool getGlow() const { return mGlow; }
  void setGlow(bool glow) { mGlow = glow; }

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

private:
  Wm4::ColorRGB mEmissive;
  Wm4::ColorRGB mAmbient;
  Wm4::ColorRGB mDiffuse;
  Wm4::ColorRGB mSpecular;
  float mSpecularLevel = 0.0f;
  float mAlpha = 1.0f;
  float mShininess = 0.0f;
  std::uint32_t mMaterialId = 0;
  bool mGlow = false;
};

} // namespace qz
