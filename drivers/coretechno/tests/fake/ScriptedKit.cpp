/*
 * Answers the kit's queries from a map of objects keyed by id, and records what the driver loads,
 * saves and changes so that a test can check it afterwards. A test builds the tree from the bottom
 * up, because a parent needs the ids of its children, then sets mainObject and any failure
 * switches. Queries look the id up through the map and give a neutral answer when it is unknown.
 * Two pieces of state span calls: the table of open lists, and the attribute chosen by the last
 * search, which the field queries read.
 */
#include "ScriptedKit.h"

#include <qzCoreTechno/qzFaceInfo.h>

#include <algorithm>
#include <cstring>

namespace qzcttest {

namespace {
// The kit constructed last. It is not owned here; the destructor clears it.
ScriptedKit* sCurrent = nullptr;

// Copies the values in memory order, so T must be trivially copyable: three floats become 12
// bytes. The empty case skips memcpy, which may not be given a null pointer even for zero bytes.
template <class T> std::vector<unsigned char> bytesOf(const std::vector<T>& values) {
  std::vector<unsigned char> bytes(values.size() * sizeof(T));
  if (!values.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}
} // namespace

ScriptedKit::ScriptedKit() { sCurrent = this; }

ScriptedKit::~ScriptedKit() {
  // Destroying an older kit leaves a newer one current. When the current kit goes, the pointer
  // becomes null, even if an older kit still lives.
  if (sCurrent == this) sCurrent = nullptr;
}

ScriptedKit* ScriptedKit::current() { return sCurrent; }

u64 ScriptedKit::add(const KitObject& object) {
  // Ids start at 1, which keeps 0 free to mean "none". The save methods draw on the same counter,
  // so an id made by a save differs from those of the loaded tree.
  const u64 id = mNextId++;
  objects[id] = object;
  return id;
}

u64 ScriptedKit::component(int type, const std::string& name, std::vector<u64> children) {
  KitObject object;
  object.type = type;
  object.name = name;
  object.hasName = !name.empty();
  object.children = std::move(children);
  // Both flags follow from the type: kUnloadedPart sets isPart, while plain kComponent sets
  // neither. A test that wants them to disagree with the type changes them through at().
  object.isPart = type == kPart || type == kUnloadedPart;
  object.isAssembly = type == kAssembly || type == kUnloadedAssembly;
  return add(object);
}

u64 ScriptedKit::instance(u64 child, const std::string& name) {
  KitObject object;
  object.type = kInstance;
  object.child = child;
  object.name = name;
  object.hasName = !name.empty();
  return add(object);
}

u64 ScriptedKit::body(std::vector<u64> faces, const std::string& name) {
  KitObject object;
  object.type = kBody;
  object.children = std::move(faces);
  object.name = name;
  object.hasName = !name.empty();
  return add(object);
}

u64 ScriptedKit::face(const std::vector<float>& positions, const std::vector<float>& normals,
                      const std::vector<std::uint32_t>& indices) {
  KitObject object;
  object.type = kFace;
  Tessellation& t = object.tessellation;
  // Whole triples only: 10 floats count as 3 vertices, though all 40 bytes are kept. The type
  // codes stay at the Tessellation defaults; a test that swaps in other arrays must set codes and
  // counts to match, unless the mismatch is the point.
  t.vertexCount = u32(positions.size() / 3);
  t.normalCount = u32(normals.size() / 3);
  t.indexCount = u32(indices.size());
  t.vertices = bytesOf(positions);
  t.normals = bytesOf(normals);
  t.indices = bytesOf(indices);
  return add(object);
}

u64 ScriptedKit::fan(u32 vertices) {
  std::vector<float> positions, normals;
  for (u32 i = 0; i < vertices; ++i) {
    // The y value alternates between 0 and 1, so no triangle of the fan collapses to a line.
    positions.insert(positions.end(), {float(i), float(i % 2), 0.0f});
    normals.insert(normals.end(), {0.0f, 0.0f, 1.0f});
  }
  std::vector<std::uint32_t> indices;
  // Every triangle starts at vertex 0. Four vertices give 0 1 2 and 0 2 3; fewer than three give
  // no indices, and writing the bound as i + 1 avoids the wrap that vertices - 1 would have at
  // zero.
  for (u32 i = 1; i + 1 < vertices; ++i) indices.insert(indices.end(), {0, i, i + 1});
  return face(positions, normals, indices);
}

// Null for an unknown id. Looking up with find rather than operator[] means a question cannot add
// an object to the tree.
const KitObject* ScriptedKit::find(u64 id) const {
  const auto found = objects.find(id);
  return found == objects.end() ? nullptr : &found->second;
}

// Takes the first closed slot, or a new one, and answers slot + 1 so that 0 can mean "no list".
// With lists 1 and 2 open, releasing 1 makes the next call answer 1 again, so a handle must not be
// used after its release. The items are a copy: later changes to the tree do not disturb a walk.
u32 ScriptedKit::makeList(std::vector<u64> items) {
  std::size_t slot = 0;
  while (slot < mLists.size() && mLists[slot].live) ++slot;
  if (slot == mLists.size()) mLists.emplace_back();
  mLists[slot] = List{std::move(items), 0, true};
  return u32(slot + 1);
}

int ScriptedKit::openLists() const {
  int open = 0;
  // Each live flag adds 0 or 1. Read this before unloadModel, which closes every list and so hides
  // the ones the driver did not release.
  for (const List& list : mLists) open += list.live;
  return open;
}

int ScriptedKit::loadFile(const char* path, u64& main, u32 loadFlags, std::string& error) {
  loadedPath = path;
  loadedFlags = loadFlags;
  // The error text and main object are handed out whatever loadAnswer is, so a test can script a
  // failed load that still names an object. The path must not be null, since it is assigned to a
  // string.
  error = loadError;
  main = mainObject;
  return loadAnswer;
}

void ScriptedKit::unloadModel() {
  ++unloads;
  // Only the lists are closed. The objects stay, so the same tree can be loaded again.
  for (List& list : mLists) list.live = false;
}

bool ScriptedKit::askTesselationParameters(double& maxSag, double& maxLength, double& maxAngle, bool& highQuality,
                                           int& dataType1, int& dataType2, int& dataType3) {
  if (tessellationParametersFail) return false;
  maxSag = kitSag;
  maxLength = kitLength;
  maxAngle = kitAngle;
  highQuality = kitHighQuality;
  // Fixed codes, independent of the tessellations: askFaceTesselation hands out the codes stored
  // with each face.
  dataType1 = 10;
  dataType2 = 10;
  dataType3 = 5;
  return true;
}

bool ScriptedKit::changeTesselationParameters(double maxSag, double, double, bool, int dataType1, int dataType2,
                                              int dataType3) {
  // Recorded only. The kit values stay as scripted, so a later askTesselationParameters still
  // answers the old ones. changedSag starts at -1, which shows a test that this was not called.
  changedSag = maxSag;
  changedTypes[0] = dataType1;
  changedTypes[1] = dataType2;
  changedTypes[2] = dataType3;
  return true;
}

bool ScriptedKit::askObjectCounts(u32& faces, u32& components, u32& instances) {
  if (countsFail) return false;
  faces = components = instances = 0;
  // Counts the whole map, not just what hangs below mainObject. Bodies are left out, and any other
  // type that is not a face or instance counts as a component. An assembly with one instance of a
  // part whose body has two faces gives 2 faces, 2 components and 1 instance.
  for (const auto& [id, object] : objects) {
    faces += object.type == kFace;
    instances += object.type == kInstance;
    components += object.type != kFace && object.type != kInstance && object.type != kBody;
  }
  return true;
}

bool ScriptedKit::askObjectType(u64 id, int& type) {
  const KitObject* object = find(id);
  if (!object) return false;
  type = object->type;
  return true;
}

const char* ScriptedKit::askName(u64 id) {
  const KitObject* object = find(id);
  // The text belongs to the object, so the pointer lasts until its name changes or it is removed.
  // Null comes from hasName, not from an empty name.
  return object ? object->nameOrNull() : nullptr;
}

const char* ScriptedKit::askOriginalName(u64 id) {
  const KitObject* object = find(id);
  return object && object->hasOriginalName ? object->originalName.c_str() : nullptr;
}

bool ScriptedKit::isShown(u64 id) {
  const KitObject* object = find(id);
  // An unknown id counts as shown, unlike the other yes-or-no queries here, which answer false for
  // it.
  return !object || object->shown;
}

bool ScriptedKit::searchAttribute(u64 id, int attributeIndex, int occurrence) {
  // Cleared first, so that after a failed search the field queries fail too instead of reading the
  // previous attribute.
  mCurrentAttribute = nullptr;
  const KitObject* object = find(id);
  if (!object) return false;
  const auto found = object->attributes.find(attributeIndex);
  if (found == object->attributes.end() || occurrence < 0 || std::size_t(occurrence) >= found->second.size())
    return false;
  // Occurrences count from 0: with two of them, 0 and 1 succeed and 2 ends the caller's loop. The
  // pointer reaches into the object, so its attributes must not be changed before the fields are
  // read.
  mCurrentAttribute = &found->second[std::size_t(occurrence)];
  return true;
}

// Definitions are scripted apart from the values, so a definition may list more fields than an
// occurrence holds; reading such a field then answers false.
bool ScriptedKit::askAttributeDefinition(int attributeIndex, std::uint16_t& fieldCount, const char*& name) {
  const auto found = attributeTypes.find(attributeIndex);
  if (found == attributeTypes.end()) return false;
  fieldCount = std::uint16_t(found->second.fields.size());
  name = found->second.name.c_str();
  return true;
}

bool ScriptedKit::askFieldDefinition(int attributeIndex, int field, int& fieldType, const char*& fieldName) {
  const auto found = attributeTypes.find(attributeIndex);
  if (found == attributeTypes.end() || field < 0 || std::size_t(field) >= found->second.fields.size()) return false;
  fieldName = found->second.fields[std::size_t(field)].first.c_str();
  fieldType = found->second.fields[std::size_t(field)].second;
  return true;
}

// The three field queries do not look at the field's type. Each reads its own member, so a text
// field asked for as an integer succeeds with whatever integer holds, 0 by default.
bool ScriptedKit::askIntField(int field, int& value) {
  if (!mCurrentAttribute || field < 0 || std::size_t(field) >= mCurrentAttribute->size()) return false;
  value = int((*mCurrentAttribute)[std::size_t(field)].integer);
  return true;
}

bool ScriptedKit::askDoubleField(int field, double& value) {
  if (!mCurrentAttribute || field < 0 || std::size_t(field) >= mCurrentAttribute->size()) return false;
  value = (*mCurrentAttribute)[std::size_t(field)].real;
  return true;
}

bool ScriptedKit::askStringField(int field, const char*& value) {
  if (!mCurrentAttribute || field < 0 || std::size_t(field) >= mCurrentAttribute->size()) return false;
  value = (*mCurrentAttribute)[std::size_t(field)].text.c_str();
  return true;
}

u32 ScriptedKit::askBodyFaces(u64 body) {
  const KitObject* object = find(body);
  // Failure answers 0, but a body without faces gets a real, empty list, which the caller still
  // has to release.
  if (!object || object->type != kBody || object->childrenFail) return 0;
  return makeList(object->children);
}

u64 ScriptedKit::nextListItem(u32 list) {
  if (list == 0 || list > mLists.size() || !mLists[list - 1].live) return 0;
  List& l = mLists[list - 1];
  // Items 4 and 7 come out as 4, 7, 0, and then 0 on every further call. The same 0 answers a bad
  // or closed handle, so a caller cannot tell these apart.
  return l.next < l.items.size() ? l.items[l.next++] : 0;
}

void ScriptedKit::releaseList(u32 list) {
  // Handle 0 is accepted, so a caller may release without checking. A second release does nothing
  // as long as no new list has taken the slot.
  if (list == 0 || list > mLists.size()) return;
  mLists[list - 1].live = false;
}

bool ScriptedKit::askInstanceMatrix(u64 instance, double* out) {
  const KitObject* object = find(instance);
  if (!object || object->matrixFails) return false;
  std::memcpy(out, object->matrix, sizeof object->matrix);
  return true;
}

bool ScriptedKit::askInstanceTranslation(u64 instance, double* out) {
  const KitObject* object = find(instance);
  if (!object) return false;
  // Writes elements 12 to 14 only, and askInstanceScale only 0, 5 and 10, so the caller must fill
  // the other elements first. On an identity, translation (5, 0, 0) and scale (2, 2, 2) give
  // out[0] = 2 and out[12] = 5. Neither looks at matrixFails, so they still answer when
  // askInstanceMatrix does not.
  for (int k = 0; k < 3; ++k) out[12 + k] = object->translation[k];
  return true;
}

bool ScriptedKit::askInstanceScale(u64 instance, double* out) {
  const KitObject* object = find(instance);
  if (!object) return false;
  out[0] = object->scale[0];
  out[5] = object->scale[1];
  out[10] = object->scale[2];
  return true;
}

bool ScriptedKit::askInstanceChild(u64 instance, u64& child) {
  const KitObject* object = find(instance);
  if (!object) return false;
  child = object->child;
  return true;
}

bool ScriptedKit::cleanFaceTesselation(u64) {
  // Only counted; the arrays stay, and the face can be asked for again.
  ++tessellationsCleaned;
  return true;
}

bool ScriptedKit::askMaterialAndColor(u64 id, int& materialId, u32& colorId) {
  const KitObject* object = find(id);
  if (!object) return false;
  materialId = object->materialId;
  colorId = object->colorId;
  // Both ids are written even when the answer is false, which here means that both are 0.
  return materialId != 0 || colorId != 0;
}

bool ScriptedKit::askMaterial(int materialId, float color1[3], float color2[3], float color3[3], float& factor1,
                              float& factor2, float& factor3, int& kitValue) {
  const auto found = materials.find(materialId);
  if (found == materials.end() || found->second.fails) return false;
  const KitMaterial& m = found->second;
  // The size comes from the member because an array parameter is really a pointer, and its sizeof
  // would be the pointer's.
  std::memcpy(color1, m.diffuse, sizeof m.diffuse);
  std::memcpy(color2, m.ambient, sizeof m.ambient);
  std::memcpy(color3, m.specular, sizeof m.specular);
  factor1 = m.shininess;
  factor2 = m.alpha;
  factor3 = 0;
  kitValue = 0;
  return true;
}

bool ScriptedKit::askIndexedColor(int colorId, float rgb[3]) {
  const auto found = colors.find(colorId);
  // The length check keeps the copy inside the vector and lets a test script an unusable colour.
  if (found == colors.end() || found->second.size() != 3) return false;
  std::memcpy(rgb, found->second.data(), 3 * sizeof(float));
  return true;
}

bool ScriptedKit::isExternalReference(u64 id) {
  const KitObject* object = find(id);
  return object && object->external;
}

bool ScriptedKit::askExternalDefinition(u64 component, const char*& fileName) {
  const KitObject* object = find(component);
  // externalKnown is true by default, so an ordinary component succeeds with its externalFile,
  // normally empty. isExternalReference is what tells whether the component lives elsewhere.
  if (!object || !object->externalKnown) return false;
  fileName = object->externalFile.c_str();
  return true;
}

bool ScriptedKit::isPart(u64 id) {
  const KitObject* object = find(id);
  return object && object->isPart;
}

bool ScriptedKit::isAssembly(u64 id) {
  const KitObject* object = find(id);
  return object && object->isAssembly;
}

u32 ScriptedKit::askComponentChildren(u64 component) {
  const KitObject* object = find(component);
  if (!object || object->childrenFail || object->type == kBody || object->type == kFace ||
      object->type == kInstance)
    return 0;
  return makeList(object->children);
}

bool ScriptedKit::askFaceTesselation(qzCt::qzFaceInfo& info) {
  // Counted before the checks, so refused requests are included.
  ++tessellationsAsked;
  // The count check keeps operator[] from inserting an object for an unknown id.
  KitObject* object = objects.count(info.mFaceId) ? &objects[info.mFaceId] : nullptr;
  if (!object || object->tessellation.fails) return false;
  Tessellation& t = object->tessellation;
  info.mVertexCount = t.vertexCount;
  info.mNormalCount = t.normalCount;
  info.mIndexCount = t.indexCount;
  info.mVertexType = t.vertexType;
  info.mNormalType = t.normalType;
  info.mIndexType = t.indexType;
  // Hands out the object's own storage, valid until the test changes the arrays. Empty arrays
  // become null explicitly, as data() of an empty vector need not be null.
  info.mVertices = t.vertices.empty() ? nullptr : t.vertices.data();
  info.mNormals = t.normals.empty() ? nullptr : t.normals.data();
  info.mIndices = t.indices.empty() ? nullptr : t.indices.data();
  info.mKitFlag = t.kitFlag;
  return true;
}

bool ScriptedKit::saveModel(const char* path, u64 mainObject) {
  // True means failure here. The path and root are stored only when the save succeeds.
  if (saveFails) return true;
  savedPath = path ? path : "";
  savedRoot = mainObject;
  return false;
}

bool ScriptedKit::createComponent(u64 parent, u64& component, u64& instance, const double matrix[16],
                                  const char* name) {
  Placed made;
  // Takes two ids, say 12 for the component and 13 for its instance. Only the component is listed
  // in placed, and neither enters objects, so the queries do not know them.
  made.id = component = mNextId++;
  made.parent = parent;
  made.name = name ? name : "";
  std::copy(matrix, matrix + 16, made.matrix);
  placed.push_back(made);
  instance = mNextId++;
  return true;
}

bool ScriptedKit::createInstance(u64 parent, u64 prototype, u64& instance, const double matrix[16]) {
  Placed made;
  made.id = instance = mNextId++;
  made.parent = parent;
  made.prototype = prototype;
  std::copy(matrix, matrix + 16, made.matrix);
  placed.push_back(made);
  return true;
}

bool ScriptedKit::addMeshBody(u64 component, u32 vertexCount, const float* positions, const float* normals,
                              u32 indexCount, const std::uint32_t* indices, u64 materialId) {
  if (bodyFails) return false;
  Body body;
  body.component = component;
  body.material = materialId;
  // The arrays are copied, so the caller may free them at once. Normals need as many triples as
  // positions. Widening before the product matters: 3 times 1500000000 would wrap to 205032704 in
  // 32 bits.
  body.positions.assign(positions, positions + 3 * std::size_t(vertexCount));
  body.normals.assign(normals, normals + 3 * std::size_t(vertexCount));
  body.indices.assign(indices, indices + indexCount);
  bodies.push_back(std::move(body));
  return true;
}

bool ScriptedKit::defineMaterial(u64& materialId, const char*, const float[3], const float[3], const float[3], float,
                                 float) {
  // Ids run 1, 2, 3 in a sequence separate from object ids, so the count is also the last id
  // given. The colours and factors are not kept.
  materialId = u64(++materialsDefined);
  return true;
}

bool ScriptedKit::addVariantAttribute(u64 id, const std::string& key, const qz::qzVariant& value) {
  if (variantFails) return false;
  // Index -1 marks an attribute written by name; setAttributeFromVariant stores its index and an
  // empty key. Both share one list, which keeps the order of writing.
  written.push_back({id, -1, key, value});
  return true;
}

bool ScriptedKit::setAttributeFromVariant(u64 id, int attributeIndex, const qz::qzVariant& value) {
  written.push_back({id, attributeIndex, std::string(), value});
  return true;
}

bool ScriptedKit::isView(u64 id) {
  const KitObject* object = find(id);
  return object && object->view;
}

bool ScriptedKit::askColor(u64 id, std::uint8_t rgb[3]) {
  const KitObject* object = find(id);
  // hasColor separates a black object from one without a colour.
  if (!object || !object->hasColor) return false;
  std::copy(object->color, object->color + 3, rgb);
  return true;
}

u32 ScriptedKit::askComponentViews(u64 component) {
  const KitObject* object = find(component);
  // No views means no list, so there is nothing to release; askReferencedGeometry differs and
  // opens a list even when it is empty.
  return object && !object->views.empty() ? makeList(object->views) : 0;
}

void ScriptedKit::askViewPlane(u64 view, float origin[3], float normal[3], float xAxis[3]) {
  const KitObject* object = find(view);
  // With no return value to signal failure, an unknown view gets the default plane: origin 0,
  // normal along z, x axis along x.
  static const KitObject none;
  const float* plane = (object ? object : &none)->plane;
  std::copy(plane, plane + 3, origin);
  std::copy(plane + 3, plane + 6, normal);
  std::copy(plane + 6, plane + 9, xAxis);
}

u32 ScriptedKit::askViewAnnotations(u64 view) {
  const KitObject* object = find(view);
  return object && !object->annotations.empty() ? makeList(object->annotations) : 0;
}

u32 ScriptedKit::askReferencedGeometry(u64 annotation) {
  const KitObject* object = find(annotation);
  return object ? makeList(object->referenced) : 0;
}

bool ScriptedKit::isAnnotationBranch(u64 id) {
  const KitObject* object = find(id);
  return object && object->branch;
}

const char* ScriptedKit::askNodeFieldName(u64 node) {
  const KitObject* object = find(node);
  // Uses the name whatever hasName says, so a node needs only its name set.
  return object ? object->name.c_str() : "";
}

int ScriptedKit::askBranchNodeCount(u64 branch) {
  const KitObject* object = find(branch);
  return object ? int(object->children.size()) : 0;
}

bool ScriptedKit::askBranchNode(u64 branch, int i, u64& node) {
  const KitObject* object = find(branch);
  // Nodes count from 0 up to askBranchNodeCount - 1 and come from the same children as a
  // component's.
  if (!object || i < 0 || std::size_t(i) >= object->children.size()) return false;
  node = object->children[std::size_t(i)];
  return true;
}

bool ScriptedKit::isLeaf(u64 id) {
  const KitObject* object = find(id);
  return object && object->leaf;
}

const char* ScriptedKit::askNodeTypeName(u64 node) {
  const KitObject* object = find(node);
  return object ? object->nodeTypeName.c_str() : "";
}

bool ScriptedKit::isNodeOfType(u64 node, const char* typeName) {
  const KitObject* object = find(node);
  // Compares the text exactly, not the pointers; typeName must not be null.
  return object && object->nodeTypeName == typeName;
}

const double* ScriptedKit::askLeafMatrix(u64 leaf) {
  const KitObject* object = find(leaf);
  // Null for an unknown id, otherwise 16 doubles inside the object. The leaf queries do not check
  // the leaf flag or type name, so asking for the wrong kind of value gives that member's default.
  return object ? object->leafMatrix : nullptr;
}

const char* ScriptedKit::askLeafString(u64 leaf) {
  const KitObject* object = find(leaf);
  return object ? object->leafText.c_str() : "";
}

double ScriptedKit::askLeafDouble(u64 leaf) {
  const KitObject* object = find(leaf);
  return object ? object->leafDouble : 0;
}

int ScriptedKit::askLeafInteger(u64 leaf) {
  const KitObject* object = find(leaf);
  return object ? object->leafInteger : 0;
}

char ScriptedKit::askLeafChar(u64 leaf) {
  const KitObject* object = find(leaf);
  return object ? object->leafChar : 0;
}

bool ScriptedKit::askLeafBool(u64 leaf) {
  const KitObject* object = find(leaf);
  return object && object->leafBool;
}

u64 ScriptedKit::askLeafGeometry(u64 leaf) {
  const KitObject* object = find(leaf);
  return object ? object->leafGeometry : 0;
}

} // namespace qzcttest
