// Scenes written as glTF and read back by tinygltf and by assimp: meshes and
// nodes of identity and transformed geometries, shared buffers, index widths,
// views and accessors, transformations, materials, what is left out, buffers
// released from memory, and wide scenes. The order of nodes and buffers
// follows object addresses, so the checks look at structure.

#include "GltfModelBuilder.h"
#include "GltfTestSupport.h"

#include <qzSceneGraph/qzGenericGeometry.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzMaterialState.h>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using Vec3 = Wm4::Vector3<float>;

// The default shape is one triangle in the z = 0 plane. Positions are a flat list of x, y, z, so
// nine floats make three vertices, and indices count vertices, not floats. Tests change single
// fields and keep the rest; nothing here checks that an index lies below the vertex count.
struct MeshShape {
  std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  std::vector<int> indices = {0, 1, 2};
  bool wideIndices = true;
  int positionChannels = 3;
  bool normals = true;
};

// Copies the shape into an interleaved buffer whose layout follows the attributes. A shape without
// normals gets no normal channel at all, rather than a channel of zeros, so the exporter has to
// cope with its absence.
qz::qzPointer<qz::qzVertexBuffer> vertexBuffer(const MeshShape& shape) {
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(shape.positionChannels);
  if (shape.normals) attributes.SetNormalChannels(3);
  const int count = int(shape.positions.size() / 3);
  qz::qzPointer<qz::qzVertexBuffer> buffer = new qz::qzVertexBuffer(attributes, count);
  for (int v = 0; v < count; ++v) {
    float* p = buffer->PositionTuple(v);
    // The source step stays three floats whatever the buffer holds. With two position channels,
    // vertex 1 takes positions[3] and positions[4] and drops positions[5]; without the min, the
    // third write would land beyond the vertex's position tuple.
    for (int c = 0; c < std::min(3, shape.positionChannels); ++c) p[c] = shape.positions[std::size_t(3 * v + c)];
    if (shape.normals) buffer->Normal3(v) = Vec3(0, 0, 1);
  }
  return buffer;
}

// Element width is chosen when the buffer is made, and the fill loop has to match it. An empty
// index list gives a buffer of zero indices, which is a different case from a geometry with no
// index buffer.
qz::qzPointer<qz::qzIndexBuffer> indexBuffer(const MeshShape& shape) {
  const int count = int(shape.indices.size());
  qz::qzPointer<qz::qzIndexBuffer> buffer =
      new qz::qzIndexBuffer(count, shape.wideIndices ? qz::qzIndexBuffer::IBT_32 : qz::qzIndexBuffer::IBT_16);
  for (int i = 0; i < count; ++i) {
    // The index operator is used for 32-bit elements, while 16-bit ones go through the short data.
    // The narrowing cast keeps values up to 65535; a larger index would wrap.
    if (shape.wideIndices) (*buffer)[i] = shape.indices[std::size_t(i)];
    else buffer->GetShortData()[i] = std::uint16_t(shape.indices[std::size_t(i)]);
  }
  return buffer;
}

// Each call makes fresh vertex and index buffers, so two geometries from here never share data. A
// test that wants sharing has to build its second geometry from the first one's buffers.
qz::qzPointer<qz::qzGeometry> geometry(const std::string& name, const MeshShape& shape = {}) {
  qz::qzPointer<qz::qzGeometry> made = new qz::qzGeometry(vertexBuffer(shape), indexBuffer(shape));
  made->SetName(name);
  return made;
}

// The children come as raw pointers, often taken from temporary smart pointers such as
// node("root", {geometry("a")}). Those temporaries live until the end of the caller's full
// expression, so each child is attached while it is still held; afterwards the parent's reference
// is what keeps it alive.
qz::qzPointer<qz::qzNode> node(const std::string& name, std::initializer_list<qz::qzSpatial*> children = {}) {
  qz::qzPointer<qz::qzNode> made = new qz::qzNode();
  made->SetName(name);
  for (qz::qzSpatial* child : children) made->attachChild(child);
  return made;
}

// Changes the spatial in place and returns the same pointer without taking ownership, so it can
// wrap a child inside a call to node(). Something else must hold the spatial until it is attached.
qz::qzSpatial* translated(qz::qzSpatial* spatial, const Vec3& by) {
  spatial->editLocalTransform(true).SetTranslate(by);
  return spatial;
}

