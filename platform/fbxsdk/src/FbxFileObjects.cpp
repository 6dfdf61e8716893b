/*
 * Turns an FBX record tree into objects, properties and connections that can be looked up by id.
 * read fills the vectors in file order and indexes them by position, find and sources go through
 * those indexes, and checkModelTree walks the model hierarchy on top of sources. Results point
 * into the vectors or the record tree, so they hold only until the next read and while the tree
 * lives. Malformed entries are skipped without an error.
 */
#include "FbxFileObjects.h"

#include <algorithm>
#include <unordered_set>

namespace fbxsdk_impl {
namespace {

// Binary names are "name\0\1Class", ASCII ones "Class::name".
std::string objectName(const std::string& stored, bool binary) {
  if (binary) {
    // The length 2 is needed because the literal begins with a zero byte and would otherwise be
    // taken as empty.
    const std::size_t separator = stored.find(std::string("\0\1", 2));
    return separator == std::string::npos ? stored : stored.substr(0, separator);
  }
  // Cuts at the first separator, so Model::a::b gives a::b.
  const std::size_t separator = stored.find("::");
  return separator == std::string::npos ? stored : stored.substr(separator + 2);
}

std::vector<FbxFileProperty> readProperties(const FbxRecord* list) {
  std::vector<FbxFileProperty> properties;
  if (!list) return properties;
  for (const FbxRecord& entry : list->children) {
    // Name, type, label and flags must all be texts; a shorter or differently typed entry is
    // dropped whole.
    if (entry.name != "P" || entry.values.size() < 4) continue;
    bool texts = true;
    for (std::size_t i = 0; i < 4; ++i) texts = texts && entry.values[i].isString();
    if (!texts) continue;
    FbxFileProperty property{entry.values[0].asString(), entry.values[1].asString(), entry.values[2].asString(),
                             entry.values[3].asString(), {}};
    for (std::size_t i = 4; i < entry.values.size(); ++i) property.values.push_back(&entry.values[i]);
    properties.push_back(std::move(property));
  }
  return properties;
}

} // namespace

const FbxFileProperty* FbxFileObject::property(const std::string& propertyName) const {
  for (const FbxFileProperty& found : properties)
    if (found.name == propertyName) return &found;
  return nullptr;
}

void FbxFileObjects::read(const FbxRecordDocument& document) {
  *this = FbxFileObjects();
  // Versions below 7000, such as 6100, stop here with everything empty; an ASCII document with
  // version 0 is still read.
  if (document.version < 7000 && !(document.version == 0 && !document.binary)) return;
  if (const FbxRecord* settings = document.record("GlobalSettings"))
    mGlobalSettings = readProperties(settings->child("Properties70"));
  if (const FbxRecord* objects = document.record("Objects")) {
    for (const FbxRecord& record : objects->children) {
      if (record.values.size() < 2 || !record.values[0].isInteger() || !record.values[1].isString()) continue;
      FbxFileObject object;
      object.id = record.values[0].asInteger();
      // Id 0 is reserved for the root node, and of several records sharing an id the first wins.
      if (object.id == 0 || mById.count(object.id)) continue;
      object.kind = record.name;
      object.name = objectName(record.values[1].asString(), document.binary);
      if (record.values.size() > 2) object.subclass = record.values[2].asString();
      object.properties = readProperties(record.child("Properties70"));
      object.record = &record;
      // The size before push_back is the index the object is about to get.
      mById.emplace(object.id, mObjects.size());
      mObjects.push_back(std::move(object));
    }
  }
  if (const FbxRecord* connections = document.record("Connections")) {
    for (const FbxRecord& record : connections->children) {
      // Ids are not checked against the objects here; sources leaves out those that find does not
      // know.
      if (record.name != "C" || record.values.size() < 3 || !record.values[0].isString() ||
          !record.values[1].isInteger() || !record.values[2].isInteger())
        continue;
      FbxFileConnection connection{record.values[0].asString(), record.values[1].asInteger(),
                                   record.values[2].asInteger(), {}};
      if (record.values.size() > 3) connection.property = record.values[3].asString();
      mByDestination[connection.destination].push_back(mConnections.size());
      mConnections.push_back(std::move(connection));
    }
  }
}

const FbxFileObject* FbxFileObjects::find(std::int64_t id) const {
  const auto found = mById.find(id);
  return found == mById.end() ? nullptr : &mObjects[found->second];
}

std::vector<const FbxFileObject*> FbxFileObjects::sources(std::int64_t destination, const std::string& kind) const {
  std::vector<const FbxFileObject*> found;
  const auto list = mByDestination.find(destination);
  if (list == mByDestination.end()) return found;
  for (const std::size_t index : list->second) {
    const FbxFileConnection& connection = mConnections[index];
    if (connection.kind != "OO") continue;
    const FbxFileObject* object = find(connection.source);
    if (object && object->kind == kind) found.push_back(object);
  }
  return found;
}

bool FbxFileObjects::checkModelTree(std::string& problem) const {
  // Depth first, without recursion: the tree may be as deep as it has
  // models. Each model's subtree size is counted once and reused where the
  // model has further parents.
  struct Frame {
    std::int64_t id;
    std::vector<const FbxFileObject*> children;
    std::size_t next = 0;
    std::uint64_t size = 1;
  };
  const std::uint64_t models = static_cast<std::uint64_t>(
      std::count_if(mObjects.begin(), mObjects.end(), [](const FbxFileObject& object) { return object.kind == "Model"; }));
  // The extra 1 is for the root: three models give a limit of 16 * 4 = 64 nodes.
  const std::uint64_t limit = kMaxTreeGrowth * (models + 1);
  std::unordered_map<std::int64_t, std::uint64_t> finished;
  std::unordered_set<std::int64_t> open{0};
  std::vector<Frame> path;
  path.push_back({0, sources(0, "Model")});
  while (!path.empty()) {
    Frame& frame = path.back();
    if (frame.next == frame.children.size()) {
      // Copied out because pop_back destroys the frame.
      const std::uint64_t size = frame.size;
      open.erase(frame.id);
      finished.emplace(frame.id, size);
      path.pop_back();
      // Clamping at limit + 1 still shows that the limit was passed, yet prevents overflow, as
      // sizes can double with each level of shared models.
      if (!path.empty()) path.back().size = std::min(path.back().size + size, limit + 1);
      if (path.empty() && size > limit) {
        problem = "models with several parents repeat into a node tree of more than " + std::to_string(limit) +
                  " nodes";
        return false;
      }
      continue;
    }
    const FbxFileObject& child = *frame.children[frame.next++];
    // open holds the ids on the current path, so meeting one again means a cycle.
    if (open.count(child.id)) {
      problem = "model \"" + child.name + "\" (id " + std::to_string(child.id) + ") is its own ancestor";
      return false;
    }
    // A shared model counts again under each parent but is not walked again. If the root holds A,
    // A holds B and C, and both hold D, the sizes are D 1, B 2, C 2, A 5 and root 6.
    if (const auto done = finished.find(child.id); done != finished.end()) {
      frame.size = std::min(frame.size + done->second, limit + 1);
      continue;
    }
    open.insert(child.id);
    // Adding a frame can move the vector's storage, so the frame reference must not be used after
    // this.
    path.push_back({child.id, sources(child.id, "Model")});
  }
  return true;
}

const FbxFileProperty* FbxFileObjects::globalSetting(const std::string& name) const {
  for (const FbxFileProperty& found : mGlobalSettings)
    if (found.name == name) return &found;
  return nullptr;
}

} // namespace fbxsdk_impl
