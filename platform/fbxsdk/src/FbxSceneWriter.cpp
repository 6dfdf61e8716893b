/*
 * Writes a scene to a binary FBX file from a list of objects gathered beforehand.
 * FbxSceneWriter::write builds a SceneWriter for a single run, which collects the nodes and the
 * objects connected to them, then writes the header, the objects and last the connections. These
 * stages share mOrder, which gives the records and their counts, and mWritten, which decides what
 * connections may name. Objects are tied together by id, with 0 for the file's own root. A cancel,
 * a content that fails to load or an output error ends the run with false.
 */
#include "FbxSceneWriter.h"

#include "FbxBinaryWriter.h"
#include "FbxOpaqueAttribute.h"
#include "FileBytes.h"

#include <fbxsdk/FbxFileTexture.h>
#include <fbxsdk/FbxGlobalSettings.h>
#include <fbxsdk/FbxMesh.h>
#include <fbxsdk/FbxNode.h>
#include <fbxsdk/FbxNull.h>
#include <fbxsdk/FbxNurbsCurve.h>
#include <fbxsdk/FbxObjectMetaData.h>
#include <fbxsdk/FbxScene.h>
#include <fbxsdk/FbxSurfaceLambert.h>

#include <cstdio>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace fbxsdk_impl {
namespace {

constexpr const char kCreator[] = "Qz3DReview fbxsdk stand-in 2019.5 Release (0)";
// Videos are not objects of the scene; their ids are their texture's with
// this bit set, which no unique id reaches.
constexpr std::int64_t kVideoIdBit = std::int64_t(1) << 62;

// ByVertice is how the format itself spells this mode, so the spelling has to stay. Modes without
// a case come out as NoMappingInformation.
const char* mappingName(FbxLayerElement::EMappingMode mode) {
  switch (mode) {
  case FbxLayerElement::eByControlPoint:
    return "ByVertice";
  case FbxLayerElement::eByPolygonVertex:
    return "ByPolygonVertex";
  case FbxLayerElement::eByPolygon:
    return "ByPolygon";
  case FbxLayerElement::eByEdge:
    return "ByEdge";
  case FbxLayerElement::eAllSame:
    return "AllSame";
  default:
    return "NoMappingInformation";
  }
}

const char* referenceName(FbxLayerElement::EReferenceMode mode) {
  switch (mode) {
  case FbxLayerElement::eIndex:
    return "Index";
  case FbxLayerElement::eIndexToDirect:
    return "IndexToDirect";
  default:
    return "Direct";
  }
}

// "name\0\1Class": the binary form's object name.
std::string objectName(const FbxObject& object, const char* kind) {
  // Appended piece by piece because the zero byte in the middle would end a C string. For a node
  // called Cube and the kind Model the result has 4 + 2 + 5 = 11 bytes.
  std::string name = object.GetName();
  name.push_back('\0');
  name.push_back('\1');
  name += kind;
  return name;
}

// Only labels the Model record: the data of a mesh or curve is a Geometry record of its own,
// linked to the node by writeConnections. A node with no attribute, or with one of a kind not
// listed, is labelled Null.
const char* modelSubclass(const FbxNodeAttribute* attribute) {
  if (!attribute) return "Null";
  switch (attribute->GetAttributeType()) {
  case FbxNodeAttribute::eMesh:
    return "Mesh";
  case FbxNodeAttribute::eNurbsCurve:
    return "NurbsCurve";
  case FbxNodeAttribute::eCamera:
    return "Camera";
  case FbxNodeAttribute::eLight:
    return "Light";
  case FbxNodeAttribute::eSkeleton:
    return "LimbNode";
  default:
    return "Null";
  }
}

// Good for one write: the lists and flags at the end start empty and write does not reset them, so
// a second call on the same object would carry over the first one's nodes, videos and errors.
class SceneWriter {
public:
  SceneWriter(FbxScene& scene, const FbxWriteOptions& options, const FbxSceneWriter::Progress& progress)
      : mScene(scene), mOptions(options), mProgress(progress) {}