/// Written and read back by tinygltf.
tinygltf::Model written(qz::qzSpatial* root, bool binary = true) {
  const std::string bytes = qztest::saveBytes(root, binary);
  tinygltf::Model model;
  // No bytes means that the save failed. The caller then gets an empty model, and its own checks
  // on sizes report the failure.
  if (bytes.empty()) return model;
  tinygltf::TinyGLTF loader;
  std::string error, warning;
  const bool read = binary ? loader.LoadBinaryFromMemory(&model, &error, &warning,
                                                         reinterpret_cast<const unsigned char*>(bytes.data()),
                                                         unsigned(bytes.size()))
                           : loader.LoadASCIIFromString(&model, &error, &warning, bytes.data(), unsigned(bytes.size()), "");
  // EXPECT is used because the ASSERT macros return without a value and cannot stand in a function
  // that returns a model.
  EXPECT_TRUE(read) << error;
  return model;
}

/// Written and read back by assimp, without post-processing.
const aiScene* readByAssimp(Assimp::Importer& importer, qz::qzSpatial* root, bool binary = true) {
  const std::string bytes = qztest::saveBytes(root, binary);
  // The importer owns the returned scene, so it is passed in by the caller and must outlive each
  // use of the pointer. The last argument tells assimp the format, as bytes in memory have no file
  // extension. With flags of 0 no vertices are joined or split, so counts can be compared with the
  // input directly.
  const aiScene* scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), 0, binary ? "glb" : "gltf");
  // A failed read is recorded here but does not stop the test, which is why callers assert the
  // scene before they follow the pointer.
  EXPECT_TRUE(scene) << importer.GetErrorString();
  return scene;
}

// Finds a node by name because its index is not predictable. The first match wins, so names within
// a test should differ. The result points into model.nodes and is valid while that model lives
// unchanged; it is null when no name matches.
const tinygltf::Node* nodeNamed(const tinygltf::Model& model, const std::string& name) {
  for (const tinygltf::Node& node : model.nodes)
    if (node.name == name) return &node;
  return nullptr;
}

// Geometries with an identity transformation need no node to place them, so both become primitives
// of a single mesh, which takes the parent's name.
TEST(GltfExport, IdentityGeometriesBecomeOneMeshOnTheirParentsNode) {
  qz::qzPointer<qz::qzNode> root = node("root", {geometry("a"), geometry("b")});
  const tinygltf::Model model = written(root);
  EXPECT_EQ(model.asset.version, "2.0");
  EXPECT_EQ(model.asset.generator, "Quorzel gltf generator");
  ASSERT_EQ(model.nodes.size(), 1u);
  ASSERT_EQ(model.meshes.size(), 1u);
  EXPECT_EQ(model.meshes[0].name, "root");
  EXPECT_EQ(model.meshes[0].primitives.size(), 2u);
  EXPECT_EQ(model.nodes[0].mesh, 0);
  EXPECT_TRUE(model.nodes[0].children.empty());
  ASSERT_EQ(model.scenes.size(), 1u);
  EXPECT_EQ(model.defaultScene, 0);
  EXPECT_EQ(model.scenes[0].name, "root");
  EXPECT_EQ(model.scenes[0].nodes, std::vector<int>{0});

  Assimp::Importer importer;
  const aiScene* scene = readByAssimp(importer, root);
  ASSERT_TRUE(scene);
  // assimp makes one mesh of each glTF primitive, so the single glTF mesh with two primitives
  // arrives as two.
  EXPECT_EQ(scene->mNumMeshes, 2u);
  // Accepts the meshes on assimp's root node or on its first child. The child count is tested
  // first because a root without children has no mChildren[0] to read.
  EXPECT_EQ(scene->mRootNode->mNumMeshes + (scene->mRootNode->mNumChildren ? scene->mRootNode->mChildren[0]->mNumMeshes : 0), 2u);
}

