#pragma once

// The stand-in's one kit session: the kernel state, the tessellation
// settings, the current attribute and the one loaded (or built) model.

#include <cadkit/CtTypes.h>

#include <TopoDS_Shape.hxx>

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace cadkit {

using KitField = std::variant<std::monostate, int, double, std::string>;

struct KitAttribute {
  int type = 0;
  std::vector<KitField> fields;
};

/// A face's triangles as the kit hands them out: float positions and
/// normals, three a vertex, and 32-bit indices, three a triangle.
struct KitMesh {
  std::vector<float> positions;
  std::vector<float> normals;
  std::vector<std::uint32_t> indices;
  std::uint32_t vertexCount() const { return static_cast<std::uint32_t>(positions.size() / 3); }
};

/// What BRepMesh was asked for.
struct KitTessellation {
  double maxSag = 0.1;
  double maxLength = 0;
  double maxAngle = 20;
  bool highQuality = false;
  bool operator==(const KitTessellation&) const = default;
};

struct KitMaterial {
  std::string name;
  CT_COLOR diffuse;
  CT_COLOR ambient;
  CT_COLOR specular;
  float shininess = 0;
  float transparency = 0;
  float reflexion = 0;
};

struct KitObject {
  int type = 0;
  std::vector<KitAttribute> attributes;
  int show = 1;
  /// Component: its instances and bodies in order; body: its faces; shell: its faces.
  std::vector<CT_OBJECT_ID> children;
  /// Instance: the component it places.
  CT_OBJECT_ID child = 0;
  /// Face or shell: the body it belongs to.
  CT_OBJECT_ID body = 0;
  /// Instance: p' = scale * rotation * p + translation, rotation row by row.
  std::array<double, 9> rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::array<double, 3> translation{0, 0, 0};
  double scale = 1;
  /// Body or face read from a file.
  TopoDS_Shape shape;
  /// Face: its triangles once asked for (or given, for a built face).
  KitMesh mesh;
  bool meshed = false;
  /// Face made from triangles by the build calls: they are its geometry.
  bool built = false;
  /// Body: the settings its shape was meshed with.
  KitTessellation meshedWith;
  bool hasMeshedWith = false;
};

class KitSession {
public:
  static KitSession& Edit();

  bool mStarted = false;
  KitTessellation mTessellation;
  std::uint32_t mLastLoadFlags = 0;
  /// The format that SetConvertConfiguration chose, empty when none.
  std::string mConvertFormat;

  // The model; ids are positions in mObjects from 1.
  std::vector<KitObject> mObjects;
  CT_OBJECT_ID mMainObject = 0;
  /// Metres per model unit.
  double mUnit = 0.001;
  std::vector<CT_COLOR> mColors;
  std::vector<KitMaterial> mMaterials;

  // The current attribute.
  CT_OBJECT_ID mCurrentObject = 0;
  std::size_t mCurrentAttribute = 0;
  bool mHasCurrentAttribute = false;

  bool hasModel() const { return mMainObject != 0 || !mObjects.empty(); }
  void clearModel();
  CT_OBJECT_ID add(int type);
  KitObject* find(CT_OBJECT_ID id);
  /// The colour's id, made when no colour of those bytes exists yet.
  CT_COLOR_ID colorId(const CT_COLOR& color);
  KitAttribute* currentAttribute();
};

/// True when `type` is `query` or derives from it.
bool isKindOf(int type, int query);

/// The "Name" attribute of the object, empty when it has none.
std::string nameOf(const KitObject& object);
/// The colour id of the object's "Color" attribute, 0 when it has none.
CT_COLOR_ID colorIdOf(const KitObject& object);

} // namespace cadkit
