#pragma once

// Test only: a CAD kit over an in-memory object tree that a test writes
// before a load. It stands in for the CAD kit where a test needs trees,
// attributes, materials or tessellations that no file written here would
// give (kit failures, data types, counts); the end-to-end tests use the real
// implementation. The implementation library qzCtFakeScripted hands it out
// through its factory; tests reach it with ScriptedKit::current().

#include <qzCoreTechno/qzCoreTechnoInterface.h>

#include <qzSystem/qzVariant.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qzcttest {

using u64 = std::uint64_t;
using u32 = std::uint32_t;

// Type codes the kit gives (those of the real kit).
enum KitType : int {
  kBody = 18,
  kInstance = 33,
  kFace = 50,
  kComponent = 17,
  kPart = 529,
  kAssembly = 273,
  kUnloadedComponent = 785,
  kUnloadedAssembly = 4881,
  kUnloadedPart = 8977,
};

struct Field {
  int type = 2; // 0 integer, 1 real, 2 text, 4 other
  long long integer = 0;
  double real = 0;
  std::string text;
};

struct AttributeType {
  std::string name;
  std::vector<std::pair<std::string, int>> fields; // name, type
};

/// A face's tessellation as the kit hands it out: raw arrays of the given
/// data-type codes. Counts are given separately so that a test can make
/// them disagree with the arrays.
struct Tessellation {
  u32 vertexCount = 0, normalCount = 0, indexCount = 0;
  int vertexType = 9, normalType = 9, indexType = 5;
  std::vector<unsigned char> vertices, normals, indices;
  bool kitFlag = false;
  bool fails = false;
};

struct KitObject {
  int type = kComponent;
  const char* nameOrNull() const { return hasName ? name.c_str() : nullptr; }
  std::string name;
  bool hasName = false;
  std::string originalName;
  bool hasOriginalName = false;
  bool shown = true;
  /// Component children, a body's faces, a branch's nodes.
  std::vector<u64> children;
  bool childrenFail = false;
  // Instances.
  u64 child = 0;
  double matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  double translation[3] = {0, 0, 0};
  double scale[3] = {1, 1, 1};
  bool matrixFails = false;
  // Materials.
  int materialId = 0;
  u32 colorId = 0;
  // Components kept in other files.
  bool external = false;
  bool externalKnown = true;
  std::string externalFile;
  bool isPart = false, isAssembly = false;
  // Faces.
  Tessellation tessellation;
  // Attributes: attribute index to occurrences, each a list of fields.
  std::map<int, std::vector<std::vector<Field>>> attributes;
  // Branch trees: a leaf has a type name among the leaf types.
  std::string nodeTypeName;
  bool leaf = false;
  bool branch = false;
  std::string leafText;
  int leafInteger = 0;
  double leafDouble = 0;
  bool leafBool = false;
  char leafChar = 0;
  double leafMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  u64 leafGeometry = 0;
  // Annotations: a component's views, a view's plane (origin, normal, x
  // axis) and annotations, an annotation's colour and referenced geometry.
  std::vector<u64> views;
  bool view = false;
  float plane[9] = {0, 0, 0, 0, 0, 1, 1, 0, 0};
  std::vector<u64> annotations;
  std::vector<u64> referenced;
  bool hasColor = false;
  std::uint8_t color[3] = {0, 0, 0};
};

struct KitMaterial {
  float diffuse[3] = {0.8f, 0.8f, 0.8f}, ambient[3] = {0, 0, 0}, specular[3] = {0, 0, 0};
  float shininess = 0, alpha = 1;
  bool fails = false;
};

class ScriptedKit final : public qzCt::qzCoreTechnoInterface {
public:
  ScriptedKit();
  ~ScriptedKit() override;

  /// The kit the factory made last; null when none lives.
  static ScriptedKit* current();

  // Building the tree.
  u64 add(const KitObject& object);
  KitObject& at(u64 id) { return objects.at(id); }
  u64 component(int type, const std::string& name, std::vector<u64> children);
  u64 instance(u64 child, const std::string& name = std::string());
  u64 body(std::vector<u64> faces, const std::string& name = std::string());
  /// A face of float vertices and normals and 32-bit indices.
  u64 face(const std::vector<float>& positions, const std::vector<float>& normals,
           const std::vector<std::uint32_t>& indices);
  /// n vertices on a line, one normal per vertex, indices 0 1 2 0 2 3 ...
  u64 fan(u32 vertices);