// The identity geometry stays on the root's node, while the moved one needs a child node to carry
// its translation. The one group therefore yields two nodes and two meshes.
TEST(GltfExport, TransformedGeometriesGetNodesOfTheirOwn) {
  qz::qzPointer<qz::qzNode> root = node("root", {geometry("still"), translated(geometry("moved"), Vec3(1, 0, 0))});
  const tinygltf::Model model = written(root);
  ASSERT_EQ(model.nodes.size(), 2u);
  ASSERT_EQ(model.meshes.size(), 2u);
  const tinygltf::Node* top = nodeNamed(model, "root");
  const tinygltf::Node* moved = nodeNamed(model, "moved");
  ASSERT_TRUE(top && moved);
  ASSERT_EQ(top->children.size(), 1u);
  // Children are indices into model.nodes. Comparing addresses shows that the index leads to the
  // very node found by name, not just to one that looks like it.
  EXPECT_EQ(&model.nodes[std::size_t(top->children[0])], moved);
  ASSERT_GE(top->mesh, 0);
  // A mesh made from one geometry carries that geometry's name; the mesh of two geometries in the
  // test above took the parent's.
  EXPECT_EQ(model.meshes[std::size_t(top->mesh)].name, "still");
  ASSERT_GE(moved->mesh, 0);
  EXPECT_EQ(model.meshes[std::size_t(moved->mesh)].name, "moved");
  EXPECT_EQ(moved->translation, (std::vector<double>{1, 0, 0}));
  // Parts that equal the identity are left out, so a pure translation leaves the other three
  // fields empty.
  EXPECT_TRUE(moved->matrix.empty() && moved->rotation.empty() && moved->scale.empty());

  // Alone, the translated geometry leaves the root's node without a mesh.
  qz::qzPointer<qz::qzNode> lone = node("root", {translated(geometry("moved"), Vec3(1, 0, 0))});
  const tinygltf::Model single = written(lone);
  ASSERT_EQ(single.nodes.size(), 2u);
  // In tinygltf a mesh index of -1 stands for a node without a mesh.
  EXPECT_EQ(nodeNamed(single, "root")->mesh, -1);

  Assimp::Importer importer;
  const aiScene* scene = readByAssimp(importer, lone);
  ASSERT_TRUE(scene);
  const aiNode* child = scene->mRootNode->FindNode("moved");
  ASSERT_TRUE(child);
  EXPECT_EQ(child->mNumMeshes, 1u);
  // assimp's matrices hold the translation in the fourth column, so a4 is the shift along x.
  EXPECT_FLOAT_EQ(child->mTransformation.a4, 1.0f);
}

TEST(GltfExport, SharedBuffersAreWrittenOnce) {
  qz::qzPointer<qz::qzGeometry> first = geometry("first");
  // The second geometry is a separate object over the very same two buffers.
  qz::qzPointer<qz::qzGeometry> second = new qz::qzGeometry(first->getVertexBuffer(), first->getIndexBuffer());
  second->SetName("second");
  // The translation forces the second geometry onto a node and mesh of its own, so the sharing is
  // checked across meshes and not just between primitives of one mesh.
  translated(second, Vec3(0, 0, 5));
  qz::qzPointer<qz::qzNode> root = node("root", {first, second});
  const tinygltf::Model model = written(root);
  EXPECT_EQ(model.buffers.size(), 2u) << "one index and one vertex buffer";
  // One view and one accessor each for indices, positions and normals. Without sharing there would
  // be four buffers, six views and six accessors.
  EXPECT_EQ(model.bufferViews.size(), 3u);
  EXPECT_EQ(model.accessors.size(), 3u);
  ASSERT_EQ(model.meshes.size(), 2u);
  // Equal attribute maps mean that both primitives name the same accessor indices for positions
  // and normals.
  EXPECT_EQ(model.meshes[0].primitives[0].attributes, model.meshes[1].primitives[0].attributes);
}

TEST(GltfExport, IndexBuffersKeepTheirWidth) {
  for (const bool wide : {false, true}) {
    MeshShape shape;
    shape.wideIndices = wide;
    shape.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    // The indices skip vertex 0 and start with the largest value. The bounds must then be 1 and 3,
    // which a writer taking zero, the vertex count, or the first and last index would get wrong.
    shape.indices = {3, 1, 2};
    qz::qzPointer<qz::qzNode> root = node("root", {geometry("g", shape)});
    const tinygltf::Model model = written(root);
    ASSERT_EQ(model.accessors.size(), 3u);
    const tinygltf::Accessor& indices = model.accessors[0];
    // 5125 is glTF's code for unsigned int and 5123 the one for unsigned short.
    EXPECT_EQ(indices.componentType, wide ? 5125 : 5123);
    EXPECT_EQ(indices.type, TINYGLTF_TYPE_SCALAR);
    EXPECT_EQ(indices.count, 3u);
    EXPECT_EQ(indices.minValues, std::vector<double>{1});
    EXPECT_EQ(indices.maxValues, std::vector<double>{3});
    // Three indices take 3 x 4 = 12 bytes when wide and 3 x 2 = 6 when narrow. The buffer below
    // must have the same size, so the narrow one is not padded to a multiple of four.
    EXPECT_EQ(model.bufferViews[0].byteLength, wide ? 12u : 6u);
    // 34963 marks the view as an element array, which is to say index data.
    EXPECT_EQ(model.bufferViews[0].target, 34963);
    EXPECT_EQ(model.buffers[0].data.size(), wide ? 12u : 6u);

    Assimp::Importer importer;
    const aiScene* scene = readByAssimp(importer, root);
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->mNumMeshes, 1u);
    ASSERT_EQ(scene->mMeshes[0]->mNumFaces, 1u);
    // The face must still begin with index 3: the order of the corners is kept, and with it the
    // winding.
    EXPECT_EQ(scene->mMeshes[0]->mFaces[0].mIndices[0], 3u);
  }
}

