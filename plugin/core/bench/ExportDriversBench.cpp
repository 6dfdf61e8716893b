// The export's metadata drivers on a structure of 100 000 nodes (1000
// assemblies of 99 leaves, every node first of its definition, two
// attributes each) beside RapidJSON's Writer writing the same documents
// (the JSON array's documents; the bill of materials' rows as arrays), and
// the product structure of a hierarchy of 10^6 entries. Figures: bytes/s of
// output, and the process's peak resident size after the structure runs.
#include <LumerisPlugin/BomDriver.h>
#include <LumerisPlugin/ExportStructureBuilder.h>
#include <LumerisPlugin/ExportTmpMetadata.h>
#include <LumerisPlugin/JsonDriver.h>

#include <qzSceneGraph/qzInstanceMetaData.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSystem/qzIoDeviceByteContainer.h>

#include <benchmark/benchmark.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <sys/resource.h>

#include <deque>
#include <string>

namespace {

// With the 99 leaves below each, this gives 1000 * (1 + 99) = 100 000 nodes that have a part
// record; the root comes on top of them and has none.
constexpr int kAssemblies = 1000;
constexpr int kLeavesPerAssembly = 99;

// The nodes' links hold raw pointers into `parts`, so tree and records must live together: a copy
// would have its own records while its nodes still pointed to the first object's.
struct Structure {
  Structure() {
    root = new qz::qzNode();
    root->SetName("RootNode");
    // The root needs a link too, because writeArray dereferences the link of each node it visits.
    // Its partRecord stays unset, which is how the writers tell it from the parts.
    auto* rootLink = new kv::client::ExportTmpMetadata();
    rootLink->representative = true;
    root->setMetadata(rootLink);
    for (int a = 0; a < kAssemblies; ++a) {
      qz::qzNode* assembly = add(root.get(), "N" + std::to_string(a), false);
      for (int l = 0; l < kLeavesPerAssembly; ++l)
        add(assembly, "L" + std::to_string(a * kLeavesPerAssembly + l), true);
    }
  }

  // Appends a record, builds the node that points to it and attaches it under `parent`. The
  // returned node lets the constructor hang the leaves below their assembly.
  qz::qzNode* add(qz::qzNode* parent, const std::string& name, bool leaf) {
    kv::client::BomPartRecord& part = parts.emplace_back();
    part.name = name;
    part.hasGeometry = leaf;
    part.sourceModelPath = "/models/" + name + ".qeb";
    part.semanticMetadata = new qz::qzSemanticMetaData();
    part.semanticMetadata->edit()["description"] = "part " + name;
    // The record is already in the deque here, so the first mass is 1 * 0.25 = 0.25 and the last
    // 100 000 * 0.25 = 25 000.
    part.semanticMetadata->edit()["mass"] = double(parts.size()) * 0.25;
    auto* node = new qz::qzNode();
    node->SetName(name);
    auto* link = new kv::client::ExportTmpMetadata();
    link->partRecord = &part;
    link->representative = true;
    node->setMetadata(link);
    node->setMetadata(part.semanticMetadata.get());
    node->setMetadata(new qz::qzInstanceMetaData());
    parent->attachChild(node);
    return node;
  }