  // The order of the stages matters. collect fills mOrder and settles mRootIsModel, from which the
  // header takes its counts, and writeObjects fills mVideos, which writeConnections needs.
  // `cancelled` lets the caller tell a cancel from a failure, as both return false with an error
  // text.
  bool write(const std::string& path, std::string& error, bool& cancelled) {
    cancelled = false;
    collect();
    if (!mOut.open(path)) {
      error = mOut.error();
      return false;
    }
    writeHeader();
    writeObjects();
    // Tested before the content error, so a cancel wins when both happen at the same object:
    // writeObjects still calls progress after a failed load. finish runs on these two early exits
    // as well, though the connections are then left out.
    if (mCancelled) {
      cancelled = true;
      mOut.finish();
      error = "export cancelled";
      return false;
    }
    if (!mContentError.empty()) {
      mOut.finish();
      error = mContentError;
      return false;
    }
    writeConnections();
    mOut.beginRecord("Takes");
    mOut.beginRecord("Current");
    mOut.string("");
    mOut.endRecord();
    mOut.endRecord();
    if (!mOut.finish()) {
      error = mOut.error();
      return false;
    }
    return true;
  }

private:
  bool isRootModel() const { return mRootIsModel; }

  // Id 0 stands for the file's root. The scene's root node shares it unless mRootIsModel is set,
  // so collect has to settle that flag before an id is asked for.
  std::int64_t idOf(const FbxObject* object) const {
    if (object == mScene.GetRootNode() && !mRootIsModel) return 0;
    return static_cast<std::int64_t>(object->GetUniqueID());
  }

  // A kind accepted here also needs a branch in writeObjects and a name in recordKind. Otherwise
  // writeConnections would name an id that has no record, and the counts in Definitions would miss
  // it. Textures need both options, since they hang on materials.
  bool wanted(const FbxObject* object) const {
    if (FbxCast<FbxNode>(object) || FbxCast<FbxObjectMetaData>(object)) return true;
    if (FbxCast<FbxMesh>(object) || FbxCast<FbxNurbsCurve>(object) || FbxCast<FbxNull>(object)) return true;
    if (FbxCast<FbxSurfaceLambert>(object)) return mOptions.materials;
    if (FbxCast<FbxFileTexture>(object)) return mOptions.materials && mOptions.textures;
    return false;
  }

  // The nodes in pre-order, then everything their connections reach.
  void collect() {
    FbxNode* root = mScene.GetRootNode();
    // A bare root gets no Model record and its children connect straight to id 0. A transform
    // other than identity (tolerance 0.0), an attribute or a material would be lost that way, so
    // each of them turns the root into a Model.
    mRootIsModel = !root->EvaluateLocalTransform().IsIdentity(0.0) || root->GetNodeAttribute() ||
                   root->GetMaterialCount() > 0;
    // An explicit stack instead of recursion, so a deep hierarchy does not use up the call stack.
    std::vector<FbxNode*> pending(1, root);
    while (!pending.empty()) {
      FbxNode* node = pending.back();
      pending.pop_back();
      add(node);
      // Pushed last to first so that the first child is popped next. A root with children A and B,
      // where A has a child C, is visited as root, A, C, B.
      for (int i = node->GetChildCount() - 1; i >= 0; --i) pending.push_back(node->GetChild(i));
      mNodes.push_back(node);
    }
    // add appends to mOrder while this loop runs, so the size is read anew on each turn and an
    // index is used, because growth would invalidate iterators. This is how a material found on a
    // node is in turn searched for its textures.
    for (std::size_t i = 0; i < mOrder.size(); ++i) {
      const FbxObject* object = mOrder[i];
      // Begins with RootProperty, for connections to the object as a whole, and goes on to its
      // other properties. writeConnections walks the same way, so what is collected here is met
      // again there.
      for (FbxProperty property = object->RootProperty; property.IsValid();
           property = property.IsRoot() ? object->GetFirstProperty() : object->GetNextProperty(property))
        for (int k = 0; k < property.GetSrcObjectCount(); ++k) {
          FbxObject* source = property.GetSrcObject(k);
          if (wanted(source)) add(source);
        }
    }
  }

  void add(FbxObject* object) {
    // insert tells whether the object is new, so one that several others share, such as a
    // material, gets a single record, and a cycle of connections cannot keep collect running.
    if (mWritten.insert(object).second) mOrder.push_back(object);
  }

  bool progress(float percentage) {
    // Without a callback the export goes on. A refusal stays in mCancelled, which write reads
    // after writeObjects has returned.
    if (mProgress && !mProgress(percentage)) mCancelled = true;
    return !mCancelled;
  }