TEST(GltfExport, VerticesAreInterleavedPositionsAndNormals) {
  MeshShape shape;
  // The extremes come from different vertices: x = 2 from vertex 1, y = 3 and z = -1 from vertex
  // 2, z = 1 from vertex 3. Bounds that are not taken separately for each axis would not match.
  shape.positions = {0, 0, 0, 2, 0, 0, 0, 3, -1, 1, 1, 1};
  shape.indices = {0, 1, 2, 2, 1, 3};
  qz::qzPointer<qz::qzNode> root = node("root", {geometry("g", shape)});
  const tinygltf::Model model = written(root);
  ASSERT_EQ(model.bufferViews.size(), 3u);
  const std::size_t n = 4;
  // A vertex is three position floats and three normal floats, 24 bytes, so four vertices take 96.
  EXPECT_EQ(model.bufferViews[1].byteLength, n * 24);
  EXPECT_EQ(model.bufferViews[1].byteOffset, 0u);
  // The normals' view is as long as the positions' (assimp 5.2 wants count x
  // stride bytes), over 12 bytes of padding at the buffer's end.
  EXPECT_EQ(model.bufferViews[2].byteLength, n * 24);
  // Normals start behind the first vertex's three position floats, at 3 x 4 = 12 bytes.
  EXPECT_EQ(model.bufferViews[2].byteOffset, 12u);
  // The normals' view begins at 12 and is 96 long, so it ends at 108, exactly the size of the
  // buffer. Without the 12 extra bytes it would run past the end.
  EXPECT_EQ(model.buffers[1].data.size(), n * 24 + 12);
  for (const std::size_t v : {1u, 2u}) {
    EXPECT_EQ(model.bufferViews[v].byteStride, 24u);
    // 34962 marks vertex data. Both views lie on buffer 1, since buffer 0 holds the indices.
    EXPECT_EQ(model.bufferViews[v].target, 34962);
    EXPECT_EQ(model.bufferViews[v].buffer, 1);
  }
  const tinygltf::Accessor& positions = model.accessors[1];
  EXPECT_EQ(positions.minValues, (std::vector<double>{0, 0, -1}));
  EXPECT_EQ(positions.maxValues, (std::vector<double>{2, 3, 1}));
  EXPECT_EQ(model.accessors[2].minValues, (std::vector<double>{0, 0, 1}));
  const tinygltf::Primitive& primitive = model.meshes[0].primitives[0];
  EXPECT_EQ(primitive.mode, TINYGLTF_MODE_TRIANGLES);
  EXPECT_EQ(primitive.attributes.at("POSITION"), 1);
  EXPECT_EQ(primitive.attributes.at("NORMAL"), 2);

  Assimp::Importer importer;
  // This read goes through the JSON form, so the embedded buffers are checked by assimp as well as
  // the binary container.
  const aiScene* scene = readByAssimp(importer, root, false);
  ASSERT_TRUE(scene);
  const aiMesh* mesh = scene->mMeshes[0];
  ASSERT_EQ(mesh->mNumVertices, 4u);
  ASSERT_TRUE(mesh->HasNormals());
  for (unsigned v = 0; v < 4; ++v) {
    // Exact comparison is right here: the floats are copied as bytes and no transformation touches
    // them.
    EXPECT_EQ(mesh->mVertices[v].x, shape.positions[3 * v]);
    EXPECT_EQ(mesh->mVertices[v].y, shape.positions[3 * v + 1]);
    EXPECT_EQ(mesh->mVertices[v].z, shape.positions[3 * v + 2]);
    EXPECT_EQ(mesh->mNormals[v].z, 1.0f);
  }
}