  // emplace_back on a deque leaves references to its elements valid, which the partRecord pointers
  // rely on; a growing vector would move the records. Declared before `root`, so it is destroyed
  // after it.
  std::deque<kv::client::BomPartRecord> parts;
  qz::qzPointer<qz::qzNode> root;
};

// Built on the first call and kept until the process ends, so the drivers and the RapidJSON loops
// read the same tree.
const Structure& structure() {
  static const Structure built;
  return built;
}

// `option` names a flag set to true for the driver; null leaves the option map empty.
void saveWith(benchmark::State& state, const qz::qzCoreMeshDriver& driver, const char* option) {
  qz::qzVariant::qzVariantMapImpl options;
  if (option) options[option] = true;
  const qz::qzCoreMeshDriver::tObjects objects{qz::qzPointer<qz::qzObject>(structure().root.get())};
  std::string text;
  for (auto _ : state) {
    // Clearing leaves the capacity in place, so later iterations do not pay again for growing the
    // string.
    text.clear();
    qz::qzIoDeviceByteContainer<std::string> device(text);
    if (!driver.saveMeshes(objects, device, nullptr, options, false)) state.SkipWithError("save failed");
    benchmark::DoNotOptimize(text.data());
  }
  // `text` still holds the last save; its size stands for each iteration because the input does
  // not change between them.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

void JsonDriverArray(benchmark::State& state) { saveWith(state, kv::client::JsonDriver(), nullptr); }
void CsvDriver(benchmark::State& state) { saveWith(state, kv::client::BomDriver(), "csv"); }

using tWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// Both keys must be present, since the results of find are dereferenced unchecked; Structure::add
// sets them on each record.
void attributes(tWriter& writer, const qz::qzSemanticMetaData& semantic) {
  writer.StartObject();
  writer.Key("description");
  const std::string& text = semantic.get().find("description")->second.getString();
  writer.String(text.data(), rapidjson::SizeType(text.size()));
  writer.Key("mass");
  writer.Double(semantic.get().find("mass")->second.toReal());
  writer.EndObject();
}

// Passing the length spares RapidJSON a scan for the terminator.
void text(tWriter& writer, const char* key, const std::string& value) {
  writer.Key(key);
  writer.String(value.data(), rapidjson::SizeType(value.size()));
}

/// One array through RapidJSON, `write` called on every node in the
/// drivers' walk order; it says whether to descend.
template <class Write> void writeArray(benchmark::State& state, Write write) {
  rapidjson::StringBuffer buffer;
  for (auto _ : state) {
    buffer.Clear();
    // A Writer takes one root value, so each array needs a new one. The buffer outlives it, and
    // Clear keeps its memory for the next iteration.
    tWriter writer(buffer);
    writer.StartArray();
    std::vector<const qz::qzSpatial*> stack{structure().root.get()};
    while (!stack.empty()) {
      const qz::qzSpatial* node = stack.back();
      stack.pop_back();
      const auto* group = dynamic_cast<const qz::qzNode*>(node);
      // `write` runs before `group` is tested, so a spatial that is not a qzNode is still written.
      // Children are pushed in index order and popped from the back: 0, 1, 2 are visited as 2, 1,
      // 0.
      if (write(writer, *node, *kv::client::ExportTmpMetadata::find(*node)) && group)
        for (int i = 0; i < group->getNbChildren(); ++i) stack.push_back(group->getChild(i));
    }
    writer.EndArray();
    benchmark::DoNotOptimize(buffer.GetString());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(buffer.GetSize()));
}

// The documents of the JSON driver's array.
void RapidJsonSameDocuments(benchmark::State& state) {
  // The root gives one document, an assembly two and a leaf three, so an array holds 1 + 2000 +
  // 297 000 = 299 001.
  writeArray(state, [](tWriter& writer, const qz::qzSpatial& node, const kv::client::ExportTmpMetadata& link) {
    const std::string& name = node.GetName();
    const bool leaf = link.partRecord && link.partRecord->hasGeometry;
    if (link.partRecord) {
      writer.StartObject();
      text(writer, "id", "partmd_" + name);
      writer.Key("metadata");
      attributes(writer, *link.partRecord->semanticMetadata);
      text(writer, "type", "partmetadata");
      writer.EndObject();
    }
    if (leaf) {
      writer.StartObject();
      writer.Key("geometrysettings");
      writer.StartObject();
      text(writer, "path", link.partRecord->sourceModelPath);
      text(writer, "sourcer", "3DAvaviLumeris_exported_filesourcer");
      writer.EndObject();
      text(writer, "id", "geomdoc_" + name);
      text(writer, "type", "geometry");
      writer.EndObject();
    }
    writer.StartObject();
    if (leaf) {
      text(writer, "geometry", "geomdoc_" + name);
    } else {
      const auto* group = dynamic_cast<const qz::qzNode*>(&node);
      writer.Key("children");
      writer.StartObject();
      // A node that is not a group gets an empty `children` object.
      for (int i = 0; group && i < group->getNbChildren(); ++i) {
        writer.Key(std::to_string(i).c_str());
        writer.StartObject();
        writer.Key("hasmetadata");
        writer.Bool(false);
        text(writer, "ref", "struct_" + group->getChild(i)->GetName());
        writer.EndObject();
      }
      writer.EndObject();
    }
    text(writer, "id", "struct_" + name);
    text(writer, "partmdid", "partmd_" + name);
    text(writer, "type", "structure");
    writer.EndObject();
    return !leaf;
  });
}

// The bill of materials' rows, each as an array of the same fields.
void RapidJsonSameRows(benchmark::State& state) {
  writeArray(state, [](tWriter& writer, const qz::qzSpatial& node, const kv::client::ExportTmpMetadata& link) {
    // The root gives no row, but true is returned so that the walk goes on to the assemblies.
    if (!link.partRecord) return true;
    const bool leaf = link.partRecord->hasGeometry;
    writer.StartArray();
    writer.String(node.GetName().c_str());
    writer.Uint(leaf ? 0 : 1);
    writer.Uint(leaf ? 1 : 0);
    const auto& map = link.partRecord->semanticMetadata->get();
    writer.String(map.find("description")->second.getString().c_str());
    // The mass is written as text here, whereas attributes() writes it as a number.
    writer.String(map.find("mass")->second.toString().c_str());
    writer.EndArray();
    return true;
  });
}

// 10^6 entries: 1000 assemblies of 999 leaves of 999 parts shown by 10
// source models; every assembly has the same subtree, so all share one
// definition after comparing signatures of 999 items.
void InstanciatePs(benchmark::State& state) {
  constexpr std::uint32_t kTop = 1000, kLeaves = 999;
  std::vector<kv::HierarchyExportResult> hierarchy;
  // `assembly` is a reference into this vector and is read again for each leaf's parentId, so the
  // vector must not reallocate while the leaves are added.
  hierarchy.reserve(kTop * (kLeaves + 1));
  kv::client::tBomInstances instances;
  // Instance ids run on without gaps: assembly 0 gets 1 and its leaves 2 to 1000, assembly 1 gets
  // 1001.
  std::uint32_t next = 1;
  for (std::uint32_t a = 0; a < kTop; ++a) {
    kv::HierarchyExportResult& assembly = hierarchy.emplace_back();
    assembly.instanceId = kv::tPartInstanceId(next++, kv::BuildSource);
    assembly.partId = kv::tPartId(1, kv::BuildSource);
    for (std::uint32_t l = 0; l < kLeaves; ++l) {
      kv::HierarchyExportResult& leaf = hierarchy.emplace_back();
      leaf.instanceId = kv::tPartInstanceId(next++, kv::BuildSource);
      leaf.parentId = assembly.instanceId;
      // Part ids depend on `l` alone, not on `a`: leaves use parts 2 to 1000 and geometries 1 to
      // 999 under each assembly, which makes the subtrees equal.
      leaf.partId = kv::tPartId(2 + l, kv::BuildSource);
      leaf.geometryInstanceId = kv::tGeometryInstanceId(1 + l, kv::BuildSource);
      leaf.isLeaf = true;
    }
  }
  // The subscript alone creates a default entry for each instance, before the timing starts.
  for (const auto& entry : hierarchy) instances[entry.instanceId];
  const kv::client::ExportStructureBuilder::tColourBuffers colours;
  for (auto _ : state) {
    kv::client::tBomParts parts;
    qz::qzPointer<qz::qzNode> root;
    kv::client::ExportStructureBuilder::tGeometryMap geometry;
    // Maps a geometry to one of the source models 1 to 10: geometry 9 gives 10, geometry 10 gives
    // 1.
    kv::client::ExportStructureBuilder builder({}, [](std::uint32_t g) { return 1 + g % 10; }, nullptr);
    if (!builder.instanciatePs(hierarchy, parts, instances, root, geometry, colours, 0))
      state.SkipWithError("structure failed");
    benchmark::DoNotOptimize(root.get());
  }
  // ru_maxrss is a high-water mark of the whole process, in KiB on Linux, so it also covers what
  // ran earlier and the hierarchy built above.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = double(usage.ru_maxrss) / 1024.0;
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(hierarchy.size()));
}

} // namespace

BENCHMARK(JsonDriverArray)->Unit(benchmark::kMillisecond);
BENCHMARK(RapidJsonSameDocuments)->Unit(benchmark::kMillisecond);
BENCHMARK(CsvDriver)->Unit(benchmark::kMillisecond);
BENCHMARK(RapidJsonSameRows)->Unit(benchmark::kMillisecond);
// One iteration, so the peak reflects a single build and `instances` enters it as filled above.
BENCHMARK(InstanciatePs)->Unit(benchmark::kMillisecond)->Iterations(1);
