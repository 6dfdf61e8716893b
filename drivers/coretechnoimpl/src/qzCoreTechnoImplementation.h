/*
 * Declares the concrete class behind the CAD kit interface and keeps its working data in State, so
 * this header names no type of the kit itself. A caller loads a model, receives the id of its main
 * object and puts all further questions by 64-bit id until unloadModel. Questions with several
 * results fill reference parameters and report success as a bool. Questions about many objects
 * answer with a list number, which nextListItem walks and releaseList gives back. The branch, node
 * and leaf calls offer the kind of tree access that qzMarkupTree expects from its Nodes.
 */
#pragma once

#include <qzCoreTechno/qzCoreTechnoInterface.h>

#include <cstdint>
#include <memory>
#include <string>

namespace qzCt {

/// The CAD kit interface over the kit's calls: kit error codes become
/// booleans, kit texts are copied into reusable buffers (the answer of a
/// text query lives until the next query that writes the same buffer), kit
/// lists are copied into numbered lists, kit codes are mapped to the
/// interface's codes.
///
/// Made by `getCoreTechnoImplementation`, owned and deleted by the CAD
/// library. Not synchronised: one thread at a time.
class qzCoreTechnoImplementation final : public qzCoreTechnoInterface {
public:
  // Incomplete here, so its members can change without touching the files that include this
  // header. Being public, its name can also be used by helpers outside the class.
  struct State;

  qzCoreTechnoImplementation();
  // Must be defined where State is complete, because mState deletes a State. Defaulted in this
  // header, it would not compile in the factory's file, which sees just the forward declaration.
  ~qzCoreTechnoImplementation() override;

