#pragma once

#include <qzCoreTechno/qzCoreTechnoExport.h>
#include <qzCoreTechno/qzFaceInfo.h>

#include <qzSceneGraph/qzAnnotationMetaData.h>
#include <qzSceneGraph/qzAnnotationRaster.h>
#include <qzSceneGraph/qzAnnotationText.h>
#include <qzSceneGraph/qzCoreMeshDriver.h>
#include <qzSceneGraph/qzGenericTransformation.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzMetadataInterface.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzSpatial.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <Wm4/ColorRGB.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qzCt {
class qzCoreTechnoInterface;
}

namespace qz {

class qzIndexBuffer;
class qzInstanceDefId;
class qzNode;
class qzTriMesh;
class qzVertexBuffer;

/// Keys of an annotation's metadata map: the kit entities it refers to, and
/// the number of the group of annotations that share geometry. Constants of
/// the header, not objects of the library, so that no copy of the library
/// loaded beside another constructs them twice.
inline constexpr char sReferencedEntities[] = "ReferencedEntities";
inline constexpr char sAnnotationGroup[] = "AnnotationGroup";

/// The mesh driver of native CAD files. It parses no format itself: the CAD
/// kit behind `qzCt::qzCoreTechnoInterface` (taken afresh from
/// `getCoreTechnoInterface` at every load) opens, walks and tessellates the
/// file, and the driver turns the kit's object tree into scene nodes:
/// a `qzScene` at the top, `qzNode`s for components, `qzXRefNode`s for
/// components kept in other files, body nodes holding one `qzGeometry` per
/// material group, and clones sharing the built buffers wherever the kit
/// places the same object again.
///
/// Failures of a load answer false with one message (code, -1, text) in the
/// driver's list: 1 no kit interface, 2 the kit refused the file, 3 the
/// tessellation parameters could not be read, 4 the object counts could not
/// be read, 5 the walk failed (also after a cancel). Diagnostics of the build
/// are single lines on the standard output; DEBUG lines qualified "ct" and
/// "cthbranch" report what the walk skipped.
///
/// One driver per process (the CAD library makes and registers it). The
/// driver keeps one load's state in its members and the kit holds one model
/// at a time: one load at a time, on the calling thread; nothing is locked.
/// Objects appended to the caller's list belong to the caller (counted
/// references); nothing built by one load is kept for the next.
class QZCORETECHNO_EXPORT qzCaoMeshDriver : public qzCoreMeshDriver {
public:
  using tMetadataList = std::vector<qzPointer<qzMetadataInterface>>;
  using tGeometryList = std::vector<qzPointer<qzGeometry>>;
  using tTransform = qzGenericTransformation<float>;

  /// The state of one load, made and destroyed by loadCoreTechnoFile.
  /// Destroying it releases every cached object and the face records (the
  /// kit's tessellations must have been released before).
  class QZCORETECHNO_EXPORT Session {
  public:
    Session(qzCt::qzCoreTechnoInterface* kit, tObjects* out, qzProgressNotifierInterface* notifier);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    /// Asks the kit for the tessellation of every face and makes one vertex
    /// buffer (positions and normals) and one 32-bit index buffer sized to
    /// the totals. No buffers come out when a total is 0. False for no face,
    /// a kit failure, faces of different vertex formats, or totals the
    /// buffers cannot hold.
    bool buildBuffersAndInitializeTesselation(const std::vector<std::uint64_t>& faces,
                                              qzPointer<qzVertexBuffer>& vertices,
                                              qzPointer<qzIndexBuffer>& indices);
    /// One face; the buffers are made even for counts of 0.
    bool buildFaceBuffers(std::uint64_t face, qzPointer<qzVertexBuffer>& vertices,
                          qzPointer<qzIndexBuffer>& indices);
    /// Lets the kit free every face's tessellation and empties faceInfos.
    void releaseTesselation();
    /// Tells the notifier how far the load is; false once the user cancelled.
    bool reportProgress();