TEST(GltfExport, GeometriesThatCannotBeWrittenAreLeftOut) {
  struct Case {
    const char* what;
    // A function rather than a finished geometry, so each case builds its geometry just when the
    // loop reaches it.
    std::function<qz::qzPointer<qz::qzGeometry>()> make;
    // Says whether the geometry is expected as a primitive beside the one that can always be
    // written.
    bool written;
  };
  const Case cases[] = {
      {"without normals: zero normals", [] { MeshShape s; s.normals = false; return geometry("g", s); }, true},
      {"two position channels", [] { MeshShape s; s.positionChannels = 2; return geometry("g", s); }, false},
      {"no index", [] { MeshShape s; s.indices.clear(); return geometry("g", s); }, false},
      {"two indices, no triangle", [] { MeshShape s; s.indices = {0, 1}; return geometry("g", s); }, false},
      // Its triangle list is a one-index placeholder; a primitive without a
      // face makes assimp refuse the whole file.
      {"quads only",
       [] {
         // Naming the pointer's type gives the lambda the return type that the std::function in
         // Case is declared with.
         qz::qzPointer<qz::qzGeometry> g = qz::qzGenericGeometry::NewQuads(vertexBuffer({}), indexBuffer({}));
         return g;
       },
       false},
      {"no vertex buffer", [] { qz::qzPointer<qz::qzGeometry> g = new qz::qzGeometry(nullptr, indexBuffer({})); return g; }, false},
      {"no index buffer", [] { qz::qzPointer<qz::qzGeometry> g = new qz::qzGeometry(vertexBuffer({}), nullptr); return g; }, false},
  };
  for (const Case& c : cases) {
    // A valid neighbour shows that a geometry that cannot be written is dropped alone and does not
    // take the rest of the scene with it.
    qz::qzPointer<qz::qzGeometry> kept = geometry("kept");
    qz::qzPointer<qz::qzNode> root = node("root", {kept, c.make()});
    const tinygltf::Model model = written(root);
    ASSERT_EQ(model.meshes.size(), 1u) << c.what;
    // Both geometries are untransformed and would share the root's mesh, so the number of
    // primitives tells whether the second one was written.
    EXPECT_EQ(model.meshes[0].primitives.size(), c.written ? 2u : 1u) << c.what;
    if (c.written) {
      const tinygltf::Accessor& normals = model.accessors[std::size_t(model.meshes[0].primitives[1].attributes.at("NORMAL"))];
      const tinygltf::Accessor& other = model.accessors[std::size_t(model.meshes[0].primitives[0].attributes.at("NORMAL"))];
      // The order of the two primitives is not fixed, so either may be the one without normals.
      // The kept geometry's normals are all (0, 0, 1) with a maximum of (0, 0, 1), so a maximum of
      // zero must come from the other.
      const bool zero = (normals.maxValues == std::vector<double>{0, 0, 0}) || (other.maxValues == std::vector<double>{0, 0, 0});
      EXPECT_TRUE(zero) << c.what;
    }
  }
}

// A geometry saved as the root has no parent node to sit on, so it gets a node of its own that
// holds both its mesh and its translation.
TEST(GltfExport, ASavedRootGeometryStandsAloneWithItsOwnTransformation) {
  qz::qzPointer<qz::qzGeometry> lone = geometry("lone");
  translated(lone, Vec3(0, 2, 0));
  const tinygltf::Model model = written(lone);
  ASSERT_EQ(model.nodes.size(), 1u);
  EXPECT_EQ(model.nodes[0].mesh, 0);
  EXPECT_EQ(model.nodes[0].translation, (std::vector<double>{0, 2, 0}));
  EXPECT_EQ(model.scenes[0].nodes, std::vector<int>{0});
  // With identity siblings under a parent, only the saved geometry is written.
  qz::qzPointer<qz::qzGeometry> picked = geometry("picked");
  qz::qzPointer<qz::qzNode> parent = node("parent", {geometry("sibling"), picked});
  const tinygltf::Model one = written(picked);
  ASSERT_EQ(one.meshes.size(), 1u);
  // Had the siblings been gathered as for a saved parent, the mesh would be named "parent" and
  // hold two primitives.
  EXPECT_EQ(one.meshes[0].name, "picked");
  EXPECT_EQ(one.meshes[0].primitives.size(), 1u);
}