  bool shutdownKernel() override;
  // Returns 0 on success. The binding test passes the flags from getDefaultLoadFlags, expects 0
  // and prints error otherwise; mainObject is then the id to start from.
  int loadFile(const char* path, std::uint64_t& mainObject, std::uint32_t loadFlags,
               std::string& error) override;
  // Gives the cause of a failure as a number in kitError, where loadFile gives a text.
  int loadFileWithOptions(const std::string& path, std::uint64_t& mainObject, int options,
                          int& kitError) override;
  // For the main object of a loaded STEP assembly the binding test expects 6.
  int getObjectKind(std::uint64_t id) override;
  const char* askKernelVersion() override;
  int getBodyType() override;
  int getInstanceType() override;
  int getFaceType() override;
  int getComponentType() override;
  int getPartType() override;
  int getAssemblyType() override;
  int getUnloadedComponentType() override;
  int getUnloadedAssemblyType() override;
  int getUnloadedPartType() override;
  std::uint32_t getDefaultLoadFlags() override;
  bool isView(std::uint64_t id) override;
  bool isAnnotationBranch(std::uint64_t id) override;
  bool isBranch(std::uint64_t id) override;
  double askUnit() override;
  bool askTesselationParameters(double& maxSag, double& maxLength, double& maxAngle,
                                bool& highQuality, int& dataType1, int& dataType2,
                                int& dataType3) override;
  // Takes the same seven values that askTesselationParameters yields. To change one of them, ask
  // first and hand the other six back as they were.
  bool changeTesselationParameters(double maxSag, double maxLength, double maxAngle,
                                   bool highQuality, int dataType1, int dataType2,
                                   int dataType3) override;
  // Callers must be ready for a refusal: the binding test expects false for a model that was just
  // loaded from a STEP file.
  bool saveModel(const char* path, std::uint64_t mainObject) override;
  void unloadModel() override;
  // This and the three setters below edit the caller's flag word in place, so they can be chained
  // on one word before it goes to loadFile.
  void setLoadMetadataFlag(std::uint32_t& flags, bool on) override;
  void setLoadAnnotationsFlag(std::uint32_t& flags, bool on) override;
  void setLoadXRefFlag(std::uint32_t& flags, bool on) override;
  void setLoadHiddenObjectsFlag(std::uint32_t& flags, bool on) override;
  bool askObjectCounts(std::uint32_t& faces, std::uint32_t& components,
                       std::uint32_t& instances) override;
  bool askObjectType(std::uint64_t id, int& type) override;
  const char* askName(std::uint64_t id) override;
  const char* askOriginalName(std::uint64_t id) override;
  bool askColor(std::uint64_t id, std::uint8_t rgb[3]) override;
  bool isShown(std::uint64_t id) override;
  // Must come before the field readers: askIntField, askDoubleField and askStringField take a
  // field number but neither object nor attribute, so what they read depends on what was found
  // earlier.
  bool searchAttribute(std::uint64_t id, int attributeIndex, int occurrence) override;
  bool askAttributeDefinition(int attributeIndex, std::uint16_t& fieldCount,
                              const char*& name) override;
  bool askFieldDefinition(int attributeIndex, int field, int& fieldType,
                          const char*& fieldName) override;
  bool askIntField(int field, int& value) override;
  bool askDoubleField(int field, double& value) override;
  bool askStringField(int field, const char*& value) override;
  std::uint32_t askBodyFaces(std::uint64_t body) override;
  // There is no position argument, so the place reached is kept with the list, and two loops over
  // the same list number would take items from each other.
  std::uint64_t nextListItem(std::uint32_t list) override;
  void releaseList(std::uint32_t list) override;
  // The length of out is not part of the signature here or in the three calls below; the caller
  // must provide enough room.
  bool askInstanceMatrix(std::uint64_t instance, double* out) override;
  bool askInstanceTranslation(std::uint64_t instance, double* out) override;
  bool askInstanceScale(std::uint64_t instance, double* out) override;
  bool askInstanceTransformation(std::uint64_t instance, double* out) override;
  bool askInstanceChild(std::uint64_t instance, std::uint64_t& child) override;
  bool cleanFaceTesselation(std::uint64_t face) override;
  bool loadUnloadedComponent(std::uint64_t component, const char* fileName, int flags) override;
  bool askMaterialAndColor(std::uint64_t id, int& materialId, std::uint32_t& colorId) override;
  // Takes the int id that askMaterialAndColor yields, not the 64-bit id that defineMaterial hands
  // out for new materials.
  bool askMaterial(int materialId, float color1[3], float color2[3], float color3[3],
                   float& factor1, float& factor2, float& factor3, int& kitValue) override;
  bool askIndexedColor(int colorId, float rgb[3]) override;
  bool isExternalReference(std::uint64_t id) override;
  bool askExternalDefinition(std::uint64_t component, const char*& fileName) override;
  bool isPart(std::uint64_t id) override;
  bool isAssembly(std::uint64_t id) override;
  std::uint32_t askComponentChildren(std::uint64_t component) override;
  bool askCurveTesselation(qzCurveInfo& info) override;
  bool askFaceTesselation(qzFaceInfo& info) override;
  // The untyped pointers say nothing about their elements. Look at vertexType, normalType and
  // indexType before casting vertices, normals and indices.
  bool askFaceTesselationData(std::uint64_t face, std::uint32_t& vertexCount,
                              std::uint32_t& normalCount, std::uint32_t& indexCount,
                              int& vertexType, int& kitType2, int& normalType, bool& kitFlag,
                              std::uint16_t& kitValue, int& indexType, void*& vertices,
                              void*& kitData2, void*& normals, void*& kitData4, void*& kitData5,
                              void*& indices) override;
  const char* askBranchFieldName(std::uint64_t branch, int i) override;
  const char* askNodeFieldName(std::uint64_t node) override;
  std::uint32_t askComponentViews(std::uint64_t component) override;
  void askViewPlane(std::uint64_t view, float origin[3], float normal[3], float xAxis[3]) override;
  std::uint32_t askViewAnnotations(std::uint64_t view) override;
  std::uint32_t askReferencedGeometry(std::uint64_t annotation) override;
  std::uint32_t askComponentCaptures(std::uint64_t component) override;
  int askBranchNodeCount(std::uint64_t branch) override;
  bool askBranchNode(std::uint64_t branch, int i, std::uint64_t& node) override;
  bool isLeaf(std::uint64_t id) override;
  const char* askNodeTypeName(std::uint64_t node) override;
  bool isNodeOfType(std::uint64_t node, const char* typeName) override;
  const double* askLeafMatrix(std::uint64_t leaf) override;
  const char* askLeafString(std::uint64_t leaf) override;
  // The value is the whole answer, so a failed read cannot be told from a real number. Check the
  // node with isLeaf or isNodeOfType first; the same holds for the integer, char and bool readers.
  double askLeafDouble(std::uint64_t leaf) override;
  int askLeafInteger(std::uint64_t leaf) override;
  char askLeafChar(std::uint64_t leaf) override;
  bool askLeafBool(std::uint64_t leaf) override;
  std::uint64_t askLeafGeometry(std::uint64_t leaf) override;
  bool askLeaderHeadSymbol(std::uint64_t annotation, std::int64_t& symbol) override;
  const char* askDimensionFakeValue(std::uint64_t annotation) override;
  bool createComponent(std::uint64_t parent, std::uint64_t& component, std::uint64_t& instance,
                       const double matrix[16], const char* name) override;
  // Places an existing prototype once more, whereas createComponent yields both a new component
  // and its first instance. The 16 in matrix[16] is not checked by the compiler, as the parameter
  // is a plain pointer.
  bool createInstance(std::uint64_t parent, std::uint64_t prototype, std::uint64_t& instance,
                      const double matrix[16]) override;
  bool addMeshBody(std::uint64_t component, std::uint32_t vertexCount, const float* positions,
                   const float* normals, std::uint32_t indexCount, const std::uint32_t* indices,
                   std::uint64_t materialId) override;
  bool defineMaterial(std::uint64_t& materialId, const char* name, const float color1[3],
                      const float color2[3], const float color3[3], float factor1,
                      float factor2) override;
  bool addVariantAttribute(std::uint64_t id, const std::string& key,
                           const qz::qzVariant& value) override;
  bool setAttributeFromVariant(std::uint64_t id, int attributeIndex,
                               const qz::qzVariant& value) override;
  bool startKernel() override;

private:
  // Sole owner of the working data; it also makes the class impossible to copy.
  std::unique_ptr<State> mState;
  // Has no initialiser here, so its elements are indeterminate until something writes them.
  double mMatrix[16];
};

} // namespace qzCt