  void writeHeader() {
    mOut.beginRecord("FBXHeaderExtension");
    mOut.beginRecord("FBXHeaderVersion");
    mOut.int32(1003);
    mOut.endRecord();
    mOut.beginRecord("FBXVersion");
    mOut.int32(static_cast<std::int32_t>(FbxBinaryWriter::kVersion));
    mOut.endRecord();
    mOut.beginRecord("Creator");
    mOut.string(kCreator);
    mOut.endRecord();
    mOut.endRecord();
    mOut.beginRecord("Creator");
    mOut.string(kCreator);
    mOut.endRecord();

    const FbxGlobalSettings& settings = mScene.GetGlobalSettings();
    double up[3], front[3], side[3];
    settings.GetAxisSystem().GetAxes(up, front, side);
    // Finds the first component that is not zero and the sign of it: {0, 0, -1} gives axis 2 with
    // sign -1. A vector of zeros gives axis 0 with sign 1.
    const auto axis = [](const double v[3], int& sign) {
      for (int i = 0; i < 3; ++i)
        if (v[i] != 0.0) {
          sign = v[i] > 0 ? 1 : -1;
          return i;
        }
      sign = 1;
      return 0;
    };
    int upSign, frontSign, sideSign;
    const int upAxis = axis(up, upSign), frontAxis = axis(front, frontSign), sideAxis = axis(side, sideSign);
    // The scale factor and its multiplier are folded into one number because the file gets a
    // single UnitScaleFactor: 2.54 with a multiplier of 10 is written as 25.4.
    const double unit = settings.GetSystemUnit().GetScaleFactor() * settings.GetSystemUnit().GetMultiplier();
    mOut.beginRecord("GlobalSettings");
    mOut.beginRecord("Version");
    mOut.int32(1000);
    mOut.endRecord();
    mOut.beginRecord("Properties70");
    const auto integer = [&](const char* name, int value) {
      mOut.beginRecord("P");
      mOut.string(name);
      mOut.string("int");
      mOut.string("Integer");
      mOut.string("");
      mOut.int32(value);
      mOut.endRecord();
    };
    const auto number = [&](const char* name, double value) {
      mOut.beginRecord("P");
      mOut.string(name);
      mOut.string("double");
      mOut.string("Number");
      mOut.string("");
      mOut.real64(value);
      mOut.endRecord();
    };
    integer("UpAxis", upAxis);
    integer("UpAxisSign", upSign);
    integer("FrontAxis", frontAxis);
    integer("FrontAxisSign", frontSign);
    integer("CoordAxis", sideAxis);
    integer("CoordAxisSign", sideSign);
    integer("OriginalUpAxis", upAxis);
    integer("OriginalUpAxisSign", upSign);
    number("UnitScaleFactor", unit);
    number("OriginalUnitScaleFactor", unit);
    mOut.endRecord();
    mOut.endRecord();

    mOut.beginRecord("Documents");
    mOut.beginRecord("Count");
    mOut.int32(1);
    mOut.endRecord();
    mOut.beginRecord("Document");
    mOut.int64(static_cast<std::int64_t>(mScene.GetUniqueID()));
    mOut.string("");
    mOut.string("Scene");
    // The same 0 that idOf gives a bare root and that writeConnections uses as the parent of a
    // root written as a Model.
    mOut.beginRecord("RootNode");
    mOut.int64(0);
    mOut.endRecord();
    mOut.endRecord();
    mOut.endRecord();
    mOut.beginRecord("References");
    mOut.markBlock();
    mOut.endRecord();
    writeDefinitions();
  }

  void writeDefinitions() {
    std::map<std::string, int> counts;
    for (const FbxObject* object : mOrder) {
      const char* kind = recordKind(object);
      if (kind) ++counts[kind];
      // Counted even if the texture's file turns out to be unreadable, since writeTexture then
      // still writes the Video record, just without Content.
      if (FbxCast<FbxFileTexture>(object) && mOptions.embedMedia) ++counts["Video"];
    }
    // Starts at 1 for GlobalSettings, which joins the map only after the sum and so is not counted
    // twice. Two models and one mesh give a total of 4.
    int total = 1;
    for (const auto& entry : counts) total += entry.second;
    mOut.beginRecord("Definitions");
    mOut.beginRecord("Version");
    mOut.int32(100);
    mOut.endRecord();
    mOut.beginRecord("Count");
    mOut.int32(total);
    mOut.endRecord();
    counts["GlobalSettings"] = 1;
    for (const auto& [kind, count] : counts) {
      mOut.beginRecord("ObjectType");
      mOut.string(kind);
      mOut.beginRecord("Count");
      mOut.int32(count);
      mOut.endRecord();
      mOut.endRecord();
    }
    mOut.endRecord();
  }