    qzCt::qzCoreTechnoInterface* ctInterface;
    tObjects* output;
    qzProgressNotifierInterface* progress;
    std::vector<qzCt::qzFaceInfo> faceInfos;
    std::map<std::uint64_t, qzPointer<qzSpatial>> bodyCache;
    std::map<std::uint64_t, qzPointer<qzSpatial>> componentCache;
    std::map<std::int32_t, qzPointer<qzMaterialState>> materialCache;
    std::map<std::uint32_t, qzPointer<qzMaterialState>> colorCache;
    std::map<std::uint64_t, qzPointer<qzGeometry>> faceGeometryCache;
    std::uint32_t loadFlags;
    std::uint32_t faceTotal = 0;
    /// Faces built so far.
    std::uint32_t faceDone = 0;
    std::uint32_t componentTotal = 0;
    std::uint32_t componentDone = 0;
    std::uint32_t instanceTotal = 0;
    bool loadMetadata = false;
    bool loadAnnotations = false;
    bool returnOriginalAnnotationData = false;
    /// The default material of this load: the driver's, or a fresh
    /// default-constructed one when the driver has none.
    qzPointer<qzMaterialState> defaultMaterial;
    /// The components whose children are being walked.
    std::set<std::uint64_t> componentsInWalk;
    /// Parse steps open on the walk's stack.
    int walkDepth = 0;
  };

  /// What the walk hands down to each element it visits.
  class QZCORETECHNO_EXPORT ParseState {
  public:
    ParseState();
    ~ParseState();
    ParseState(const ParseState& other);
    ParseState& operator=(const ParseState& other);
    /// The state of a child: the place in the tree (file, ids, parent,
    /// material, transformation, kinds) is inherited, what belongs to the
    /// instance (metadata, names, counters, flags) starts afresh.
    ParseState makeChild() const;

    const std::string* fileName = nullptr;
    qzVariant::qzVariantMapImpl metadata;
    std::string name;
    std::string originalName;
    std::uint64_t objectId = 0;
    std::uint64_t instanceId = 0;
    std::uint64_t parentComponentId = 0;
    qzSpatial* parent = nullptr;
    qzPointer<qzMaterialState> material;
    std::int32_t bodyCount = 0;
    std::int32_t faceCount = 0;
    tTransform transform;
    /// 0 part, 1 assembly, 2 component, 3 the main object.
    std::int32_t kind = 3;
    std::int32_t parentKind = 3;
    bool hasSiblings = false;
    bool visible = true;
  };

  /// Turns the variant map of one annotation's branch tree (as
  /// HBranchSaxParserToVariant builds it) into a text or raster annotation:
  /// the kind from "_Type", then position, frame, leaders, measure lines and
  /// the composed text. Failures are DEBUG lines qualified "cthbranch" and
  /// make readAnnotation answer null. Lives for one annotation; borrows the
  /// tag table and the map, which must outlive it.
  class QZCORETECHNO_EXPORT MarkupReader {
  public:
    using tMap = qzVariant::qzVariantMapImpl;
    using tStyle = qzAnnotationText::TextProperties;
    using tLines = qzAnnotationText::tLines;

    MarkupReader(const std::map<std::string, std::string>& markupTexts, const tMap& branch);

    /// The annotation, or null when the type is unsupported or a required
    /// entry is missing.
    qzPointer<qzAnnotationInterface> readAnnotation();
    void createAnnotation(bool raster);
    /// Name, position ("Properties/Matrix"), frame, and the text style under
    /// "Properties/"; false when the position or the frame type is missing.
    bool readCommonProperties();
    void readLeaders();
    /// One measure leader when every coordinate and both symbol sides are there.
    void readDimensionLines();
    /// Overrides style with the style entries under prefix.
    static void readTextProperties(const tMap& map, const std::string& prefix, tStyle& style);
    /// Appends the lines of the block under prefix; nothing without a text.
    void readTextBlock(const tMap& map, const std::string& prefix, tLines& out) const;
    /// The string with every known tag replaced by its text and every other
    /// tag removed; a "<" that is never closed drops the rest.
    std::string convertMarkup(const std::string& source) const;
    static void appendLines(tLines& destination, const tLines& source, bool join);
    /// Before, prefix, main and after on one line, above and below on lines
    /// of their own, into the text's lines.
    void assembleLines(const tLines& above, const tLines& before, const tLines& prefix, const tLines& main,
                       const tLines& after, const tLines& below);
    bool readDimensionValue();
    bool readToleranceFrames();
    static std::string formatDimensionNumber(double value, unsigned char step, char decimals, bool explicitSign,
                                             unsigned char precision);
    /// The GD&T tag table the driver starts with (126 tags).
    static std::map<std::string, std::string> defaultMarkupTexts();

