#pragma once

#include <qzCoreTechno/qzCoreTechnoExport.h>

#include <cstdint>
#include <string>

namespace qz {
class qzVariant;
}

namespace qzCt {

class qzCurveInfo;
class qzFaceInfo;

/// The one door between the CAD driver and the CAD kit. The implementation
/// library (loaded at run time, see qzCoreTechnoInit.h) derives from it; no
/// kit type crosses it.
///
/// Vocabulary:
/// - id: unsigned 64-bit kit object id, 0 = none; valid until `unloadModel`.
/// - list: unsigned 32-bit handle, 1-based, 0 = none (and the failure answer
///   of every operation that makes a list). A list is a copy of kit ids taken
///   when it is made, read in order by `nextListItem`, freed by `releaseList`;
///   a freed handle is given out again (lowest free first). `unloadModel`
///   frees all lists.
/// - texts: a `const char*` answer points into a buffer that the
///   implementation owns, valid until the next operation that writes the same
///   buffer: copy it at once. Never null unless the operation says so.
/// - colour: three floats, red, green and blue in 0 to 1; vector: three floats.
/// - data-type codes (tessellation data): 0 none, 1 u8, 2 i8, 3 u16, 4 i16,
///   5 u32, 9 float, 10 double, 11 unknown kit code (6 to 8 passed through).
/// - object kinds (`getObjectKind`): 0 none, 1 body, 2 instance, 3 face,
///   4 component, 5 part, 6 assembly (unloaded ones included).
/// - attribute index 0 to 16: mapped to the kit's attribute types 2, 6, 10,
///   11, 12, 14, 15, 16, 17, 18, 23, 24, 34, 40, 41, 42, 43.
/// - field types (`askFieldDefinition`): 0 integer, 1 real, 2 text, 4 other.
///
/// Every operation answers true on success and a neutral value (false, 0, an
/// empty text, null where said) on a kit failure; the one exception is
/// `saveModel`, which answers TRUE WHEN THE SAVE FAILED. No exception
/// crosses the interface.
///
/// Not synchronised: the implementation's buffers, list table and load flags
/// are shared by all operations, so one thread at a time uses the object (the
/// thread that runs a CAD load or save). One instance exists per process,
/// owned by the CAD library, which deletes it through the virtual destructor
/// after `shutdownKernel`.
class QZCORETECHNO_EXPORT qzCoreTechnoInterface {
public:
  /// The implementation's destructor frees its lists and buffers.
  virtual ~qzCoreTechnoInterface();