  // These names have to match those passed to beginObject, or the counts would not fit the
  // records. A bare root gives null and stays uncounted, just as writeObjects skips it.
  const char* recordKind(const FbxObject* object) const {
    if (const auto* node = FbxCast<FbxNode>(object))
      return node == mScene.GetRootNode() && !mRootIsModel ? nullptr : "Model";
    if (FbxCast<FbxMesh>(object) || FbxCast<FbxNurbsCurve>(object)) return "Geometry";
    if (FbxCast<FbxNull>(object)) return "NodeAttribute";
    if (FbxCast<FbxSurfaceLambert>(object)) return "Material";
    if (FbxCast<FbxFileTexture>(object)) return "Texture";
    if (FbxCast<FbxObjectMetaData>(object)) return "ObjectMetaData";
    return nullptr;
  }

  void writeObjects() {
    mOut.beginRecord("Objects");
    mOut.markBlock();
    const std::size_t total = mOrder.size();
    // A failed output or content load ends the loop early. For a failed output neither mCancelled
    // nor mContentError is set, so write carries on to its last finish, whose result decides.
    for (std::size_t i = 0; i < total && mOut.ok() && mContentError.empty(); ++i) {
      FbxObject* object = mOrder[i];
      if (auto* node = FbxCast<FbxNode>(object)) {
        if (node != mScene.GetRootNode() || mRootIsModel) writeModel(*node);
      } else if (auto* mesh = FbxCast<FbxMesh>(object)) {
        writeWithContent(*mesh, [&] { writeMesh(*mesh); });
      } else if (auto* curve = FbxCast<FbxNurbsCurve>(object)) {
        writeWithContent(*curve, [&] { writeCurve(*curve); });
      } else if (auto* null = FbxCast<FbxNull>(object)) {
        writeNull(*null);
      } else if (auto* material = FbxCast<FbxSurfaceLambert>(object)) {
        writeMaterial(*material);
      } else if (auto* texture = FbxCast<FbxFileTexture>(object)) {
        writeTexture(*texture);
      } else if (auto* metadata = FbxCast<FbxObjectMetaData>(object)) {
        writeMetadata(*metadata);
      }
      // Objects take the first 90 percent: with four of them the callback sees 22.5, 45, 67.5 and
      // 90. Skipped objects such as a bare root count too. Refusing at the last object still
      // cancels the export.
      if (!progress(90.0f * static_cast<float>(i + 1) / static_cast<float>(total))) break;
    }
    mOut.endRecord();
  }

  // Loads content that is not in memory just for the time of the write and unloads it again, so
  // large scenes need not be held whole. Content that was loaded before stays loaded.
  template <class F> void writeWithContent(FbxObject& object, F write) {
    const bool wasLoaded = object.ContentIsLoaded();
    if (!wasLoaded && !object.ContentLoad()) {
      // Nothing of the object has been written at this point, so no record is left half done. The
      // text ends the loop in writeObjects and becomes the error of write.
      mContentError = std::string("the content of ") + object.GetName() + " could not be loaded from the peripheral";
      return;
    }
    write();
    if (!wasLoaded) object.ContentUnload();
  }

  // Leaves the record open: the caller adds the child records and has to close it with endRecord.
  void beginObject(const char* kind, const FbxObject& object, const char* subclass) {
    mOut.beginRecord(kind);
    mOut.int64(idOf(&object));
    mOut.string(objectName(object, kind));
    mOut.string(subclass);
  }

  void leaf(const char* name, std::int32_t value) {
    mOut.beginRecord(name);
    mOut.int32(value);
    mOut.endRecord();
  }
  void leaf(const char* name, const std::string& value) {
    mOut.beginRecord(name);
    mOut.string(value);
    mOut.endRecord();
  }

  void writeProperties(const FbxObject& object) {
    mOut.beginRecord("Properties70");
    mOut.markBlock();
    for (FbxProperty property = object.GetFirstProperty(); property.IsValid();
         property = object.GetNextProperty(property))
      writeProperty(property);
    mOut.endRecord();
  }