// Each case sets one kind of transformation and states which fields of the node must be filled.
// The result is then applied to points in two ways, through assimp and through the driver's own
// reader, so that both the form and the meaning are checked.
TEST(GltfExport, TransformationsAreWrittenAsMatrixOrAsTheirParts) {
  struct Case {
    const char* what;
    std::function<void(qz::qzGenericTransformation<float>&)> set;
    // True means that the node's field of that name must be present, false that it must be empty.
    // The matrix and the three parts exclude each other in glTF, so the shear case expects no
    // separate translation although it sets one. A quaternion cannot hold a reflection, so the
    // mirror case needs a scale too: diag(-1, 1, 1) is, for instance, -1 times a half turn about
    // x.
    bool matrix, scale, rotation, translation;
  };
  const Case cases[] = {
      {"shear", [](auto& t) { Wm4::Matrix3<float> m(1, 0.5f, 0, 0, 1, 0, 0, 0, 1); t.SetMatrix(m); t.SetTranslate(Vec3(1, 2, 3)); }, true, false, false, false},
      {"unit uniform scale", [](auto& t) { t.SetUniformScale(1.0f); }, false, false, false, false},
      {"uniform scale", [](auto& t) { t.SetUniformScale(2.0f); }, false, true, false, false},
      {"axis scale", [](auto& t) { t.SetScale(Vec3(1, 2, 3)); }, false, true, false, false},
      {"rotation", [](auto& t) { t.SetRotate(Wm4::Matrix3<float>(0, -1, 0, 1, 0, 0, 0, 0, 1)); }, false, false, true, false},
      {"mirror", [](auto& t) { t.SetRotate(Wm4::Matrix3<float>(-1, 0, 0, 0, 1, 0, 0, 0, 1)); }, false, true, true, false},
      {"all", [](auto& t) { t.SetRotate(Wm4::Matrix3<float>(0, 0, 1, 0, 1, 0, -1, 0, 0)); t.SetScale(Vec3(2, 3, 4)); t.SetTranslate(Vec3(5, 6, 7)); }, false, true, true, true},
  };
  // The three points are linearly independent (their determinant is 8.5), so with the right
  // translation any error in the 3x3 part moves at least one of them.
  const Vec3 points[] = {Vec3(1, 2, 3), Vec3(-4, 0.5f, 2), Vec3(0, 0, 1)};
  for (const Case& c : cases) {
    qz::qzPointer<qz::qzNode> child = node("child");
    c.set(child->editLocalTransform(true));
    // The root keeps its identity transformation, so the child's own matrix can be compared
    // without composing parents.
    qz::qzPointer<qz::qzNode> root = node("root", {child});
    const tinygltf::Model model = written(root);
    const tinygltf::Node* gltf = nodeNamed(model, "child");
    // The child holds no geometry, and with unit scale its transformation changes nothing, yet it
    // must still be written as a node.
    ASSERT_TRUE(gltf) << c.what;
    EXPECT_EQ(!gltf->matrix.empty(), c.matrix) << c.what;
    EXPECT_EQ(!gltf->scale.empty(), c.scale) << c.what;
    EXPECT_EQ(!gltf->rotation.empty(), c.rotation) << c.what;
    EXPECT_EQ(!gltf->translation.empty(), c.translation) << c.what;

    // assimp composes the node's transformation; it must map points as ours.
    Assimp::Importer importer;
    const aiScene* scene = readByAssimp(importer, root);
    ASSERT_TRUE(scene) << c.what;
    const aiNode* found = scene->mRootNode->FindNode("child");
    ASSERT_TRUE(found) << c.what;
    const qz::qzGenericTransformation<float>& transform = child->getLocalTransform();
    for (const Vec3& point : points) {
      const Vec3 expected = transform.ApplyForward(point, true);
      const aiVector3D image = found->mTransformation * aiVector3D(point[0], point[1], point[2]);
      // The tolerance allows for rounding, as the rotation has passed through a quaternion and the
      // matrix been composed again.
      EXPECT_NEAR(image.x, expected[0], 1e-5f) << c.what;
      EXPECT_NEAR(image.y, expected[1], 1e-5f) << c.what;
      EXPECT_NEAR(image.z, expected[2], 1e-5f) << c.what;
    }
    // And our own reader brings the same transformation back.
    qz::qzPointer<qz::qzScene> loaded = qztest::loadBytes(qztest::saveBytes(root, true));
    ASSERT_TRUE(loaded) << c.what;
    // The loaded scene holds the written root as its first child, and the tested node is the first
    // child of that. The static_cast is unchecked and relies on this nesting.
    const qz::qzSpatial* back = static_cast<const qz::qzNode*>(loaded->getChild(0))->getChild(0);
    ASSERT_TRUE(back) << c.what;
    for (const Vec3& point : points) {
      const Vec3 expected = transform.ApplyForward(point, true);
      const Vec3 image = back->getLocalTransform().ApplyForward(point, true);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(image[i], expected[i], 1e-5f) << c.what;
    }
  }
}