  // The script.
  std::map<u64, KitObject> objects;
  u64 mainObject = 0;
  int loadAnswer = 0;
  std::string loadError;
  double unit = 1.0;
  double kitSag = 0.5, kitLength = 10, kitAngle = 20;
  bool kitHighQuality = false;
  bool tessellationParametersFail = false;
  bool countsFail = false;
  std::map<int, KitMaterial> materials;
  std::map<int, std::vector<float>> colors;
  std::map<int, AttributeType> attributeTypes;

  // What a save built, in order: components and instances (a component's
  // prototype is 0), bodies, materials and attributes.
  struct Placed {
    u64 id = 0, parent = 0, prototype = 0;
    std::string name;
    double matrix[16] = {};
  };
  struct Body {
    u64 component = 0, material = 0;
    std::vector<float> positions, normals;
    std::vector<std::uint32_t> indices;
  };
  struct Attribute {
    u64 id = 0;
    int index = -1; // -1 for a named variant attribute
    std::string key;
    qz::qzVariant value;
  };
  std::vector<Placed> placed;
  std::vector<Body> bodies;
  int materialsDefined = 0;
  std::vector<Attribute> written;
  std::string savedPath;
  u64 savedRoot = 0;
  bool saveFails = false;
  bool bodyFails = false;
  bool variantFails = false;

  // What the driver did.
  std::string loadedPath;
  u32 loadedFlags = 0;
  int unloads = 0;
  int tessellationsAsked = 0;
  int tessellationsCleaned = 0;
  int openLists() const;
  double changedSag = -1;
  int changedTypes[3] = {0, 0, 0};

  static constexpr u32 kDefaultFlags = 0x1000;
  static constexpr u32 kXRefFlag = 0x80;
  static constexpr u32 kHiddenFlag = 0x20;
  static constexpr u32 kMetadataFlag = 0x20000;
  static constexpr u32 kAnnotationsFlag = 0x80000;