  void writeProperty(const FbxProperty& property) {
    const FbxDataType type = property.GetPropertyDataType();
    const EFbxType kind = type.GetType();
    // The range test relies on the order of the EFbxType values. Other kinds are dropped before
    // the P record is begun, so no record without a value appears.
    const bool storable = (kind >= eFbxChar && kind <= eFbxString) || kind == eFbxTime;
    if (!storable) return;
    const bool animatable = property.GetFlag(FbxProperty::eAnimatable);
    const bool user = property.GetFlag(FbxProperty::eUserDefined);
    mOut.beginRecord("P");
    mOut.string(property.GetNameAsCStr());
    mOut.string(type.GetName());
    mOut.string(property.GetLabel());
    // With neither flag an empty string is written rather than nothing, which keeps the value in
    // fifth place after name, type, label and flags.
    mOut.string(animatable && user ? "A+U" : animatable ? "A" : user ? "U" : "");
    switch (kind) {
    case eFbxString:
      mOut.string(property.Get<FbxString>().str());
      break;
    case eFbxFloat:
    case eFbxHalfFloat:
      mOut.real32(property.Get<float>());
      break;
    case eFbxDouble:
      mOut.real64(property.Get<double>());
      break;
    case eFbxDouble2: {
      const FbxDouble2 v = property.Get<FbxDouble2>();
      for (double d : v.mData) mOut.real64(d);
      break;
    }
    case eFbxDouble3: {
      const FbxDouble3 v = property.Get<FbxDouble3>();
      for (double d : v.mData) mOut.real64(d);
      break;
    }
    case eFbxDouble4: {
      const FbxDouble4 v = property.Get<FbxDouble4>();
      for (double d : v.mData) mOut.real64(d);
      break;
    }
    case eFbxDouble4x4: {
      const FbxDouble4x4 v = property.Get<FbxDouble4x4>();
      for (const FbxDouble4& row : v.mData)
        for (double d : row.mData) mOut.real64(d);
      break;
    }
    case eFbxUInt:
    case eFbxLongLong:
    case eFbxTime:
      // Unsigned 32-bit values go out as 64-bit ones because the upper half of their range does
      // not fit an int32: 4000000000 stays positive this way.
      mOut.int64(property.Get<std::int64_t>());
      break;
    case eFbxULongLong:
      // The bits are kept, not the number: values from 2^63 up appear negative in the file, the
      // largest one as -1.
      mOut.int64(static_cast<std::int64_t>(property.Get<std::uint64_t>()));
      break;
    default:
      // Takes the storable kinds that have no case above; they share one 32-bit form.
      mOut.int32(property.Get<int>());
      break;
    }
    mOut.endRecord();
  }

  void writeModel(FbxNode& node) {
    beginObject("Model", node, modelSubclass(node.GetNodeAttribute()));
    leaf("Version", 232);
    writeProperties(node);
    mOut.beginRecord("Shading");
    mOut.boolean(true);
    mOut.endRecord();
    leaf("Culling", std::string("CullingOff"));
    mOut.endRecord();
  }

  void writeMesh(const FbxMesh& mesh) {
    beginObject("Geometry", mesh, "Mesh");
    const int points = mesh.GetControlPointsCount();
    std::vector<double> vertices;
    vertices.reserve(static_cast<std::size_t>(points) * 3);
    for (int i = 0; i < points; ++i) {
      const FbxVector4 p = mesh.GetControlPointAt(i);
      // The fourth component is left out, so 8 control points give 24 numbers.
      vertices.insert(vertices.end(), {p[0], p[1], p[2]});
    }
    mOut.beginRecord("Vertices");
    mOut.real64s(vertices.data(), vertices.size());
    mOut.endRecord();
    std::vector<std::int32_t> corners;
    corners.reserve(static_cast<std::size_t>(mesh.GetPolygonVertexCount()));
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
      const int size = mesh.GetPolygonSize(p);
      for (int k = 0; k < size; ++k) {
        const int index = mesh.GetPolygonVertex(p, k);
        // The last corner of a polygon is stored as its complement.
        corners.push_back(k + 1 == size ? ~index : index);
      }
    }
    mOut.beginRecord("PolygonVertexIndex");
    mOut.int32s(corners.data(), corners.size());
    mOut.endRecord();
    leaf("GeometryVersion", 124);
    writeLayers(mesh);
    mOut.endRecord();
  }

