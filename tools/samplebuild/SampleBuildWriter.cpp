/*
 * Turns the in-memory sample assembly into a build on disk: a database dump, packed meshes,
 * culling and low-definition data, and a pack of JSON documents, either as a folder or as one
 * package file. The package path writes a temporary folder through the folder path and then packs
 * what it finds there. The four folder steps run in sequence and stop at the first failure, but
 * none reads another's output; each derives its data again from the same assembly. What holds the
 * outputs together is therefore numbering: source models by shape index + 1, and documents by
 * names such as "part12", which the database lists and the document pack defines. Change a
 * numbering or a name in one step and its counterpart must change too.
 */
#include "SampleBuildWriter.h"

#include "SampleAssembly.h"
#include "SampleShapes.h"

#include <DaemonRelayCore/ServersSwissKnife.h>
#include <JsonKit/Json2Variant.h>
#include <LiveGenCore/DynamicLowDefFileStreaming.h>
#include <LiveGenCore/GeometryFormatDriver.h>
#include <LiveGenCore/UniversalQebDriver.h>
#include <LiveGenCore/ofBuildProperties.h>
#include <LiveGenCore/ofGeometryPacker.h>
#include <LiveGenCore/ofMirror.h>
#include <LiveGenCore/ofVisiblerFileStreaming.h>
#include <LiveGenCore/ofVisiblerIdTranslator.h>
#include <MigrationEngine/JsonDocumentPackWriter.h>
#include <MigrationEngine/ParcelaWriter.h>
#include <qzCompress/qzIoDeviceCompressFactory.h>
#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreConnectionParameters.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>
#include <qzSceneGraph/qzAnnotationText.h>
#include <qzSceneGraph/qzAnnotationView.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzIoDeviceByteContainer.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>
#include <qzSystem/qzSystemUtils.h>
#include <qzSystem/qzVariantListImpl.h>

#include <Wm4/Box3.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include <stdlib.h>

