#include <qzSceneGraph/qzMaterialStateUtils.h>

#include <qzSceneGraph/qzBaseGeometry.h>
#include <qzSceneGraph/qzLight.h>
#include <qzSceneGraph/qzLightNode.h>
#include <qzSceneGraph/qzSubtreeWalk.h>

#include <cmath>
#include <cstdio>

namespace qz {

namespace {

/// Where default light i (1 to 3) sits for a bound.
Wm4::Vector3<float> defaultLightPosition(int i, const Wm4::Sphere3<float>& bound) {
  const Wm4::Vector3<float>& c = bound.Center;
  const float d = 10.0f * bound.Radius;
  switch (i) {
  case 1: return Wm4::Vector3<float>(c[0] + d, c[1] + d, c[2] + d);
  case 2: return Wm4::Vector3<float>(c[0] + d, c[1] + d, c[2] - d);
  default: return Wm4::Vector3<float>(c[0] - d, c[1] - d, c[2] + d);
  }
}

std::string numbered(const char* format, int i) {
  char buffer[256];
  std::snprintf(buffer, sizeof(buffer), format, i);
  return buffer;
}

int toByte(float component) {
  const float scaled = component * 255.0f;
  // NaN and out-of-range values are clamped before the conversion.
  if (!(scaled > 0.0f)) return 0;
  return scaled >= 255.0f ? 255 : int(scaled);
}

/// Calls visit on every base geometry of the subtree in pre-order, leaving
/// out the excluded subtree.
template <class Visit> void forEachGeometry(qzSpatial* root, const qzSpatial* excluded, Visit&& visit) {
  for (qzSubtreeWalk walk(root); qzSpatial* spatial = walk.next();) {
    if (spatial == excluded) walk.skipChildren();
    else if (spatial->IsDerived(qzBaseGeometry::TYPE)) visit(*static_cast<qzBaseGeometry*>(spatial));
  }
}

void collectLights(qzSpatial* root, std::vector<qzLight*>& lights, bool includeIgnored) {
  for (qzSubtreeWalk walk(root); qzSpatial* spatial = walk.next();) {
    if (!includeIgnored && spatial->isIgnored()) {
      walk.skipChildren();
      continue;
    }
    // A light node without a light adds nothing: every caller reads the lights.
    if (spatial->IsDerived(qzLightNode::TYPE))
      if (qzLight* light = static_cast<qzLightNode*>(spatial)->GetLight()) lights.push_back(light);
  }
}

} // namespace

qzMaterialStateUtils::~qzMaterialStateUtils() = default;

Wm4::ColorRGB qzMaterialStateUtils::ConvertToColorRGB(double value) {
  const double t = value * 240.0 / 60.0;
  // An infinite t (from a huge value) has no sextant: converting its NaN
  // remainder to an integer is undefined, so it is off the scale like NaN.
  if (!(t >= 0.0) || !std::isfinite(t)) return Wm4::ColorRGB(1.0f, 0.0f, 0.724f);
  // The sextant repeats every six; the position inside it is the fraction
  // of t, so every component stays within [0, 1] past the first cycle.
  const double k = std::floor(t);
  const int a = int(std::fmod(k, 6.0));
  const float f = float(t - k);
  switch (a) {
  case 0: return Wm4::ColorRGB(1.0f, f, 0.0f);
  case 1: return Wm4::ColorRGB(1.0f - f, 1.0f, 0.0f);
  case 2: return Wm4::ColorRGB(0.0f, 1.0f, f);
  case 3: return Wm4::ColorRGB(0.0f, 1.0f - f, 1.0f);
  case 4: return Wm4::ColorRGB(f, 0.0f, 1.0f);
  default: return Wm4::ColorRGB(1.0f, 0.0f, 1.0f - f);
  }
}

Wm4::ColorRGBA qzMaterialStateUtils::ConvertToColorRGBA(double value) {
  const Wm4::ColorRGB color = ConvertToColorRGB(value);
  return Wm4::ColorRGBA(color.R(), color.G(), color.B(), 1.0f);
}

float qzMaterialStateUtils::ConvertColorToLuminance(const Wm4::ColorRGB& color) {
  // Summed in this order in single precision: another order can differ in
  // the last bit.
  return 0.59f * color.G() + 0.3f * color.R() + 0.11f * color.B();
}

void qzMaterialStateUtils::qzColorToHexFormat(const Wm4::ColorRGB& color, std::string& out) {
  char buffer[8];
  std::snprintf(buffer, sizeof(buffer), "%02X%02X%02X", toByte(color.R()), toByte(color.G()), toByte(color.B()));
  out = buffer;
}

std::string qzMaterialStateUtils::qzColorToHtmlTag(const Wm4::ColorRGB& color) {
  std::string hex;
  qzColorToHexFormat(color, hex);
  return "#" + hex;
}

std::string qzMaterialStateUtils::qzColorToHtmlTag(const Wm4::ColorRGBA& color) {
  return qzColorToHtmlTag(Wm4::ColorRGB(color.R(), color.G(), color.B()));
}

std::string qzMaterialStateUtils::qzColorToHtmlFontTag(const Wm4::ColorRGB& color) {
  const std::string tag = qzColorToHtmlTag(color);
  return "<font color='" + tag + "'>" + tag + "</font>";
}

void qzMaterialStateUtils::GetAllLights(qzSpatial* root, std::vector<qzLight*>& lights, bool includeIgnored) {
  lights.clear();
  collectLights(root, lights, includeIgnored);
}

std::vector<qzLight*> qzMaterialStateUtils::CreateDefaultLights(const Wm4::Sphere3<float>& bound, qzNode* node) {
  std::vector<qzLight*> lights;
  for (int i = 1; i <= 3; ++i) {
    auto* light = new qzLight(qzLight::LT_POINT);
    light->setAmbient(Wm4::ColorRGB(0.1f, 0.1f, 0.1f));
    light->setDiffuse(Wm4::ColorRGB(0.8f, 0.8f, 0.8f));
    light->setPosition(defaultLightPosition(i, bound));
    light->setFarOn(0.0f);
    light->setCastShadow(false);
    light->setSpecular(Wm4::ColorRGB(0.7f, 0.7f, 0.7f));
    auto* lightNode = new qzLightNode(light);
    light->SetName(numbered("Default light #%d", i));
    lightNode->SetName(numbered("Default light Node #%d", i));
    if (node->attachChild(lightNode) < 0) {
      // A node that refuses children (a level-of-detail node) keeps no
      // default lights: nothing would own them.
      qzPointer<qzLightNode> release(lightNode);
      continue;
    }
    lights.push_back(light);
  }
  return lights;
}

void qzMaterialStateUtils::UpdateDefaultLightsPositions(const Wm4::Sphere3<float>& bound, qzNode* node) {
  for (int i = 1; i <= 3; ++i) {
    qzObject* found = node->GetObjectByName(numbered("Default light Node #%d", i));
    if (!found || !found->IsDerived(qzLightNode::TYPE)) continue;
    auto* lightNode = static_cast<qzLightNode*>(found);
    const Wm4::Vector3<float> position = defaultLightPosition(i, bound);
    if (qzLight* light = lightNode->GetLight()) light->setPosition(position);
    lightNode->setDirty(0, true, false);
    lightNode->editLocalTransform(false).SetTranslate(position);
  }
}

void qzMaterialStateUtils::searchSpecifiedMaterials(qzSpatial* subtree, tMaterialMap& materials) {
  forEachGeometry(subtree, nullptr, [&materials](qzBaseGeometry& geometry) {
    materials[geometry.editMaterialState(true)].geometries.push_back(&geometry);
  });
}

void qzMaterialStateUtils::countMaterialsOccurences(const qzSpatial* excluded, qzSpatial* start,
                                                     tMaterialMap& materials) {
  forEachGeometry(start, excluded, [&materials](qzBaseGeometry& geometry) {
    const auto entry = materials.find(geometry.editMaterialState(true));
    if (entry != materials.end()) ++entry->second.count;
  });
}

} // namespace qz