  void writeCurve(const FbxNurbsCurve& curve) {
    beginObject("Geometry", curve, "NurbsCurve");
    leaf("Type", std::string("NurbsCurve"));
    leaf("NurbsCurveVersion", 100);
    leaf("Order", 4);
    leaf("Dimension", 3);
    leaf("Form", std::string("Open"));
    leaf("Rational", 0);
    std::vector<double> points;
    for (int i = 0; i < curve.GetControlPointsCount(); ++i) {
      const FbxVector4 p = curve.GetControlPointAt(i);
      // Four numbers per point here, with p[3] kept, unlike the three that writeMesh stores.
      points.insert(points.end(), {p[0], p[1], p[2], p[3]});
    }
    mOut.beginRecord("Points");
    mOut.real64s(points.data(), points.size());
    mOut.endRecord();
    mOut.beginRecord("KnotVector");
    mOut.real64s(nullptr, 0);
    mOut.endRecord();
    mOut.endRecord();
  }

  struct ElementEntry {
    const FbxLayerElement* element;
    const char* recordName;
    // Counts within one recordName, so a normal element and a UV element can both have 0. The
    // Layer records refer to an element by this pair of name and number.
    int typedIndex;
  };

  void writeLayers(const FbxLayerContainer& geometry) {
    // Each element once, numbered per kind in the order the layers name them.
    std::vector<ElementEntry> elements;
    std::unordered_map<const FbxLayerElement*, std::size_t> known;
    std::map<std::string, int> perKind;
    // Skips kinds a layer lacks and elements seen before. If two layers share their normals and
    // each has its own UV set, the result is one LayerElementNormal numbered 0 and two
    // LayerElementUV numbered 0 and 1.
    const auto note = [&](const FbxLayerElement* element, const char* recordName) {
      if (!element || known.count(element)) return;
      // The size is taken before the push below, so it is the index the new entry is about to get.
      known.emplace(element, elements.size());
      elements.push_back({element, recordName, perKind[recordName]++});
    };
    for (int l = 0; l < geometry.GetLayerCount(); ++l) {
      const FbxLayer* layer = geometry.GetLayer(l);
      note(layer->GetNormals(), "LayerElementNormal");
      note(layer->GetBinormals(), "LayerElementBinormal");
      note(layer->GetTangents(), "LayerElementTangent");
      note(layer->GetMaterials(), "LayerElementMaterial");
      for (const FbxLayerElementUV* uvs : layer->GetUVSets()) note(uvs, "LayerElementUV");
    }
    for (const ElementEntry& entry : elements) writeElement(entry);
    for (int l = 0; l < geometry.GetLayerCount(); ++l) {
      const FbxLayer* layer = geometry.GetLayer(l);
      mOut.beginRecord("Layer");
      mOut.int32(l);
      leaf("Version", 100);
      const auto reference = [&](const FbxLayerElement* element) {
        if (!element) return;
        // The lookup finds every element, because the first loop noted the same getters of the
        // same layers. A kind added to one of the two lists has to be added to the other.
        const ElementEntry& entry = elements[known.at(element)];
        mOut.beginRecord("LayerElement");
        leaf("Type", std::string(entry.recordName));
        leaf("TypedIndex", entry.typedIndex);
        mOut.endRecord();
      };
      reference(layer->GetNormals());
      reference(layer->GetBinormals());
      reference(layer->GetTangents());
      reference(layer->GetMaterials());
      for (const FbxLayerElementUV* uvs : layer->GetUVSets()) reference(uvs);
      mOut.markBlock();
      mOut.endRecord();
    }
  }