    const std::map<std::string, std::string>& markupTexts;
    const tMap& branch;
    qzPointer<qzAnnotationInterface> annotation;
    /// The annotation when it is a text (or a raster), else null.
    qzAnnotationText* text = nullptr;
    qzAnnotationRaster* raster = nullptr;
  };

  /// The state of one save through the kit.
  struct CTSaveCtx {
    std::map<const qzInstanceDefId*, std::uint64_t> instanceDefinitions;
    std::map<const qzMaterialState*, std::uint64_t> materials;
    qzProgressNotifierInterface* progress = nullptr;
    std::vector<float> positions;
    std::vector<float> normals;
    std::map<std::string, std::uint32_t> componentNames;
    /// Levels of nodes above the one being built.
    int depth = 0;
  };

  qzCaoMeshDriver();
  ~qzCaoMeshDriver() override;

  /// False: CAD files are read from a path only.
  bool loadMeshes(tObjects& out, qzIoDevice& device, qzProgressNotifierInterface* notifier,
                  const qzVariant::qzVariantMapImpl& options, qzCatalog<qzImage>& images) const override;
  /// Loads the file (or its copy in the "sandboxdirectory" option's folder,
  /// which is deleted afterwards) and appends the top-level nodes to out.
  /// The image catalogue is not used.
  bool loadMeshes(tObjects& out, const std::string& path, qzProgressNotifierInterface* notifier,
                  const qzVariant::qzVariantMapImpl& options, qzCatalog<qzImage>& images) const override;
  /// False, with a message and a WARNING line: the kit writes files only.
  bool saveMeshes(const tObjects& objects, qzIoDevice& device, qzProgressNotifierInterface* notifier,
                  const qzVariant::qzVariantMapImpl& options, bool append) const override;
  /// Rebuilds the one spatial in objects as a kit model and lets the kit
  /// save it in the format of the path's extension ("stp", "step", "jt",
  /// "ct"). False, with nothing written, for several objects, a non-spatial,
  /// append, no kit, a failed build or a cancel. The kit's model is unloaded
  /// on every path. options is not read.
  bool saveMeshes(const tObjects& objects, const std::string& path, qzProgressNotifierInterface* notifier,
                  const qzVariant::qzVariantMapImpl& options, bool append) const override;

  // Tessellation quality. A value that was not set is taken from the kit at
  // every load (and stored, so the getters give what was in force); units
  // are the kit's. Unset keeps the value and drops the mark.
  void setMaxFaceSag(double value);
  void setMaxFaceLength(double value);
  void setMaxFaceAngle(double value);
  void setHighTesselationQuality(bool high);
  void unsetMaxFaceSag() { mMaxFaceSagSet = false; }
  void unsetMaxFaceLength() { mMaxFaceLengthSet = false; }
  void unsetMaxFaceAngle() { mMaxFaceAngleSet = false; }
  void unsetQuality() { mQualitySet = false; }
  double getMaxFaceSag() const { return mMaxFaceSag; }
  double getMaxFaceLength() const { return mMaxFaceLength; }
  double getMaxFaceAngle() const { return mMaxFaceAngle; }
  bool isHighTesselationQuality() const { return mHighTesselationQuality; }
  bool isMaxFaceSagSet() const { return mMaxFaceSagSet; }
  bool isMaxFaceLengthSet() const { return mMaxFaceLengthSet; }
  bool isMaxFaceAngleSet() const { return mMaxFaceAngleSet; }
  bool isQualitySet() const { return mQualitySet; }

  /// The material of whatever has none of its own; the driver holds one
  /// reference. Null is accepted: loads then use a fresh default material.
  qzMaterialState* getDefaultMaterial() const { return mDefaultMaterial.get(); }
  void setDefaultMaterial(qzMaterialState* material);

  /// The strict order of material groups: diffuse, specular, shininess,
  /// alpha, specular level, ambient; emissive, glow and id take no part.
  /// Null sorts last.
  static bool lessMaterial(const qzMaterialState* a, const qzMaterialState* b);

protected:
  /// Sets the kit's external-reference flag for "jt", "3dxml", "x_t", "igs"
  /// and "step" (extension lower-cased by the caller).
  virtual void updateCtFlagBeforeLoad(const std::string& extension, unsigned int& loadFlags);
  virtual bool loadCoreTechnoFile(tObjects& out, const std::string& path,
                                  const qzVariant::qzVariantMapImpl& options, int loadFlags,
                                  qzProgressNotifierInterface* notifier);
  /// A new material from the kit's colours; shininess and alpha as given,
  /// the specular level of the load's default material. unused is ignored.
  virtual qzMaterialState* createMaterial(const Wm4::ColorRGB& diffuse, const Wm4::ColorRGB& ambient,
                                          const Wm4::ColorRGB& specular, float shininess, float alpha,
                                          float unused);