TEST(GltfExport, MaterialsCarryTheirDiffuseColour) {
  qz::qzPointer<qz::qzMaterialState> red = new qz::qzMaterialState();
  red->SetName("red");
  // 1, 0.25 and 0.5 are exact in binary, so the factors can be compared as doubles without a
  // tolerance.
  red->setDiffuse(Wm4::ColorRGB(1.0f, 0.25f, 0.5f));
  red->setAlpha(0.3f);
  qz::qzPointer<qz::qzGeometry> a = geometry("a"), b = geometry("b"), plain = geometry("plain");
  // Both geometries point to the same state object, which must become one material used twice.
  a->setMaterialState(red, true);
  b->setMaterialState(red, true);
  qz::qzPointer<qz::qzNode> root = node("root", {a, b, plain});
  const tinygltf::Model model = written(root);
  ASSERT_EQ(model.materials.size(), 1u);
  EXPECT_EQ(model.materials[0].name, "red");
  EXPECT_TRUE(model.materials[0].doubleSided);
  // The fourth factor is 1.0 although the state's alpha is 0.3: the diffuse colour is carried
  // over, the alpha is not.
  EXPECT_EQ(model.materials[0].pbrMetallicRoughness.baseColorFactor, (std::vector<double>{1.0, 0.25, 0.5, 1.0}));
  int withMaterial = 0;
  // Adds one for each primitive that uses material 0. The plain geometry has no state, so two of
  // the three count.
  for (const tinygltf::Primitive& primitive : model.meshes[0].primitives) withMaterial += primitive.material == 0;
  EXPECT_EQ(withMaterial, 2);

  Assimp::Importer importer;
  const aiScene* scene = readByAssimp(importer, root);
  ASSERT_TRUE(scene);
  bool found = false;
  for (unsigned m = 0; m < scene->mNumMaterials; ++m) {
    aiString name;
    scene->mMaterials[m]->Get(AI_MATKEY_NAME, name);
    // The scene may hold other materials, such as a default for the plain geometry, so ours is
    // looked up by name and not by index.
    if (std::string(name.C_Str()) != "red") continue;
    aiColor4D colour;
    ASSERT_EQ(scene->mMaterials[m]->Get(AI_MATKEY_BASE_COLOR, colour), aiReturn_SUCCESS);
    EXPECT_FLOAT_EQ(colour.g, 0.25f);
    found = true;
  }
  EXPECT_TRUE(found);
}

TEST(GltfExport, NamesThatAreNotUtf8AreWrittenWithReplacementCharacters) {
  // Names of other code pages (Latin-1 here) cannot stand in JSON as they
  // are; well-formed UTF-8 names stay as they are.
  const std::string replacement = "\xEF\xBF\xBD";
  qz::qzPointer<qz::qzMaterialState> material = new qz::qzMaterialState();
  material->SetName("r\xF4le");
  // The literal is split because a hex escape takes in as many hex digits as follow, and the c of
  // "cal" is one. The l after \xF4 above is not, so that name needs no split.
  qz::qzPointer<qz::qzGeometry> moved = geometry("d\xE9" "cal\xE9");
  moved->setMaterialState(material, true);
  // The translation gives the geometry a node of its own, so its name is written twice, for the
  // mesh and for the node.
  qz::qzPointer<qz::qzNode> root = node("caf\xE9", {translated(moved, Vec3(1, 0, 0)), node("\xC3\xBC" "ber")});
  const tinygltf::Model model = written(root);
  ASSERT_EQ(model.scenes.size(), 1u);
  EXPECT_EQ(model.scenes[0].name, "caf" + replacement);
  ASSERT_EQ(model.materials.size(), 1u);
  // In UTF-8 the byte F4 would open a sequence of four bytes, but the l behind it cannot continue
  // one. Just the bad byte is replaced, and the letters after it must survive.
  EXPECT_EQ(model.materials[0].name, "r" + replacement + "le");
  ASSERT_EQ(model.meshes.size(), 1u);
  EXPECT_EQ(model.meshes[0].name, "d" + replacement + "cal" + replacement);
  EXPECT_TRUE(nodeNamed(model, "caf" + replacement));
  EXPECT_TRUE(nodeNamed(model, "d" + replacement + "cal" + replacement));
  EXPECT_TRUE(nodeNamed(model, "\xC3\xBC" "ber"));
}

