#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

#include <Wm4/ColorRGB.h>
#include <Wm4/ColorRGBA.h>
#include <Wm4/Sphere3.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qz {

class qzBaseGeometry;
class qzLight;
class qzMaterialState;
class qzNode;
class qzSpatial;

/// Static helpers around colours and lights: a value mapped to a colour
/// scale, colours as hexadecimal and HTML text, luminance, the lights of a
/// subtree, and the three default lights of a scene that has none. The scene
/// operations run on the thread that owns the scene; the colour ones on any.
class QZSCENEGRAPH_EXPORT qzMaterialStateUtils {
public:
  virtual ~qzMaterialStateUtils();

  /// The hue scale red (0), yellow (0.25), green (0.5), cyan (0.75), blue
  /// (1), magenta and back to red, repeating every 1.5; values below 0 (and
  /// NaN) give (1, 0, 0.724). Every component stays within [0, 1].
  static Wm4::ColorRGB ConvertToColorRGB(double value);
  /// The same colour with alpha 1.
  static Wm4::ColorRGBA ConvertToColorRGBA(double value);
  static Wm4::ColorRGBA ConvertToColor(double value) { return ConvertToColorRGBA(value); }
  /// 0.3 red + 0.59 green + 0.11 blue.
  static float ConvertColorToLuminance(const Wm4::ColorRGB& color);
  /// "RRGGBB" in upper-case hexadecimal, each component times 255, truncated
  /// and clamped to 0..255, so the text always has six digits.
  static void qzColorToHexFormat(const Wm4::ColorRGB& color, std::string& out);
  /// "#RRGGBB".
  static std::string qzColorToHtmlTag(const Wm4::ColorRGB& color);
  /// "#RRGGBB" of the red, green and blue parts; alpha is ignored.
  static std::string qzColorToHtmlTag(const Wm4::ColorRGBA& color);
  /// "<font color='#RRGGBB'>#RRGGBB</font>".
  static std::string qzColorToHtmlFontTag(const Wm4::ColorRGB& color);

  /// Empties the list, then appends the light of every light node of the
  /// subtree in pre-order; ignored subtrees are skipped unless includeIgnored.
  static void GetAllLights(qzSpatial* root, std::vector<qzLight*>& lights, bool includeIgnored);
  /// Three point lights named "Default light #1" to "#3", each in a light
  /// node "Default light Node #i" attached under the node, placed ten radii
  /// from the bound's centre. The lights belong to their nodes: the list
  /// holds no references.
  static std::vector<qzLight*> CreateDefaultLights(const Wm4::Sphere3<float>& bound, qzNode* node);
  /// Moves the default light nodes found under the node to the positions
  /// that CreateDefaultLights gives for the new bound.
  static void UpdateDefaultLightsPositions(const Wm4::Sphere3<float>& bound, qzNode* node);

private:
  /// The geometries that share one material state, and a use count.
  struct _MtlStateProperties {
    std::int32_t count = 0;
    std::vector<qzBaseGeometry*> geometries;
  };
  using tMaterialMap = std::map<qzMaterialState*, _MtlStateProperties>;

  /// Every geometry of the subtree (pre-order) under its material state,
  /// taken for writing (marked dirty).
  static void searchSpecifiedMaterials(qzSpatial* subtree, tMaterialMap& materials);
  /// Counts, from the start spatial and outside the excluded subtree, the
  /// geometries whose material state the map holds.
  static void countMaterialsOccurences(const qzSpatial* excluded, qzSpatial* start, tMaterialMap& materials);
};

} // namespace qz