  // The building operations: each makes new objects (the caller takes the
  // first reference) and never attaches them to parent.
  virtual qzSpatial* addIntermediateNode(std::uint64_t bodyId, qzSpatial* nameSource, qzSpatial* child,
                                         std::int32_t bodyNumber);
  virtual qzSpatial* addBody(std::uint64_t bodyId, std::uint64_t instanceId, const std::string& name,
                             const tTransform& transform, const tMetadataList& metadata,
                             const tGeometryList& geometries, qzNode* parent, bool asNode,
                             std::int32_t bodyNumber, bool shown);
  /// Hooks for derived drivers, called after a component or an external
  /// reference was placed; empty here.
  virtual void onComponent(std::uint64_t objectId, std::uint64_t parentComponentId, const tTransform& transform,
                           const tMetadataList& metadata, const std::string& objectName, bool hidden);
  virtual void onXrefComponent(std::uint64_t objectId, std::uint64_t parentComponentId,
                               const tTransform& transform, const tMetadataList& metadata,
                               const std::string& objectName, const std::string& externalFile, bool hidden);
  virtual qzSpatial* addXRefComponent(std::uint64_t objectId, const std::string& name, const tTransform& transform,
                                      const tMetadataList& metadata, const std::string& externalFileUtf8);
  /// A qzNode under a parent, a qzScene (colour (0, 1, 0)) at the top.
  virtual qzSpatial* addComponent(std::uint64_t objectId, const std::string& name, const tTransform& transform,
                                  const tMetadataList& metadata, bool hasParent, bool isPart, bool isAssembly);
  virtual qzSpatial* instanciateBody(std::uint64_t instanceId, qzNode* parent, const tTransform& transform,
                                     const std::string& name, std::uint64_t objectId, qzSpatial* built,
                                     const qzVariant::qzVariantMapImpl& instanceAttributes);
  virtual qzSpatial* instanciateFace(std::uint64_t instanceId, qzNode* parent, const tTransform& transform,
                                     const std::string& name, std::uint64_t objectId, qzSpatial* built,
                                     const qzVariant::qzVariantMapImpl& instanceAttributes);
  virtual qzGeometry* instanciateGeometry(qzGeometry* built);
  /// A clone of built (sharing every buffer and state below it) placed
  /// with the instance's transformation, name and attributes; null when
  /// built is null or cannot be cloned.
  virtual qzSpatial* instanciateComponent(std::uint64_t instanceId, qzNode* parent, const tTransform& transform,
                                          const std::string& name, std::uint64_t objectId, qzSpatial* built,
                                          const qzVariant::qzVariantMapImpl& instanceAttributes);

  /// A clone of the spatial and of its subtree whose geometries share the
  /// source's buffers, material and texture states. Null on failure.
  qzSpatial* cloneForInstancing(const qzSpatial* source);

  // Geometry of the kit's tessellation.
  /// One geometry per material group of the body's faces.
  bool buildGeometries(tGeometryList& out, std::uint64_t bodyId, const std::string& bodyName,
                       std::int32_t bodyNumber, const qzPointer<qzMaterialState>& inherited);
  /// The geometry of a face met outside a body.
  bool buildGeometry(qzPointer<qzGeometry>& out, std::uint64_t faceId, const std::string& faceName,
                     std::int32_t faceNumber);
  /// Copies the face record at position into the geometry's buffers at the
  /// running offsets, which move on. A face whose record is inconsistent
  /// (indices beyond its vertices, a missing array, a count that overruns
  /// the buffers) is refused with false.
  bool buildFace(std::uint64_t faceId, qzGeometry& geometry, std::uint32_t& vertexOffset,
                 std::uint32_t& indexOffset, std::size_t position);
  /// The object's own material (by kit material id, else by colour id),
  /// cached for the load. False when the object has none.
  bool getMaterial(std::uint64_t objectId, qzPointer<qzMaterialState>& material);
  /// Semantic, annotation and instance metadata of an object, each when present.
  void createSpatialMetadatas(std::uint64_t objectId, tMetadataList& out, bool withAnnotations,
                              const qzVariant::qzVariantMapImpl* instanceAttributes);