  void writeElement(const ElementEntry& entry) {
    const FbxLayerElement& element = *entry.element;
    mOut.beginRecord(entry.recordName);
    mOut.int32(entry.typedIndex);
    leaf("Version", 101);
    leaf("Name", std::string(element.GetName()));
    leaf("MappingInformationType", std::string(mappingName(element.GetMappingMode())));
    leaf("ReferenceInformationType", std::string(referenceName(element.GetReferenceMode())));
    const auto& indices = element.GetIndexArray();
    // Both eIndex and eIndexToDirect count as indexed and get an index record next to the data.
    const bool indexed = element.GetReferenceMode() != FbxLayerElement::eDirect;
    const auto vectors = [&](const char* data, const char* index, int components) {
      // This cast holds only for elements made of FbxVector4, which is why UVs, made of
      // FbxVector2, have a case of their own instead of using this lambda.
      const auto& direct = static_cast<const FbxLayerElementTemplate<FbxVector4>&>(element).GetDirectArray();
      std::vector<double> items;
      items.reserve(static_cast<std::size_t>(direct.GetCount()) * static_cast<std::size_t>(components));
      for (int i = 0; i < direct.GetCount(); ++i) {
        const FbxVector4 v = direct.GetAt(i);
        // Flattens the vectors and drops what lies beyond `components`: 6 normals with 3
        // components become 18 numbers.
        for (int c = 0; c < components; ++c) items.push_back(v[static_cast<std::size_t>(c)]);
      }
      mOut.beginRecord(data);
      mOut.real64s(items.data(), items.size());
      mOut.endRecord();
      if (indexed) {
        mOut.beginRecord(index);
        mOut.int32s(indices.GetArray(), static_cast<std::size_t>(indices.GetCount()));
        mOut.endRecord();
      }
    };
    switch (element.GetType()) {
    case FbxLayerElement::eNormal:
      vectors("Normals", "NormalsIndex", 3);
      break;
    case FbxLayerElement::eBiNormal:
      vectors("Binormals", "BinormalsIndex", 3);
      break;
    case FbxLayerElement::eTangent:
      vectors("Tangents", "TangentsIndex", 3);
      break;
    case FbxLayerElement::eUV: {
      const auto& direct = static_cast<const FbxLayerElementUV&>(element).GetDirectArray();
      std::vector<double> items;
      items.reserve(static_cast<std::size_t>(direct.GetCount()) * 2);
      for (int i = 0; i < direct.GetCount(); ++i) {
        const FbxVector2 v = direct.GetAt(i);
        items.insert(items.end(), {v[0], v[1]});
      }
      mOut.beginRecord("UV");
      mOut.real64s(items.data(), items.size());
      mOut.endRecord();
      if (indexed) {
        mOut.beginRecord("UVIndex");
        mOut.int32s(indices.GetArray(), static_cast<std::size_t>(indices.GetCount()));
        mOut.endRecord();
      }
      break;
    }
    case FbxLayerElement::eMaterial:
      mOut.beginRecord("Materials");
      // The material numbers are in the index array, so it is written whatever the reference mode
      // says and the direct array is left out.
      mOut.int32s(indices.GetArray(), static_cast<std::size_t>(indices.GetCount()));
      mOut.endRecord();
      break;
    default:
      break;
    }
    mOut.endRecord();
  }

  void writeNull(const FbxNull& null) {
    beginObject("NodeAttribute", null, "Null");
    leaf("TypeFlags", std::string("Null"));
    mOut.endRecord();
  }

  void writeMaterial(const FbxSurfaceLambert& material) {
    beginObject("Material", material, "");
    leaf("Version", 102);
    // Written from the property, not from the C++ type, since classes derived from
    // FbxSurfaceLambert, such as Phong materials, come through here too.
    leaf("ShadingModel", material.ShadingModel.Get().str());
    leaf("MultiLayer", 0);
    writeProperties(material);
    mOut.endRecord();
  }

  void writeTexture(const FbxFileTexture& texture) {
    const std::string fileName = texture.GetFileName();
    // An empty relative name falls back to the full file name, so RelativeFilename is blank only
    // if that is empty as well.
    const std::string relative = *texture.GetRelativeFileName() ? texture.GetRelativeFileName() : fileName;
    beginObject("Texture", texture, "");
    leaf("Type", std::string("TextureVideoClip"));
    leaf("Version", 202);
    leaf("TextureName", objectName(texture, "Texture"));
    writeProperties(texture);
    // The length 7 is needed because the literal begins with a zero byte, at which the plain
    // constructor would stop. The text equals the name of the Video record below, so a change to
    // one needs the same change to the other.
    leaf("Media", std::string(texture.GetName()) + std::string("\0\1Video", 7));
    leaf("FileName", fileName);
    leaf("RelativeFilename", relative);
    mOut.beginRecord("ModelUVTranslation");
    mOut.real64(texture.GetTranslationU());
    mOut.real64(texture.GetTranslationV());
    mOut.endRecord();
    mOut.beginRecord("ModelUVScaling");
    mOut.real64(texture.GetScaleU());
    mOut.real64(texture.GetScaleV());
    mOut.endRecord();
    leaf("Texture_Alpha_Source", std::string("None"));
    mOut.endRecord();
    // Without embedding the texture has only its paths. The Video record is a sibling within
    // Objects, so the Texture record had to be closed first.
    if (!mOptions.embedMedia) return;

    mOut.beginRecord("Video");
    // For a texture with id 7 this is 2^62 + 7, the same sum that writeConnections forms again to
    // link the two.
    mOut.int64(idOf(&texture) | kVideoIdBit);
    mOut.string(std::string(texture.GetName()) + std::string("\0\1Video", 7));
    mOut.string("Clip");
    leaf("Type", std::string("Clip"));
    mOut.beginRecord("Properties70");
    mOut.beginRecord("P");
    mOut.string("Path");
    mOut.string("KString");
    mOut.string("XRefUrl");
    mOut.string("");
    mOut.string(fileName);
    mOut.endRecord();
    mOut.endRecord();
    leaf("UseMipMap", 0);
    leaf("Filename", fileName);
    leaf("RelativeFilename", relative);
    // A texture whose file cannot be read is written without content.
    std::string bytes;
    if (readWholeFile(fileName, bytes)) {
      mOut.beginRecord("Content");
      mOut.raw(bytes);
      mOut.endRecord();
    }
    mOut.endRecord();
    // Remembered with or without Content, as the record exists either way and needs its
    // connection.
    mVideos.push_back(&texture);
  }