  bool shutdownKernel() override { return true; }
  bool startKernel() override { return true; }
  int loadFile(const char* path, u64& mainObject, u32 loadFlags, std::string& error) override;
  int loadFileWithOptions(const std::string&, u64&, int, int&) override { return 1; }
  int getObjectKind(u64) override { return 0; }
  const char* askKernelVersion() override { return "scripted"; }
  int getBodyType() override { return kBody; }
  int getInstanceType() override { return kInstance; }
  int getFaceType() override { return kFace; }
  int getComponentType() override { return kComponent; }
  int getPartType() override { return kPart; }
  int getAssemblyType() override { return kAssembly; }
  int getUnloadedComponentType() override { return kUnloadedComponent; }
  int getUnloadedAssemblyType() override { return kUnloadedAssembly; }
  int getUnloadedPartType() override { return kUnloadedPart; }
  u32 getDefaultLoadFlags() override { return kDefaultFlags; }
  bool isView(u64 id) override;
  bool isAnnotationBranch(u64 id) override;
  bool isBranch(u64 id) override { return isAnnotationBranch(id); }
  double askUnit() override { return unit; }
  bool askTesselationParameters(double& maxSag, double& maxLength, double& maxAngle, bool& highQuality,
                                int& dataType1, int& dataType2, int& dataType3) override;
  bool changeTesselationParameters(double maxSag, double maxLength, double maxAngle, bool highQuality,
                                   int dataType1, int dataType2, int dataType3) override;
  bool saveModel(const char* path, u64 mainObject) override;
  void unloadModel() override;
  void setLoadMetadataFlag(u32& flags, bool on) override { set(flags, kMetadataFlag, on); }
  void setLoadAnnotationsFlag(u32& flags, bool on) override { set(flags, kAnnotationsFlag, on); }
  void setLoadXRefFlag(u32& flags, bool on) override { set(flags, kXRefFlag, on); }
  void setLoadHiddenObjectsFlag(u32& flags, bool on) override { set(flags, kHiddenFlag, on); }
  bool askObjectCounts(u32& faces, u32& components, u32& instances) override;
  bool askObjectType(u64 id, int& type) override;
  const char* askName(u64 id) override;
  const char* askOriginalName(u64 id) override;
  bool askColor(u64 id, std::uint8_t rgb[3]) override;
  bool isShown(u64 id) override;
  bool searchAttribute(u64 id, int attributeIndex, int occurrence) override;
  bool askAttributeDefinition(int attributeIndex, std::uint16_t& fieldCount, const char*& name) override;
  bool askFieldDefinition(int attributeIndex, int field, int& fieldType, const char*& fieldName) override;
  bool askIntField(int field, int& value) override;
  bool askDoubleField(int field, double& value) override;
  bool askStringField(int field, const char*& value) override;
  u32 askBodyFaces(u64 body) override;
  u64 nextListItem(u32 list) override;
  void releaseList(u32 list) override;
  bool askInstanceMatrix(u64 instance, double* out) override;
  bool askInstanceTranslation(u64 instance, double* out) override;
  bool askInstanceScale(u64 instance, double* out) override;
  bool askInstanceTransformation(u64, double*) override { return false; }
  bool askInstanceChild(u64 instance, u64& child) override;
  bool cleanFaceTesselation(u64) override;
  bool loadUnloadedComponent(u64, const char*, int) override { return false; }
  bool askMaterialAndColor(u64 id, int& materialId, u32& colorId) override;
  bool askMaterial(int materialId, float color1[3], float color2[3], float color3[3], float& factor1,
                   float& factor2, float& factor3, int& kitValue) override;
  bool askIndexedColor(int colorId, float rgb[3]) override;
  bool isExternalReference(u64 id) override;
  bool askExternalDefinition(u64 component, const char*& fileName) override;
  bool isPart(u64 id) override;
  bool isAssembly(u64 id) override;
  u32 askComponentChildren(u64 component) override;
  bool askCurveTesselation(qzCt::qzCurveInfo&) override { return false; }
  bool askFaceTesselation(qzCt::qzFaceInfo& info) override;
  bool askFaceTesselationData(u64, u32&, u32&, u32&, int&, int&, int&, bool&, std::uint16_t&, int&, void*&, void*&,
                              void*&, void*&, void*&, void*&) override {
    return false;
  }
  const char* askBranchFieldName(u64, int) override { return ""; }
  const char* askNodeFieldName(u64 node) override;
  u32 askComponentViews(u64 component) override;
  void askViewPlane(u64 view, float origin[3], float normal[3], float xAxis[3]) override;
  u32 askViewAnnotations(u64 view) override;
  u32 askReferencedGeometry(u64 annotation) override;
  u32 askComponentCaptures(u64) override { return 0; }
  int askBranchNodeCount(u64 branch) override;
  bool askBranchNode(u64 branch, int i, u64& node) override;
  bool isLeaf(u64 id) override;
  const char* askNodeTypeName(u64 node) override;
  bool isNodeOfType(u64 node, const char* typeName) override;
  const double* askLeafMatrix(u64 leaf) override;
  const char* askLeafString(u64 leaf) override;
  double askLeafDouble(u64 leaf) override;
  int askLeafInteger(u64 leaf) override;
  char askLeafChar(u64 leaf) override;
  bool askLeafBool(u64 leaf) override;
  u64 askLeafGeometry(u64 leaf) override;
  bool askLeaderHeadSymbol(u64, std::int64_t&) override { return false; }
  const char* askDimensionFakeValue(u64) override { return nullptr; }
  bool createComponent(u64 parent, u64& component, u64& instance, const double matrix[16], const char* name) override;
  bool createInstance(u64 parent, u64 prototype, u64& instance, const double matrix[16]) override;
  bool addMeshBody(u64 component, u32 vertexCount, const float* positions, const float* normals, u32 indexCount,
                   const std::uint32_t* indices, u64 materialId) override;
  bool defineMaterial(u64& materialId, const char*, const float[3], const float[3], const float[3], float,
                      float) override;
  bool addVariantAttribute(u64 id, const std::string& key, const qz::qzVariant& value) override;
  bool setAttributeFromVariant(u64 id, int attributeIndex, const qz::qzVariant& value) override;

private:
  static void set(u32& flags, u32 bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }
  const KitObject* find(u64 id) const;
  u32 makeList(std::vector<u64> items);

  u64 mNextId = 1;
  struct List {
    std::vector<u64> items;
    std::size_t next = 0;
    bool live = false;
  };
  std::vector<List> mLists;
  const std::vector<Field>* mCurrentAttribute = nullptr;
};

} // namespace qzcttest