TEST(GltfExport, BuffersReleasedFromMemoryAreLoadedForTheCopyAndReleasedAgain) {
  // Declared first and so destroyed last: the stored file is still needed when the scene is
  // written, because the buffers' contents are read from it then.
  qztest::ScopedTempDir folder;
  qz::qzMeshManager& meshes = qz::qzIoManager::edit().editMeshManager();
  MeshShape shape;
  // The 7s set this triangle apart from the default one, so finding them in the output shows that
  // the stored vertices were really loaded.
  shape.positions = {0, 0, 0, 7, 0, 0, 0, 7, 0};
  ASSERT_TRUE(meshes.saveMesh(geometry("stored", shape).get(), folder.file("stored.qeb"), nullptr, {}, false));
  // With the policy off, loading leaves the buffers' contents out of memory, the state that this
  // test needs.
  qz::qzDynamicLoadingResource::SetLoadPolicy(qz::qzVertexBuffer::TYPE, false);
  qz::qzDynamicLoadingResource::SetLoadPolicy(qz::qzIndexBuffer::TYPE, false);
  qz::qzPointer<qz::qzObject> object;
  const bool loaded = meshes.loadMesh(object, folder.file("stored.qeb"), nullptr, {});
  // The policy is global. It is set back before the load is asserted, since a failing ASSERT
  // returns at once and would leave it off for the tests that follow.
  qz::qzDynamicLoadingResource::SetLoadPolicy(qz::qzVertexBuffer::TYPE, true);
  qz::qzDynamicLoadingResource::SetLoadPolicy(qz::qzIndexBuffer::TYPE, true);
  ASSERT_TRUE(loaded);
  auto* stored = dynamic_cast<qz::qzGeometry*>(object.get());
  ASSERT_TRUE(stored);
  // Checks the starting point: were the buffers already in memory, the rest of the test would
  // prove nothing.
  ASSERT_FALSE(stored->getVertexBuffer()->isCPUResident());
  qz::qzPointer<qz::qzNode> root = node("root", {stored});
  const tinygltf::Model model = written(root);
  ASSERT_EQ(model.accessors.size(), 3u);
  EXPECT_EQ(model.accessors[1].maxValues, (std::vector<double>{7, 7, 0}));
  EXPECT_FALSE(stored->getVertexBuffer()->isCPUResident()) << "left as it was found";
  EXPECT_FALSE(stored->getIndexBuffer()->isCPUResident());
}

TEST(GltfExport, AWideNodeIsOneMeshOfManyPrimitives) {
  qz::qzPointer<qz::qzNode> root = node("root");
  const int children = 5000;
  // Slots sized once: appending copies them each time.
  root->setNbChildren(children);
  for (int i = 0; i < children; ++i) root->setChild(i, geometry("g" + std::to_string(i)));
  const tinygltf::Model model = written(root);
  ASSERT_EQ(model.meshes.size(), 1u);
  EXPECT_EQ(model.meshes[0].primitives.size(), std::size_t(children));
  // Each geometry has a vertex and an index buffer of its own, so 5000 children give 10000
  // buffers.
  EXPECT_EQ(model.buffers.size(), std::size_t(2 * children));
  qz::qzPointer<qz::qzScene> back = qztest::loadBytes(qztest::saveBytes(root, true));
  ASSERT_TRUE(back);
  // Each primitive must come back as a geometry of its own, even though they were all written into
  // one mesh.
  EXPECT_EQ(qztest::geometries(back).size(), std::size_t(children));
}

TEST(GltfExport, WhatIsWrittenLoadsBackToTheSameScene) {
  qz::qzPointer<qz::qzGeometry> inner = geometry("inner");
  qz::qzPointer<qz::qzNode> group = node("group", {inner});
  translated(group, Vec3(3, 0, 0));
  // The scene mixes both placings: "inner" is untransformed inside a moved group, while "leaf"
  // carries its own translation.
  qz::qzPointer<qz::qzNode> root = node("root", {group, translated(geometry("leaf"), Vec3(0, 0, 1))});
  for (const bool binary : {true, false}) {
    qz::qzPointer<qz::qzScene> back = qztest::loadBytes(qztest::saveBytes(root, binary));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->getNbChildren(), 1);
    const auto* top = static_cast<const qz::qzNode*>(back->getChild(0));
    EXPECT_EQ(top->GetName(), "root");
    const auto found = qztest::geometries(back);
    ASSERT_EQ(found.size(), 2u);
    for (const qz::qzGeometry* g : found) {
      EXPECT_EQ(qztest::indicesOf(*g), (std::vector<std::uint32_t>{0, 1, 2}));
      // Vertices come back in local coordinates. Had the transformations been applied to them,
      // vertex 1 would be (4, 0, 0) in "inner" and (1, 0, 1) in "leaf".
      EXPECT_EQ(g->getVertexBuffer()->Position3(1), Vec3(1, 0, 0));
    }
  }
}

} // namespace