  void writeMetadata(const FbxObjectMetaData& metadata) {
    beginObject("ObjectMetaData", metadata, "");
    leaf("Version", 100);
    writeProperties(metadata);
    mOut.endRecord();
  }

  // The source is the child and the destination its parent. "OO" joins two objects, while "OP"
  // joins an object to a property of the destination, whose name follows as a fourth value.
  void connection(const char* kind, std::int64_t source, std::int64_t destination, const char* property = nullptr) {
    mOut.beginRecord("C");
    mOut.string(kind);
    mOut.int64(source);
    mOut.int64(destination);
    if (property) mOut.string(property);
    mOut.endRecord();
  }

  void writeConnections() {
    mOut.beginRecord("Connections");
    mOut.markBlock();
    FbxNode* root = mScene.GetRootNode();
    // A root written as a Model is itself a child of the file's root; otherwise idOf gives it 0
    // and its children land there directly.
    if (mRootIsModel) connection("OO", idOf(root), 0);
    // Children are linked in the order of their parent's list, so the order of siblings is kept in
    // the file.
    for (const FbxNode* node : mNodes)
      for (int i = 0; i < node->GetChildCount(); ++i) connection("OO", idOf(node->GetChild(i)), idOf(node));
    for (const FbxObject* object : mOrder) {
      for (FbxProperty property = object->RootProperty; property.IsValid();
           property = property.IsRoot() ? object->GetFirstProperty() : object->GetNextProperty(property)) {
        for (int k = 0; k < property.GetSrcObjectCount(); ++k) {
          const FbxObject* source = property.GetSrcObject(k);
          // Sources that wanted turned down have no record, so a connection to them would point
          // nowhere.
          if (!mWritten.count(source)) continue;
          // The root's metadata stays on the file's root.
          const bool toFileRoot = object == root && mRootIsModel && FbxCast<FbxObjectMetaData>(source);
          // For a bare root idOf is 0 already, so its metadata ends up in the same place in both
          // cases.
          const std::int64_t destination = toFileRoot ? 0 : idOf(object);
          // A texture 12 that feeds DiffuseColor of material 9 becomes "OP", 12, 9,
          // "DiffuseColor"; the material's own link to a node carries no property name.
          if (property.IsRoot())
            connection("OO", idOf(source), destination);
          else
            connection("OP", idOf(source), destination, property.GetNameAsCStr());
        }
      }
    }
    for (const FbxFileTexture* texture : mVideos) connection("OO", idOf(texture) | kVideoIdBit, idOf(texture));
    mOut.endRecord();
  }

  FbxScene& mScene;
  FbxWriteOptions mOptions;
  // A reference, not a copy, so the callback has to outlive this object.
  const FbxSceneWriter::Progress& mProgress;
  FbxBinaryWriter mOut;
  std::vector<FbxObject*> mOrder;
  std::unordered_set<const FbxObject*> mWritten;
  std::vector<const FbxNode*> mNodes;
  std::vector<const FbxFileTexture*> mVideos;
  bool mRootIsModel = false;
  bool mCancelled = false;
  std::string mContentError;
};

} // namespace

FbxSceneWriter::FbxSceneWriter(FbxScene& scene, const FbxWriteOptions& options, Progress progress)
    : mScene(scene), mOptions(options), mProgress(std::move(progress)) {}

bool FbxSceneWriter::write(const std::string& path, std::string& error, bool& cancelled) {
  // The SceneWriter is a temporary, so each call starts with fresh lists and flags, and the
  // callback it refers to lasts until write returns.
  return SceneWriter(mScene, mOptions, mProgress).write(path, error, cancelled);
}

} // namespace fbxsdk_impl