  // Attributes into variant maps; nothing without the load's metadata option.
  void readSemanticMetadata(std::uint64_t objectId, qzVariant::qzVariantMapImpl& map);
  void readNamedValueAttributes(std::uint64_t objectId, int attributeIndex, qzVariant::qzVariantMapImpl& map);
  void readFieldAttributes(std::uint64_t objectId, int attributeIndex, qzVariant::qzVariantMapImpl& map);
  void readSingleFieldAttributes(std::uint64_t objectId, int attributeIndex, qzVariant::qzVariantMapImpl& map);
  /// The component's annotation views appended to metadata (made when
  /// null and a view list exists); nothing without the load's annotation option.
  void readAnnotationMetadata(std::uint64_t componentId, qzPointer<qzAnnotationMetaData>& metadata);
  /// Reads one annotation's branch and appends the annotation when it is
  /// kept; the raw map goes to rawMaps when given (also for dropped ones).
  void parseAnnotation(std::uint64_t annotationId, std::vector<qzPointer<qzAnnotationInterface>>& annotations,
                       qzVariant::qzVariantListImpl* rawMaps);
  /// Numbers ("AnnotationGroup", from 1) the groups of two or more
  /// annotations linked by shared "ReferencedEntities".
  static void updateAnnotationGeometryReferences(std::vector<qzPointer<qzAnnotationInterface>>& annotations);

  // Saving through the kit.
  bool buildCtSaveModelRecurse(const qzSpatial* spatial, std::uint64_t& componentId, std::uint64_t parentComponentId,
                               CTSaveCtx& context);
  bool writeSemanticMetadata(std::uint64_t objectId, const qzVariant::qzVariantMapImpl& map);
  /// The mesh's triangles as one kit body in the component; true, and no
  /// body, for a mesh without vertex or index buffer.
  bool addMeshBody(const qzTriMesh& mesh, std::uint64_t componentId, CTSaveCtx& context);
  static std::string makeUniqueComponentName(CTSaveCtx& context, const std::string& name);
  void writeStandardAttribute(std::uint64_t objectId, int attributeIndex, qzVariant::qzVariantMapImpl& flatMap);
  bool writeVariantAttribute(const qzVariant& value, const std::string& key, std::uint64_t objectId);

  // The walk of the kit's tree; false stops it.
  bool parseMainObject(std::uint64_t mainObjectId, const std::string& fileName);
  bool parseElement(ParseState& state);
  bool parseInstance(ParseState& state);
  bool parseBody(ParseState& state);
  bool parseFace(ParseState& state);
  bool parseComponent(ParseState& state);
  bool parsePart(ParseState& state);
  bool parseAssembly(ParseState& state);
  bool parseUnloadedComponent(ParseState& state);
  bool parseUnloadedAssembly(ParseState& state);
  bool parseUnloadedPart(ParseState& state);

  using tParseFunction = bool (qzCaoMeshDriver::*)(ParseState&);

  qzPointer<qzMaterialState> mDefaultMaterial;
  std::map<std::int32_t, tParseFunction> mParseFunctions;
  std::map<std::string, std::string> mMarkupTexts;
  Session* mSession = nullptr;
  qzCt::qzCoreTechnoInterface* mCtInterface = nullptr;
  double mMaxFaceSag = 0;
  double mMaxFaceLength = 0;
  double mMaxFaceAngle = 0;
  bool mHighTesselationQuality = false;
  bool mQualitySet = false;
  bool mMaxFaceSagSet = false;
  bool mMaxFaceLengthSet = false;
  bool mMaxFaceAngleSet = false;
  bool mLoadGeometry = true;
  bool mAddFileNameToMetadata = true;

private:
  bool load(tObjects& out, const std::string& path, qzProgressNotifierInterface* notifier,
            const qzVariant::qzVariantMapImpl& options);
  bool setTesselationParameters();
  void getObjectName(std::uint64_t objectId, std::string& name) const;
  void getObjectOriginalName(std::uint64_t objectId, std::string& name) const;
  /// Parses a child of the given type; false also for a type with no entry.
  bool dispatch(int type, ParseState& state);
  qzMaterialState* loadDefaultMaterial() const;
};

} // namespace qz