  /// Stops the kit kernel; true when the kit reports success.
  virtual bool shutdownKernel() = 0;
  /// Loads a CAD file with the flags, which become the current flags. 0
  /// loaded (mainObject is the root), 2 an empty assembly (error "CT Empty
  /// assembly"), 1 any other failure (error "CT error code " and the kit's
  /// number). error is emptied first.
  virtual int loadFile(const char* path, std::uint64_t& mainObject, std::uint32_t loadFlags,
                       std::string& error) = 0;
  /// Loads with the default flags adjusted by the option bits 1 (0x20000
  /// metadata), 2 (0x80000 annotations), 4 (0x80 external references) and 8
  /// (0x20 hidden objects); a clear bit clears its flag. kitError receives
  /// the kit's code; answers as `loadFile`.
  virtual int loadFileWithOptions(const std::string& path, std::uint64_t& mainObject, int options,
                                  int& kitError) = 0;
  virtual int getObjectKind(std::uint64_t id) = 0;
  virtual const char* askKernelVersion() = 0;
  virtual int getBodyType() = 0;
  virtual int getInstanceType() = 0;
  virtual int getFaceType() = 0;
  virtual int getComponentType() = 0;
  virtual int getPartType() = 0;
  virtual int getAssemblyType() = 0;
  virtual int getUnloadedComponentType() = 0;
  virtual int getUnloadedAssemblyType() = 0;
  virtual int getUnloadedPartType() = 0;
  virtual std::uint32_t getDefaultLoadFlags() = 0;
  virtual bool isView(std::uint64_t id) = 0;
  virtual bool isAnnotationBranch(std::uint64_t id) = 0;
  virtual bool isBranch(std::uint64_t id) = 0;
  /// The model's unit as the kit gives it; 0 when the kit fails.
  virtual double askUnit() = 0;
  virtual bool askTesselationParameters(double& maxSag, double& maxLength, double& maxAngle,
                                        bool& highQuality, int& dataType1, int& dataType2,
                                        int& dataType3) = 0;
  virtual bool changeTesselationParameters(double maxSag, double maxLength, double maxAngle,
                                           bool highQuality, int dataType1, int dataType2,
                                           int dataType3) = 0;
  /// Writes the model under mainObject in the format of the path's
  /// extension. TRUE REPORTS A FAILURE, false a success; failures are logged.
  virtual bool saveModel(const char* path, std::uint64_t mainObject) = 0;
  /// Frees every list and unloads the model.
  virtual void unloadModel() = 0;
  virtual void setLoadMetadataFlag(std::uint32_t& flags, bool on) = 0;
  virtual void setLoadAnnotationsFlag(std::uint32_t& flags, bool on) = 0;
  virtual void setLoadXRefFlag(std::uint32_t& flags, bool on) = 0;
  virtual void setLoadHiddenObjectsFlag(std::uint32_t& flags, bool on) = 0;
  /// False as soon as one count fails.
  virtual bool askObjectCounts(std::uint32_t& faces, std::uint32_t& components,
                               std::uint32_t& instances) = 0;
  virtual bool askObjectType(std::uint64_t id, int& type) = 0;
  /// Null when the object has no name or the kit fails.
  virtual const char* askName(std::uint64_t id) = 0;
  /// Null when the object has no original name.
  virtual const char* askOriginalName(std::uint64_t id) = 0;
  virtual bool askColor(std::uint64_t id, std::uint8_t rgb[3]) = 0;
  /// True when shown, and also when the kit cannot tell.
  virtual bool isShown(std::uint64_t id) = 0;
  /// Makes the occurrence-th attribute of the indexed type the current one.
  virtual bool searchAttribute(std::uint64_t id, int attributeIndex, int occurrence) = 0;
  virtual bool askAttributeDefinition(int attributeIndex, std::uint16_t& fieldCount,
                                      const char*& name) = 0;
  virtual bool askFieldDefinition(int attributeIndex, int field, int& fieldType,
                                  const char*& fieldName) = 0;
  virtual bool askIntField(int field, int& value) = 0;
  virtual bool askDoubleField(int field, double& value) = 0;
  virtual bool askStringField(int field, const char*& value) = 0;
  virtual std::uint32_t askBodyFaces(std::uint64_t body) = 0;
  /// 0 at the end of the list, and for 0 or a handle of no live list.
  virtual std::uint64_t nextListItem(std::uint32_t list) = 0;
  /// A handle that is 0 or not in use is ignored.
  virtual void releaseList(std::uint32_t list) = 0;
  /// 16 doubles, row by row, the translation in elements 12 to 14.
  virtual bool askInstanceMatrix(std::uint64_t instance, double* out) = 0;
  virtual bool askInstanceTranslation(std::uint64_t instance, double* out) = 0;
  virtual bool askInstanceScale(std::uint64_t instance, double* out) = 0;
  virtual bool askInstanceTransformation(std::uint64_t instance, double* out) = 0;
  virtual bool askInstanceChild(std::uint64_t instance, std::uint64_t& child) = 0;
  virtual bool cleanFaceTesselation(std::uint64_t face) = 0;
  virtual bool loadUnloadedComponent(std::uint64_t component, const char* fileName, int flags) = 0;
  /// True when at least one of the two ids is non-zero.
  virtual bool askMaterialAndColor(std::uint64_t id, int& materialId, std::uint32_t& colorId) = 0;
  virtual bool askMaterial(int materialId, float color1[3], float color2[3], float color3[3],
                           float& factor1, float& factor2, float& factor3, int& kitValue) = 0;
  virtual bool askIndexedColor(int colorId, float rgb[3]) = 0;
  virtual bool isExternalReference(std::uint64_t id) = 0;
  virtual bool askExternalDefinition(std::uint64_t component, const char*& fileName) = 0;
  virtual bool isPart(std::uint64_t id) = 0;
  virtual bool isAssembly(std::uint64_t id) = 0;
  virtual std::uint32_t askComponentChildren(std::uint64_t component) = 0;
  virtual bool askCurveTesselation(qzCurveInfo& info) = 0;
  virtual bool askFaceTesselation(qzFaceInfo& info) = 0;
  virtual bool askFaceTesselationData(std::uint64_t face, std::uint32_t& vertexCount,
                                      std::uint32_t& normalCount, std::uint32_t& indexCount,
                                      int& vertexType, int& kitType2, int& normalType,
                                      bool& kitFlag, std::uint16_t& kitValue, int& indexType,
                                      void*& vertices, void*& kitData2, void*& normals,
                                      void*& kitData4, void*& kitData5, void*& indices) = 0;
  virtual const char* askBranchFieldName(std::uint64_t branch, int i) = 0;
  virtual const char* askNodeFieldName(std::uint64_t node) = 0;
  virtual std::uint32_t askComponentViews(std::uint64_t component) = 0;
  /// Without a plane: origin (0, 0, 0), normal (0, 0, 1), x axis (1, 0, 0).
  virtual void askViewPlane(std::uint64_t view, float origin[3], float normal[3],
                            float xAxis[3]) = 0;
  virtual std::uint32_t askViewAnnotations(std::uint64_t view) = 0;
  /// The geometry the annotation points to, raised to bodies.
  virtual std::uint32_t askReferencedGeometry(std::uint64_t annotation) = 0;
  virtual std::uint32_t askComponentCaptures(std::uint64_t component) = 0;
  virtual int askBranchNodeCount(std::uint64_t branch) = 0;
  virtual bool askBranchNode(std::uint64_t branch, int i, std::uint64_t& node) = 0;
  virtual bool isLeaf(std::uint64_t id) = 0;
  virtual const char* askNodeTypeName(std::uint64_t node) = 0;
  virtual bool isNodeOfType(std::uint64_t node, const char* typeName) = 0;
  /// 16 doubles; the identity unless the leaf is a "LEAFMATRIX" the kit answers.
  virtual const double* askLeafMatrix(std::uint64_t leaf) = 0;
  virtual const char* askLeafString(std::uint64_t leaf) = 0;
  virtual double askLeafDouble(std::uint64_t leaf) = 0;
  virtual int askLeafInteger(std::uint64_t leaf) = 0;
  virtual char askLeafChar(std::uint64_t leaf) = 0;
  virtual bool askLeafBool(std::uint64_t leaf) = 0;
  virtual std::uint64_t askLeafGeometry(std::uint64_t leaf) = 0;
  virtual bool askLeaderHeadSymbol(std::uint64_t annotation, std::int64_t& symbol) = 0;
  /// Null when the annotation is no dimension or has no replacement value.
  virtual const char* askDimensionFakeValue(std::uint64_t annotation) = 0;
  virtual bool createComponent(std::uint64_t parent, std::uint64_t& component,
                               std::uint64_t& instance, const double matrix[16],
                               const char* name) = 0;
  virtual bool createInstance(std::uint64_t parent, std::uint64_t prototype,
                              std::uint64_t& instance, const double matrix[16]) = 0;
  /// One triangle face: positions and normals three floats a vertex, indices
  /// three a triangle. A failing material attribute does not fail the call.
  virtual bool addMeshBody(std::uint64_t component, std::uint32_t vertexCount,
                           const float* positions, const float* normals, std::uint32_t indexCount,
                           const std::uint32_t* indices, std::uint64_t materialId) = 0;
  /// The inverse conversions of `askMaterial`; materialId is the kit's
  /// 32-bit id, zero-extended.
  virtual bool defineMaterial(std::uint64_t& materialId, const char* name, const float color1[3],
                              const float color2[3], const float color3[3], float factor1,
                              float factor2) = 0;
  /// INTEGER and BOOL as integer attributes, REAL as real ones, anything else
  /// as its text; field 0 is the key.
  virtual bool addVariantAttribute(std::uint64_t id, const std::string& key,
                                   const qz::qzVariant& value) = 0;
  virtual bool setAttributeFromVariant(std::uint64_t id, int attributeIndex,
                                       const qz::qzVariant& value) = 0;
  /// Starts the kit kernel; called once after the implementation is bound,
  /// before the first load. True when the kit is ready for loads.
  virtual bool startKernel() = 0;

protected:
  qzCoreTechnoInterface();
  qzCoreTechnoInterface(const qzCoreTechnoInterface&) = delete;
  qzCoreTechnoInterface& operator=(const qzCoreTechnoInterface&) = delete;
};

} // namespace qzCt