namespace qz::sample {

namespace {

namespace fs = std::filesystem;

// Shared by the coarse mesh file and the document pack, so a change here alters how both are
// compressed.
constexpr std::int32_t kLzmaFilter = 259;
// A source model has two ids: its build id, shape index + 1, and this base plus the build id.
// Shape index 4 gives 5 and 10005. The SourceModels and Geometries rows both compute the second
// one, and they join only while the two sums agree.
constexpr std::uint32_t kSourceModelIdBase = 10000;
/// Of the groups below a machine's instance.
constexpr std::uint32_t kGroupDepth = 3;
/// Document types of the metadata lists.
constexpr int kPartDocument = 3;
// Parts, links and instances share one table, and their ids overlap: there is a part 1 and a link
// 1. The type number is what keeps such rows apart.
constexpr int kLinkDocument = 4;
constexpr int kInstanceDocument = 6;
constexpr int kAttachedDocument = 2;
constexpr int kConfDocument = 5;
/// Of an instance: it exists, and its part has annotation views.
constexpr int kInstanceStatus = 1;
// A bit of its own, ORed with kInstanceStatus: an annotated instance gets 1 | 256 = 257. The
// column is an int2, so a further flag has to stay below 32768.
constexpr int kAnnotatedStatus = 256;
/// The annotation view type of every view.
constexpr int kAnnotationViewType = 1;

/// The attached documents: plain texts, on the machine and on every station.
struct SampleAttachment {
  // Also forms the document name, "attached1" for id 1, which the database rows and the document
  // pack both spell out.
  std::uint32_t mId;
  const char* mName;
  const char* mDescription;
  std::uint32_t mDepth; ///< of the instances that carry it, below the machine
  // Goes unchanged into the document's "datab64" field; nothing here encodes it.
  const char* mBase64;  ///< the text's bytes
};
// The depths count from the machine, so machineDepth() is added before comparing them with an
// instance's. The station sheet's 1 matches depth 1 in the standard sample and depth 2 under a
// plant.
constexpr SampleAttachment kAttachments[] = {
    // "Sample machine: assembly notes.\nStations are numbered from the drive end.\n"
    {1, "Assembly notes.txt", "How the machine is put together", 0,
     "U2FtcGxlIG1hY2hpbmU6IGFzc2VtYmx5IG5vdGVzLgpTdGF0aW9ucyBhcmUgbnVtYmVyZWQgZnJvbSB0aGUgZHJpdmUgZW5kLgo="},
    // "Station sheet: check the unit fixings before each run.\n"
    {2, "Station sheet.txt", "Checks before a run", 1,
     "U3RhdGlvbiBzaGVldDogY2hlY2sgdGhlIHVuaXQgZml4aW5ncyBiZWZvcmUgZWFjaCBydW4uCg=="}};

// Gives a complete bytea literal, quotes included, with eight hex digits per float. 1.0f is stored
// as 00 00 80 3f and so gives '\x0000803f'. The bytes are copied in the host's order, so the
// result is little-endian only on a little-endian host.
std::string floatsHex(const std::vector<float>& values) {
  static const char* const sDigits = "0123456789abcdef";
  std::string text = "'\\x";
  for (const float value : values) {
    unsigned char bytes[4];
    std::memcpy(bytes, &value, 4); // little-endian, as the readers take it
    for (const unsigned char byte : bytes) {
      text += sDigits[byte >> 4];
      text += sDigits[byte & 15];
    }
  }
  return text + "'";
}

// The same literal for bytes that are already in their final order: 0a ff gives '\x0aff', and an
// empty vector gives '\x', an empty bytea.
std::string bytesHex(const std::vector<std::uint8_t>& bytes) {
  static const char* const sDigits = "0123456789abcdef";
  std::string text = "'\\x";
  for (const std::uint8_t byte : bytes) {
    text += sDigits[byte >> 4];
    text += sDigits[byte & 15];
  }
  return text + "'";
}

/// Translation then the 3 x 3 identity, as instances and links are placed.
std::vector<float> placement(const std::array<float, 3>& at) {
  // Twelve floats, hence 48 bytes in the xform columns. Nothing in the assembly is rotated, which
  // is why the identity can be fixed here.
  return {at[0], at[1], at[2], 1, 0, 0, 0, 1, 0, 0, 0, 1};
}

// Quotes are doubled, so O'Ring becomes 'O''Ring'. Backslashes pass through as they are, which
// suits PostgreSQL's standard strings and keeps the escapes of the JSON text intact.
std::string sqlText(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

/// The runs of consecutive ids of sorted ids, as their first and last.
std::vector<std::pair<std::uint32_t, std::uint32_t>> runs(const std::vector<std::uint32_t>& ids) {
  // The ids must be ascending and free of duplicates. 1,2,3,7,9,10 gives (1,3), (7,7), (9,10). A
  // repeated id would open a new run, because it is not the last id + 1, and would then be listed
  // twice. No ids give no runs.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  for (const std::uint32_t id : ids) {
    if (!out.empty() && out.back().second + 1 == id) out.back().second = id;
    else out.emplace_back(id, id);
  }
  return out;
}

/// Sorted ids in the mixed form: the count, then single ids and runs whose
/// first id has bit 31 set, followed by their last id.
std::string mixedRange(const std::vector<std::uint32_t>& ids) {
  // The leading number counts the ids, not the array elements that follow. 1,2,3,7 gives
  // ARRAY[4,-2147483647,3,7]: four ids, the run 1 to 3, then 7 alone. Setting bit 31 makes an int4
  // negative, so the first id is written as low - 2^31, computed in 64 bits because the unsigned
  // type could not hold the result. No ids give ARRAY[0].
  std::string text = "ARRAY[" + std::to_string(ids.size());
  for (const auto& [low, high] : runs(ids)) {
    if (low == high) text += "," + std::to_string(low);
    else text += "," + std::to_string(std::int64_t(low) - 2147483648ll) + "," + std::to_string(high);
  }
  return text + "]::int4[]";
}

/// Sorted ids as inclusive pairs, one per run.
std::string rangePairs(const std::vector<std::uint32_t>& ids) {
  // Unlike the mixed form there is no count, and a single id is written twice: 5 gives '{5,5}'. No
  // ids give '{}', which the cast turns into an empty array.
  std::string text;
  for (const auto& [low, high] : runs(ids))
    text += (text.empty() ? "" : ",") + std::to_string(low) + "," + std::to_string(high);
  return "'{" + text + "}'::int4[]";
}

/// An effectivity of the lines' key: the lines a child is used in, or the
/// one a configuration accepts.
qz::qzVariant lineEffectivity(const std::vector<std::string>& lines) {
  // The result is a map with one key whose value is a list, even for a single line. A station in
  // the machine's second row gives {"Line": ["Compact", "Full"]}, and the compact configuration
  // gives {"Line": ["Compact"]}.
  qz::qzVariant::qzVariantListImpl values;
  for (const std::string& line : lines) values.push_back(qz::qzVariant(line));
  qz::qzVariant::qzVariantMapImpl effectivity;
  effectivity[SampleAssembly::kLineKey] = qz::qzVariant(std::move(values));
  return qz::qzVariant(std::move(effectivity));
}

/// The view of one note, drawn in a plane facing the front (-x): its x
/// axis to the right (-y), y up (z).
qz::qzPointer<qz::qzAnnotationView> annotationView(const SampleAnnotation& annotation) {
  qz::qzPointer<qz::qzAnnotationView> view(new qz::qzAnnotationView());
  view->SetName(annotation.mViewName);
  view->mNormal = Wm4::Vector3<float>(-1, 0, 0);
  view->mAxis = Wm4::Vector3<float>(0, -1, 0);
  // Takes a point of the part's frame to (right, up, towards the viewer): (-400, 780, 200) becomes
  // (-780, 200, 400). It has to agree with mNormal and mAxis above, and the note and its leader
  // must both pass through it, or the arrow would miss its point.
  const auto inPlane = [](const std::array<float, 3>& at) { return Wm4::Vector3<float>(-at[1], at[2], -at[0]); };
  qz::qzPointer<qz::qzAnnotationText> text(new qz::qzAnnotationText());
  text->SetName(annotation.mViewName);
  text->setText(annotation.mText);
  text->mPosition = inPlane(annotation.mPosition);
  text->mLeaders.emplace_back(inPlane(annotation.mLeader));
  text->mLeaders.back().mHead = qz::qzAnnotationInterface::HEAD_ARROW;
  view->mAnnotations.push_back(text);
  return view;
}

/// `object` as the mesh driver streams it, compressed by `method`.
bool streamed(qz::qzObject* object, of::ofBuildProperties::CompressionMethod method, std::vector<char>& bytes) {
  // The bytes of an earlier call are dropped first, and a save that yields no bytes counts as a
  // failure, so a caller that gets true has something to store. After false the contents of
  // `bytes` mean nothing.
  of::UniversalQebDriver writer(of::UniversalQebDriver::Compressors | of::UniversalQebDriver::LzmaSingleThread);
  writer.configureUniversalDriver(method, {}, {});
  bytes.clear();
  qz::qzIoDeviceByteContainer<std::vector<char>> device(bytes);
  return writer.editMeshDriver() && writer.editMeshDriver()->saveMeshes({object}, device, nullptr, {}, false) &&
         !bytes.empty();
}

// The 0 is a position in the source model's own material list, not a material id. databaseScript()
// gives each source model a list of exactly one material, so 0 is the one position that exists.
// The fine and the coarse mesh carry the same name.
std::string meshName(const ShapeSpec& shape) {
  // Material index 0 of the source model's list.
  return of::ofMirror::PreFixNameWithMaterialId(SampleShapes::FamilyName(shape.mFamily), 0);
}

/// The scene of source model `buildId`: a node named by it holding the mesh.
qz::qzPointer<qz::qzNode> modelScene(const ShapeSpec& shape, std::uint32_t buildId, bool coarse) {
  // The node name is the build id in decimal, "1" for the first shape. writeGeometry() passes the
  // same number to the packer beside the fine scene, so the two must not drift apart.
  qz::qzPointer<qz::qzNode> node = new qz::qzNode();
  node->SetName(std::to_string(buildId));
  node->attachChild(SampleShapes::Mesh(shape, coarse, meshName(shape)));
  return node;
}

// Keeps just the hex digits of the UUID and lowers their case, so dashes or braces drop out and
// the name is a plain PostgreSQL identifier. With the 32 digits of a UUID it has 47 characters,
// under the server's limit of 63.
std::string randomName() {
  std::string name = "qz_samplebuild_";
  // The casts matter: isxdigit and tolower are undefined for a negative char.
  for (const char c : qz::qzSystemUtils::CreateUuid(false))
    if (std::isxdigit(static_cast<unsigned char>(c))) name += char(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

} // namespace

// Derived from buildProperties() so that the package header cannot disagree with the database.
// Only string values pass, which leaves out the lists "fullaabb", "limitaabb" and "tags".
qz::qzVariant::qzVariantMapImpl SampleBuildWriter::packageProperties() const {
  qz::qzVariant::qzVariantMapImpl header;
  for (const auto& [key, value] : buildProperties())
    if (value.getType() == qz::qzVariant::STRING) header[key] = value;
  return header;
}

// Reads neither clock nor random source: the generation date is a constant, so the same assembly
// gives the same properties on each run.
qz::qzVariant::qzVariantMapImpl SampleBuildWriter::buildProperties() const {
  qz::qzVariant::qzVariantMapImpl properties;
  properties["buildid"] = std::string(kBuildId);
  properties["projectid"] = std::string(kProjectId);
  properties["buildversion"] = std::string(kBuildVersion);
  properties["buildcomment"] = std::string("Sample machine");
  properties["projectcomment"] = std::string("Sample project");
  properties["generationdate"] = std::string("2026-01-01T00:00:00");
  // Has to name the method that writeGeometry() really streams the meshes with, which is CL_Lzma
  // there as well.
  properties["compressionlevel"] = of::ofBuildProperties::CompressionMethodToString(of::ofBuildProperties::CL_Lzma);
  properties["normalformat"] = of::ofBuildProperties::NormalFormatToString(of::ofBuildProperties::NF_xyz32);
  properties["qzstreamversion"] = std::string("6.32");
  properties["unit"] = std::string("millimeter");
  properties["sourcemodelmirrorversion"] = std::string("1");
  properties["rootpartnumber"] = mAssembly.part(mAssembly.root().mPartId).mNumber;
  const std::array<float, 6> box = mAssembly.fullBox();
  // Both lists interleave low and high per axis (x low, x high, y low and so on), while fullBox()
  // gives three minima and then three maxima. The limit box adds half the extent plus 100 on each
  // side: an axis from 0 to 200 has a margin of 200 and so reaches from -200 to 400. The fixed 100
  // keeps some room even on a flat axis.
  qz::qzVariant::qzVariantListImpl full, limit;
  for (int k = 0; k < 3; ++k) {
    const float low = box[std::size_t(k)], high = box[std::size_t(k + 3)], margin = (high - low) * 0.5f + 100;
    full.push_back(qz::qzVariant(low));
    full.push_back(qz::qzVariant(high));
    limit.push_back(qz::qzVariant(low - margin));
    limit.push_back(qz::qzVariant(high + margin));
  }
  properties["fullaabb"] = full;
  properties["limitaabb"] = limit;
  properties["tags"] = qz::qzVariant::qzVariantListImpl();
  return properties;
}

// Only composes text and needs no server. The schema and the properties row come first; the other
// rows are collected per table and appended at the end. If an annotation view fails to stream,
// `sql` is left with just that first part and must not be run.
bool SampleBuildWriter::databaseScript(std::string& sql, std::string& error) const {
  std::string json;
  qz::json::Json2Variant::Convert(buildProperties(), json, false);
  // The INSERTs below name no columns, so the column order here is a contract with the row()
  // calls. For the two inheriting tables PostgreSQL puts the parent's eleven columns first: a node
  // row has eleven values, and a leaf row has a twelfth for hdtrlcount.
  sql = R"SQL(
CREATE SCHEMA "Metadata";
CREATE SCHEMA "ZeRirAro";
CREATE TABLE "ZeRirAro"."BuildProperties" (id int4 PRIMARY KEY, jsondata json);
CREATE TABLE "ZeRirAro"."SourceModels" (source_model_build_id int4, source_model_id int4, icount int4,
  vcount int4, highdef_version int4, jsondata json);
CREATE TABLE "ZeRirAro"."Geometries" (geom_id int4, xform bytea, aabb bytea, obb bytea,
  source_model_id int4);
CREATE TABLE "ZeRirAro"."Materials" (material_build_id int4, material_data bytea);
CREATE TABLE "ZeRirAro"."SourceModelsMaterials" (source_model_build_id int4, materials int4[]);
CREATE TABLE "Metadata"."PartInstances" (instanceid int4, parentid int4, partid int4, subleafmin int4,
  subleafmax int4, depth int2, statusbitfield int2, linkid int4, instanceclassid int4, instancemdid int4,
  geometryinstanceid int4);
CREATE TABLE "Metadata"."PartInstancesLeaves" (hdtrlcount int4 DEFAULT 0) INHERITS ("Metadata"."PartInstances");
CREATE TABLE "Metadata"."PartInstancesNodes" () INHERITS ("Metadata"."PartInstances");
CREATE TABLE "Metadata"."PartsChildsXform" (partid int4, linkid int4, xform bytea);
CREATE TABLE "Metadata"."AnnotationDoc2Part" (annotationdocid int4, partid int4);
CREATE TABLE "Metadata"."AnnotationViewTypes" (typeid int4, typename text);
CREATE TABLE "Metadata"."AnnotationViews" (annotationviewid int4, annotationdocid int4, viewname text, typeid int4,
  annotationcount int4, uncompressedsize int4, viewdata bytea, usedrasters int4[]);
CREATE TABLE "Metadata"."Rasters" (rasterid int4, rasterdata bytea, ext text);
CREATE TABLE "Metadata"."AttachedDocuments" (attacheddocid int4, attacheddocname text, ts int8 DEFAULT 0);
CREATE TABLE "Metadata"."PartInstances2AttachedDocuments" (instanceid int4, attacheddocid int4);
CREATE TABLE "Metadata"."JsonExistingMetadataDocuments" (doctypeid int2, docid int8, docname text,
  subleavesmixedrange int4[], ts int8);
CREATE TABLE "Metadata"."JsonUnknownMetadataDocuments" (doctypeid int4, docid int8, docname text);
CREATE TABLE "Metadata"."JsonAttachedDocuments" (LIKE "Metadata"."JsonExistingMetadataDocuments");
CREATE TABLE "Metadata"."JsonProjectDocuments" (LIKE "Metadata"."JsonExistingMetadataDocuments");
CREATE TABLE "Metadata"."JsonConfDocuments" (doctypeid int2, docid int8, docname text, ts int8);
CREATE TABLE "Metadata"."ConfiguredLinkIdHierarchyGroups" (linkrangearray int4[], instanceleafmixarray int4[]);
)SQL";
  sql += "INSERT INTO \"ZeRirAro\".\"BuildProperties\" VALUES (1, " + sqlText(json) + ");\n";

  // One INSERT per table, its rows gathered first.
  std::map<std::string, std::string> rows;
  // Joins the rows of a table as (..),(..) under its quoted name, which must be spelled the same
  // in each call. A table that gets no row has no entry, so no INSERT with an empty VALUES list is
  // produced.
  const auto row = [&](const std::string& table, const std::string& values) {
    std::string& text = rows[table];
    text += (text.empty() ? "(" : ",(") + values + ")";
  };

  const auto& shapes = mAssembly.shapes();
  for (std::size_t s = 0; s < shapes.size(); ++s) {
    // Built just to be counted. It must be the full-detail mesh (coarse = false) under the same
    // name, as writeGeometry() packs it, or icount and vcount would not describe the packed
    // geometry.
    const qz::qzPointer<qz::qzTriMesh> mesh = SampleShapes::Mesh(shapes[s], false, meshName(shapes[s]));
    const std::uint32_t buildId = std::uint32_t(s + 1);
    row("\"ZeRirAro\".\"SourceModels\"",
        std::to_string(buildId) + "," + std::to_string(kSourceModelIdBase + buildId) + "," +
            std::to_string(mesh->getIndexBuffer()->GetIndexQuantity()) + "," +
            std::to_string(mesh->getVertexBuffer()->GetVertexQuantity()) + ",1,'{}'");
  }
  for (std::size_t m = 0; m < mAssembly.materials().size(); ++m) {
    const SampleMaterial& material = mAssembly.materials()[m];
    const qz::qzPointer<qz::qzMaterialState> state(new qz::qzMaterialState());
    const auto& c = material.mColour;
    state->setDiffuse(Wm4::ColorRGB(c[0], c[1], c[2]));
    // Ambient is 30 % of the diffuse colour: a red of 0.62 gives 0.186.
    state->setAmbient(Wm4::ColorRGB(c[0] * 0.3f, c[1] * 0.3f, c[2] * 0.3f));
    state->setSpecular(Wm4::ColorRGB(0.5f, 0.5f, 0.5f));
    state->setShininess(32.0f);
    std::vector<std::uint8_t> record;
    of::ofMirror::Material2Db(*state, record);
    row("\"ZeRirAro\".\"Materials\"", std::to_string(m + 1) + "," + bytesHex(record));
  }
  for (const SamplePart& part : mAssembly.parts()) {
    // Links a source model to its one material, both ids starting at 1: shape index 4 with
    // material index 7 gives 5,ARRAY[8]. Assemblies have no shape and get no row here.
    if (part.mShape >= 0)
      row("\"ZeRirAro\".\"SourceModelsMaterials\"",
          std::to_string(part.mShape + 1) + ",ARRAY[" + std::to_string(part.mMaterialIndex + 1) + "]");
    for (const SampleLink& link : part.mChildren)
      row("\"Metadata\".\"PartsChildsXform\"",
          std::to_string(part.mPartId) + "," + std::to_string(link.mLinkId) + "," + floatsHex(placement(link.mOffset)));
  }

  // One annotation document per annotated part, of one view each.
  std::set<std::uint32_t> annotated;
  row("\"Metadata\".\"AnnotationViewTypes\"", std::to_string(kAnnotationViewType) + ",'3D'");
  for (std::size_t a = 0; a < mAssembly.annotations().size(); ++a) {
    const SampleAnnotation& annotation = mAssembly.annotations()[a];
    const std::string id = std::to_string(a + 1);
    const qz::qzPointer<qz::qzAnnotationView> view = annotationView(annotation);
    // The view is streamed twice: the packed bytes are stored, while the raw ones serve only to
    // give the uncompressedsize column its number.
    std::vector<char> packed, plain;
    if (!streamed(view.get(), of::ofBuildProperties::CL_Lzma, packed) ||
        !streamed(view.get(), of::ofBuildProperties::CL_Raw, plain)) {
      error = "could not stream the annotation view of part " + std::to_string(annotation.mPartId);
      return false;
    }
    // Must be filled before the instance loop below, which looks parts up in it to set the
    // annotated status bit.
    annotated.insert(annotation.mPartId);
    row("\"Metadata\".\"AnnotationDoc2Part\"", id + "," + std::to_string(annotation.mPartId));
    // With one view per document, the document id also serves as the view id.
    row("\"Metadata\".\"AnnotationViews\"",
        id + "," + id + "," + sqlText(annotation.mViewName) + "," + std::to_string(kAnnotationViewType) + "," +
            std::to_string(view->mAnnotations.size()) + "," + std::to_string(plain.size()) + "," +
            bytesHex(std::vector<std::uint8_t>(packed.begin(), packed.end())) + ",'{}'");
  }

  // The instances (a leaf is its own geometry instance), and the leaves
  // that every instance of each part holds, for the part's document.
  std::map<std::uint32_t, std::vector<std::uint32_t>> leavesOfPart;
  std::map<std::uint32_t, std::vector<std::uint32_t>> leavesOfLink;
  std::map<std::uint32_t, std::vector<std::uint32_t>> leavesOfAttachment;
  for (const SampleInstance& instance : mAssembly.instances()) {
    const std::string id = std::to_string(instance.mInstanceId);
    // The eight values that leaf and node rows have in common, in the order of the table's
    // columns, with a trailing comma for the rest to follow.
    const std::string columns = id + "," + std::to_string(instance.mParentId) + "," +
                                std::to_string(instance.mPartId) + "," + std::to_string(instance.mSubLeafMin) + "," +
                                std::to_string(instance.mSubLeafMax) + "," + std::to_string(instance.mDepth) +
                                "," +
                                std::to_string(kInstanceStatus | (annotated.count(instance.mPartId) ? kAnnotatedStatus : 0)) +
                                "," + std::to_string(instance.mLinkId) + ",";
    // A leaf's range is just its own id, so leaves and nodes go through the same loop. A part or
    // link used in several places collects one range from each of its instances.
    for (std::uint32_t leaf = instance.mSubLeafMin; leaf <= instance.mSubLeafMax; ++leaf) {
      leavesOfPart[instance.mPartId].push_back(leaf);
      // Link ids start at 1; 0 marks the root, which no link places and which therefore has no
      // link document.
      if (instance.mLinkId != 0) leavesOfLink[instance.mLinkId].push_back(leaf);
    }
    if (!instance.mLeaf) {
      // Class 7 is given to the root and 8 to the other nodes. The node's own id follows as its
      // metadata id, matching the document "instance<id>" listed just below, and the final 0 says
      // it has no geometry.
      row("\"Metadata\".\"PartInstancesNodes\"", columns + (instance.mParentId == 0 ? "7" : "8") + "," + id + ",0");
      std::vector<std::uint32_t> leaves;
      for (std::uint32_t leaf = instance.mSubLeafMin; leaf <= instance.mSubLeafMax; ++leaf) leaves.push_back(leaf);
      // The leaves of a node form one run, so the array has three elements: a group over leaves 1
      // to 8 gives ARRAY[8,-2147483647,8].
      row("\"Metadata\".\"JsonExistingMetadataDocuments\"",
          std::to_string(kInstanceDocument) + "," + id + ",'instance" + id + "'," + mixedRange(leaves) + "," + id);
      for (const SampleAttachment& attachment : kAttachments) {
        if (attachment.mDepth + mAssembly.machineDepth() != instance.mDepth) continue;
        row("\"Metadata\".\"PartInstances2AttachedDocuments\"", id + "," + std::to_string(attachment.mId));
        auto& below = leavesOfAttachment[attachment.mId];
        below.insert(below.end(), leaves.begin(), leaves.end());
      }
      continue;
    }
    // Class 5, metadata id 0 because writeDocuments() writes no instance document for a leaf, the
    // leaf's own id as geometry instance id, and 0 for hdtrlcount.
    row("\"Metadata\".\"PartInstancesLeaves\"", columns + "5,0," + id + ",0");
    const std::array<float, 6> box = mAssembly.leafBox(instance);
    const std::array<float, 3> half = SampleShapes::HalfExtents(mAssembly.shapeOf(instance));
    const auto& at = instance.mPosition;
    // The aabb is six floats, minima then maxima. The obb is fifteen: centre, three unit axes,
    // half extents. As parts are only moved, never turned, both describe the same box. The last
    // value repeats the source model id sum: shape index 4 gives 10005.
    row("\"ZeRirAro\".\"Geometries\"",
        id + "," + floatsHex(placement(at)) + "," + floatsHex(std::vector<float>(box.begin(), box.end())) + "," +
            floatsHex({at[0], at[1], at[2], 1, 0, 0, 0, 1, 0, 0, 0, 1, half[0], half[1], half[2]}) + "," +
            std::to_string(kSourceModelIdBase + std::uint32_t(mAssembly.part(instance.mPartId).mShape) + 1));
  }
  // The leaves by the configured links above them (the links that carry
  // effectivities): what each set of configurations keeps.
  std::map<std::vector<std::uint32_t>, std::vector<std::uint32_t>> leavesOfConfiguredLinks;
  // Maps each link id to whether it carries lines, so that the walk below need not search the
  // parts for a link.
  std::map<std::uint32_t, bool> configured;
  for (const SamplePart& part : mAssembly.parts())
    for (const SampleLink& link : part.mChildren) configured[link.mLinkId] = !link.mLines.empty();
  for (const SampleInstance& leaf : mAssembly.instances()) {
    if (!leaf.mLeaf) continue;
    std::vector<std::uint32_t> links;
    // Climbs from the leaf to the root. Instance ids start at 1, hence the - 1. The test on the
    // link id must stop the walk at the root, whose parent id 0 would otherwise wrap to a huge
    // index.
    for (const SampleInstance* at = &leaf; at->mLinkId != 0; at = &mAssembly.instances()[at->mParentId - 1])
      if (configured[at->mLinkId]) links.push_back(at->mLinkId);
    // Sorting makes the list usable as a key, independent of the order of the climb, and gives
    // rangePairs() the ascending ids it needs.
    std::sort(links.begin(), links.end());
    // Instances are visited by ascending id, so each list is already sorted for mixedRange(). Only
    // the machine's six station links carry lines, and a leaf lies below one of them: a single
    // machine gives six groups of 6 x 8 x 8 = 384 leaves.
    leavesOfConfiguredLinks[links].push_back(leaf.mInstanceId);
  }
  for (const auto& [links, leaves] : leavesOfConfiguredLinks)
    row("\"Metadata\".\"ConfiguredLinkIdHierarchyGroups\"", rangePairs(links) + "," + mixedRange(leaves));
  for (std::size_t c = 0; c < mAssembly.configurations().size(); ++c) {
    const std::string id = std::to_string(c + 1);
    // The document name is the configuration's own id, such as "drive-end", and the last value is
    // its position from 1. writeDocuments() uses the same two as "id" and "ts".
    row("\"Metadata\".\"JsonConfDocuments\"", std::to_string(kConfDocument) + "," + id + "," +
                                                  sqlText(mAssembly.configurations()[c].mId) + "," + id);
  }

  // The part and link documents, each listed with the leaves below it.
  for (auto* lists : {&leavesOfPart, &leavesOfLink}) {
    const bool parts = lists == &leavesOfPart;
    for (auto& [docId, ids] : *lists) {
      // Both steps are needed by runs(): unsorted ids would break up the runs, and duplicates
      // would inflate the count that mixedRange() writes first.
      std::sort(ids.begin(), ids.end());
      ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
      // The name ("part12" or "link12") has to equal the "id" of the document that
      // writeDocuments() adds, and the last value its "ts".
      row("\"Metadata\".\"JsonExistingMetadataDocuments\"",
          std::to_string(parts ? kPartDocument : kLinkDocument) + "," + std::to_string(docId) + ",'" +
              (parts ? "part" : "link") + std::to_string(docId) + "'," + mixedRange(ids) + "," + std::to_string(docId));
    }
  }
  for (const SampleAttachment& attachment : kAttachments) {
    const std::string id = std::to_string(attachment.mId);
    row("\"Metadata\".\"AttachedDocuments\"", id + ",'attached" + id + "'," + id);
    std::vector<std::uint32_t>& ids = leavesOfAttachment[attachment.mId];
    // Instances at one depth never share a leaf, so sorting is enough here and no duplicates have
    // to be removed.
    std::sort(ids.begin(), ids.end());
    row("\"Metadata\".\"JsonAttachedDocuments\"",
        std::to_string(kAttachedDocument) + "," + id + ",'attached" + id + "'," + mixedRange(ids) + "," + id);
  }
  // The map yields the tables in alphabetical order, not in the order they were filled. That works
  // because the schema declares no foreign keys; adding one would make the order matter.
  for (const auto& [table, values] : rows) sql += "INSERT INTO " + table + " VALUES " + values + ";\n";
  return true;
}

// Uses the server only as a workshop: creates a database, fills it, dumps it into the folder and
// drops it. The account in `server` therefore needs the right to create databases.
bool SampleBuildWriter::writeDatabase(const qz::pg::qzPostgreConnectionParameters& server,
                                      const std::string& folderUtf8, std::string& error) const {
  qz::pg::qzPostgreConnectionParameters scratch = server;
  // Only the database name differs from the caller's parameters. A fresh name per call lets
  // several runs share one server.
  scratch.mDbName = randomName();
  if (!qz::pg::qzPostgreConnection::CreatePgDb(scratch)) {
    error = "could not create the scratch database on " + server.mHost + ":" + std::to_string(server.mPort);
    return false;
  }
  bool done = false;
  {
    // The session lives in its own block so that it is gone before the dump and the drop:
    // PostgreSQL refuses to drop a database that still has connections.
    qz::pg::qzPostgreConnection session(scratch);
    if (!session.open()) {
      // Records the error but does not return, as the scratch database exists by now and the drop
      // below must still be reached.
      error = "could not connect to the scratch database: " + session.getLastError();
    } else {
      qz::pg::qzPostgreSynchronousGenericQuery query(session);
      query.setDebugLoggingEnabled(false);
      std::string script;
      if (databaseScript(script, error)) {
        done = query.execSynchronous(script);
        if (!done) error = "could not fill the build database: " + query.getLastErrorMsg();
      }
      session.close();
    }
  }
  if (done) {
    kv::deployment::ServersSwissKnife knife(nullptr);
    done = knife.createPgDump(scratch, folderUtf8);
    if (!done) error = "could not dump the build database into " + folderUtf8;
  }
  // The drop stands left of && so that it is tried after a failure too. Its own failure is
  // reported only when all went well before, which keeps the first error message from being
  // overwritten.
  if (!qz::pg::qzPostgreConnection::DropPgDb(scratch) && done) {
    error = "could not drop the scratch database " + scratch.mDbName;
    done = false;
  }
  return done;
}

// Produces two things from the same shapes: a pack with one separately compressed full-detail
// scene per source model, and a single file, ld.ofgeom, with the coarse scenes of all of them
// together.
bool SampleBuildWriter::writeGeometry(const std::string& folderUtf8, std::string& error) const {
  const auto& shapes = mAssembly.shapes();
  of::ofGeometryPacker packer;
  if (!packer.startPackingUtf8(std::uint32_t(shapes.size()), folderUtf8, "high", "bin")) {
    error = "could not start the geometry pack in " + folderUtf8;
    return false;
  }
  qz::qzCoreMeshDriver::tObjects coarse;
  for (std::size_t s = 0; s < shapes.size(); ++s) {
    const std::uint32_t buildId = std::uint32_t(s + 1);
    std::vector<char> bytes;
    const qz::qzPointer<qz::qzNode> scene = modelScene(shapes[s], buildId, false);
    if (!streamed(scene.get(), of::ofBuildProperties::CL_Lzma, bytes) ||
        !packer.addGeometryFile(bytes.data(), std::uint32_t(bytes.size()), buildId)) {
      error = "could not pack the geometry of source model " + std::to_string(buildId);
      return false;
    }
    coarse.emplace_back(modelScene(shapes[s], buildId, true).get());
  }
  if (!packer.endPacking()) {
    error = "could not end the geometry pack (disk full?)";
    return false;
  }

  const std::string path = folderUtf8 + "/ld.ofgeom";
  // The open is not tested here: a failed one sets the stream's fail state, which the check after
  // the save picks up.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  qz::qzIoDeviceStdStreamProxy output(nullptr, &file);
  auto compressor = qz::qzIoDeviceCompressFactory::CreateCompressor(kLzmaFilter, 5, 1 << 20);
  const bool written = compressor && compressor->beginDelegation(&output) &&
                       of::GeometryFormatDriver().saveMeshes(coarse, *compressor, nullptr, {}, false);
  // The order counts. endDelegation() lets the compressor finish its output before the file is
  // closed, and it stands before `written` so that it also runs after a failed save. The file is
  // closed before fail() is asked, because errors of the last flush, such as a full disk, show
  // only then.
  if (!(compressor && compressor->endDelegation() && written && (file.close(), !file.fail()))) {
    error = "could not write " + path;
    return false;
  }
  return true;
}

bool SampleBuildWriter::writeVisiblers(const std::string& folderUtf8, std::string& error) const {
  // One visibler per group of components: its leaves and their box.
  ofVisibler::ofVisiblerIdTranslator translator;
  std::vector<Wm4::Box3<float>> boxes;
  for (const SampleInstance& group : mAssembly.instances()) {
    // Below a machine come stations (1), units (2) and groups (3); under a plant everything sits
    // one level deeper, hence the added machineDepth().
    if (group.mLeaf || group.mDepth != kGroupDepth + mAssembly.machineDepth()) continue;
    // Taken before the count is pushed, so the offset points at the count, with the leaf ids after
    // it. The first two groups of eight give offsets 0 and 9 and the packed ids 8,1..8,8,9..16.
    // Offsets and boxes must grow together, as entry n of each belongs to the same group.
    translator.mVisiblerOffsets.push_back(std::uint32_t(translator.mPackedGeomIds.size()));
    translator.mPackedGeomIds.push_back(group.mSubLeafMax - group.mSubLeafMin + 1);
    std::array<float, 6> all{};
    for (std::uint32_t leaf = group.mSubLeafMin; leaf <= group.mSubLeafMax; ++leaf) {
      translator.mPackedGeomIds.push_back(leaf);
      const std::array<float, 6> box = mAssembly.leafBox(mAssembly.instances()[leaf - 1]);
      for (int k = 0; k < 3; ++k) {
        // The first leaf sets the box outright. Starting from the zeros in `all` would stretch it
        // to the origin.
        const bool first = leaf == group.mSubLeafMin;
        all[std::size_t(k)] = first ? box[std::size_t(k)] : std::min(all[std::size_t(k)], box[std::size_t(k)]);
        all[std::size_t(k + 3)] =
            first ? box[std::size_t(k + 3)] : std::max(all[std::size_t(k + 3)], box[std::size_t(k + 3)]);
      }
    }
    const Wm4::Vector3<float> centre((all[0] + all[3]) / 2, (all[1] + all[4]) / 2, (all[2] + all[5]) / 2);
    boxes.emplace_back(centre, Wm4::Vector3<float>::UNIT_X, Wm4::Vector3<float>::UNIT_Y,
                       Wm4::Vector3<float>::UNIT_Z, (all[3] - all[0]) / 2, (all[4] - all[1]) / 2,
                       (all[5] - all[2]) / 2);
  }
  // The file name carries the number of visiblers: one machine has 2,304 / 8 = 288 groups, which
  // gives "visiblers_288.vis.compressed".
  const std::string visiblers =
      folderUtf8 + "/visiblers_" + std::to_string(boxes.size()) + ".vis.compressed";
  if (!ofVisibler::FileStreaming::SaveVisiblersUtf8(visiblers, of::ofBuildProperties::CL_Lzma, translator, boxes)) {
    error = "could not write " + visiblers;
    return false;
  }

  // One dynamic low-definition group per source model, in its own frame,
  // of the first material of the source model's list (the viewer reads the
  // group's material as an index into that list, as the meshes' names give
  // theirs).
  std::vector<of::DynamicLowDef::ClientConnexityData> groups;
  for (const SamplePart& part : mAssembly.parts()) {
    if (part.mShape < 0) continue;
    const ShapeSpec& shape = mAssembly.shapes()[std::size_t(part.mShape)];
    const std::array<float, 3> half = SampleShapes::HalfExtents(shape);
    // Centred on the origin with the same half extents that leafBox() lays around a leaf's
    // position, so the box fits each instance once it is moved there.
    const Wm4::Box3<float> box(Wm4::Vector3<float>(0, 0, 0), Wm4::Vector3<float>::UNIT_X,
                               Wm4::Vector3<float>::UNIT_Y, Wm4::Vector3<float>::UNIT_Z, half[0], half[1], half[2]);
    groups.emplace_back(of::DynamicLowDef::Box(box), std::uint32_t(part.mShape + 1), 0u,
                        shape.mFamily == ShapeSpec::Plate);
  }
  const std::string dynamic = folderUtf8 + "/DynamicLowDef.bin.compressed";
  if (!of::DynamicLowDef::FileStreaming::SaveDynamicLowDefUtf8(dynamic, of::ofBuildProperties::CL_Lzma, groups)) {
    error = "could not write " + dynamic;
    return false;
  }
  return true;
}

// Gathers all documents in memory and then converts and adds them one by one. The ids and "ts"
// values given here must match the names and numbers that databaseScript() lists.
bool SampleBuildWriter::writeDocuments(const std::string& folderUtf8, std::string& error) const {
  kv::JsonDocumentPackWriter documents;
  const std::string path = folderUtf8 + "/data.cdb";
  if (!documents.initJsonDocumentPack(path, kLzmaFilter, 5)) {
    error = "could not create " + path;
    return false;
  }
  std::vector<qz::qzVariant::qzVariantMapImpl> all;
  qz::qzVariant::qzVariantMapImpl project;
  project["id"] = std::string("project");
  project["type"] = std::string("projectdocument");
  project["ts"] = qz::qzVariant(std::int64_t(1));
  project["name"] = std::string("Sample project");
  all.push_back(project);
  // A metadata document holds its attributes under "metadata", the name as
  // "Name": what the search labels its results with and the identity card
  // shows.
  const auto metadataDocument = [](const std::string& id, const char* type, std::int64_t ts,
                                   qz::qzVariant::qzVariantMapImpl metadata) {
    qz::qzVariant::qzVariantMapImpl document;
    document["id"] = id;
    document["type"] = std::string(type);
    document["ts"] = qz::qzVariant(ts);
    document["metadata"] = qz::qzVariant(std::move(metadata));
    return document;
  };
  for (const SamplePart& part : mAssembly.parts()) {
    qz::qzVariant::qzVariantMapImpl metadata;
    metadata["Name"] = part.mName;
    metadata["Number"] = part.mNumber;
    metadata["Material"] = part.mMaterial;
    metadata["Mass"] = qz::qzVariant(part.mMassKg);
    all.push_back(metadataDocument("part" + std::to_string(part.mPartId), "partmetadata", part.mPartId, metadata));
    // Each placement of a child: its link's document.
    for (const SampleLink& link : part.mChildren) {
      // Hides the function placement() inside this loop.
      qz::qzVariant::qzVariantMapImpl placement;
      placement["Parent"] = part.mName;
      placement["Child"] = mAssembly.part(link.mChildPart).mName;
      // std::to_string writes six decimals, so the second child of a group reads "-30.000000
      // 60.000000 -60.000000".
      placement["Position"] = std::to_string(link.mOffset[0]) + " " + std::to_string(link.mOffset[1]) + " " +
                              std::to_string(link.mOffset[2]);
      qz::qzVariant::qzVariantMapImpl document =
          metadataDocument("link" + std::to_string(link.mLinkId), "linkmetadata", link.mLinkId, placement);
      // A child used in some configurations only says in which.
      if (!link.mLines.empty()) document["effectivity"] = lineEffectivity(link.mLines);
      all.push_back(std::move(document));
    }
  }
  for (const SampleAttachment& attachment : kAttachments) {
    qz::qzVariant::qzVariantMapImpl document;
    document["id"] = "attached" + std::to_string(attachment.mId);
    document["type"] = std::string("attacheddocument");
    document["ts"] = qz::qzVariant(std::int64_t(attachment.mId));
    document["name"] = std::string(attachment.mName);
    document["description"] = std::string(attachment.mDescription);
    document["mime-type"] = std::string("text/plain");
    document["datab64"] = std::string(attachment.mBase64);
    all.push_back(document);
  }
  // The configurations: what each accepts of the effectivities.
  for (std::size_t c = 0; c < mAssembly.configurations().size(); ++c) {
    const SampleConfiguration& configuration = mAssembly.configurations()[c];
    qz::qzVariant::qzVariantMapImpl document;
    document["id"] = configuration.mId;
    document["type"] = std::string("conf");
    document["ts"] = qz::qzVariant(std::int64_t(c + 1));
    document["name"] = configuration.mName;
    document["description"] = configuration.mDescription;
    // A single line, against the list a station link carries: the bottom row's links hold "Drive",
    // "Compact" and "Full", the top row's only "Full".
    document["effectivity"] = lineEffectivity({configuration.mLine});
    all.push_back(document);
  }
  // Each assembly instance: its own document, named after its place.
  for (const SampleInstance& instance : mAssembly.instances()) {
    // Leaves get no document of their own, in keeping with the metadata id 0 in their rows.
    if (instance.mLeaf) continue;
    qz::qzVariant::qzVariantMapImpl metadata;
    // The instance id tells apart instances of one part. A single machine has 2,304 leaves, so its
    // root is "Sample machine #2305".
    metadata["Name"] = mAssembly.part(instance.mPartId).mName + " #" + std::to_string(instance.mInstanceId);
    metadata["Level"] = qz::qzVariant(std::int64_t(instance.mDepth));
    all.push_back(
        metadataDocument("instance" + std::to_string(instance.mInstanceId), "instancemetadata", instance.mInstanceId,
                         metadata));
  }
  for (const qz::qzVariant::qzVariantMapImpl& document : all) {
    std::string json;
    if (!qz::json::Json2Variant::Convert(document, json, false) || !documents.addDocument(json.data(), json.size())) {
      error = "could not add a document to " + path;
      return false;
    }
  }
  // Must succeed before the pack counts as written, so its result is checked like that of an added
  // document.
  if (!documents.closeJsonDocumentPack()) {
    error = "could not close " + path + " (disk full?)";
    return false;
  }
  return true;
}

bool SampleBuildWriter::writeFolder(const qz::pg::qzPostgreConnectionParameters& server, const std::string& folderUtf8,
                                    std::string& error) const {
  std::error_code code;
  // An existing folder is no error here; files already in it are left alone, apart from those the
  // steps write anew.
  fs::create_directories(fs::u8path(folderUtf8), code);
  if (code) {
    error = "could not create " + folderUtf8 + ": " + code.message();
    return false;
  }
  // Each step sets `error` itself, and the first failure skips the rest. Files already written
  // then stay in the folder; removing them is up to the caller.
  return writeDatabase(server, folderUtf8, error) && writeGeometry(folderUtf8, error) &&
         writeVisiblers(folderUtf8, error) && writeDocuments(folderUtf8, error);
}

bool SampleBuildWriter::writePackage(const qz::pg::qzPostgreConnectionParameters& server, const std::string& pathUtf8,
                                     const std::string& passPhrase, std::string& error) const {
  // mkdtemp needs the six X at the very end and overwrites them in place, so `folder` holds the
  // real name afterwards. Putting it beside the target means that place needs room for both the
  // loose files and the package.
  std::string folder = pathUtf8 + ".files.XXXXXX";
  if (!::mkdtemp(folder.data())) {
    error = "could not create a temporary folder beside " + pathUtf8;
    return false;
  }
  std::vector<kv::migration::buildpacker::ParcelaEntry> entries;
  // The folder is listed only after it is completely written, and the package is made from that
  // list, so a file added by writeFolder() is packed without a change here.
  const bool done = writeFolder(server, folder, error) &&
                    kv::migration::buildpacker::FolderEntries(folder, entries, error) &&
                    kv::migration::buildpacker::WriteParcela(pathUtf8, passPhrase, packageProperties(), entries, error);
  std::error_code ignored;
  // Runs after success and failure alike. Its own error is dropped on purpose of the result:
  // leftover files do not turn a written package into a failure.
  fs::remove_all(fs::u8path(folder), ignored);
  return done;
}

} // namespace qz::sample
