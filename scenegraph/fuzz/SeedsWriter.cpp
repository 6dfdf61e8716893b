// Writes the object-stream seeds of the records that only the library's own
// writer spells right: the render states, the legacy bounding volumes a
// mesh saved before 6.6 carries, and key-frame controllers on a node. Each
// file is the harness's selector byte (the version index of
// ObjectStreamFuzz.cpp) and the saved stream. Run by hand when a writer
// changes: qzSceneGraphFuzzSeeds scenegraph/fuzz/corpus
#include "FuzzSupport.h"

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzKeyframeController.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzRenderStates.h>
#include <qzSceneGraph/qzTSharedArray.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Selector bytes: indices into the harness's version table.
constexpr std::uint8_t k600 = 3;
constexpr std::uint8_t k632 = 5;

// The order must match the table in ObjectStreamFuzz.cpp, or a seed is read as another version
// than it was saved in: 3 is 6.0 and 5 is 6.32. Both selectors leave bit 7 clear, which sends the
// seed to the buffer reader there.
const qz::qzStreamVersion kVersionOf[] = {{4, 10}, {5, 19}, {5, 20}, {6, 0}, {6, 31}, {6, 32}};

// Sets the version itself, so callers only fill the stream. An existing file of the same name is
// replaced, and a folder that cannot be written to gives false.
bool write(const std::string& folder, const std::string& name, std::uint8_t selector, qz::qzBaseStream& stream) {
  stream.SetVersion(kVersionOf[selector]);
  const std::string bytes = qztest::saveToString(stream);
  if (bytes.empty()) {
    // Printed through C stdio because fuzzSetUp puts std::cerr in a failed state, where it would
    // show nothing.
    std::fprintf(stderr, "cannot save %s\n", name.c_str());
    return false;
  }
  std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
  out.put(char(selector));
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(out);
}

// Callers spell out T, since nested braces such as {{2, 2, 2}} give the compiler nothing to deduce
// it from. The values go to a heap block because the list's own storage ends with the calling
// statement.
template <class T>
qz::qzPointer<qz::qzTSharedArray<T>> array(std::initializer_list<T> values) {
  T* data = new T[values.size()];
  std::copy(values.begin(), values.end(), data);
  return new qz::qzTSharedArray<T>(int(values.size()), data);
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  // Must run before the first save, as it builds the class registry.
  qztest::fuzzSetUp();
  const std::string folder = argv[1];
  bool ok = true;

  for (std::uint8_t selector : {k600, k632}) {
    qz::qzBaseStream stream;
    qz::qzPointer<qz::qzAlphaState> alpha = new qz::qzAlphaState();
    alpha->mBlendEnabled = true;
    alpha->mTestEnabled = true;
    alpha->mReference = 0.25f;
    qz::qzPointer<qz::qzCullState> cull = new qz::qzCullState();
    cull->mCullMode = qz::qzCullState::CT_FRONT;
    qz::qzPointer<qz::qzPolygonOffsetState> offset = new qz::qzPolygonOffsetState();
    offset->mFillEnabled = true;
    offset->mScale = 1.5f;
    offset->mBias = -2.0f;
    qz::qzPointer<qz::qzStencilState> stencil = new qz::qzStencilState();
    stencil->mEnabled = true;
    stencil->mCompare = qz::qzStencilState::CF_LEQUAL;
    qz::qzPointer<qz::qzWireframeState> wireframe = new qz::qzWireframeState();
    wireframe->mEnabled = true;
    qz::qzPointer<qz::qzZBufferState> zbuffer = new qz::qzZBufferState();
    zbuffer->mWritable = false;
    // The list type is written out because the six pointers have different types. The stream gets
    // plain pointers, while the smart pointers above keep the states alive until the file is
    // written.
    for (qz::qzRttiInterface* state : std::initializer_list<qz::qzRttiInterface*>{
             alpha.get(), cull.get(), offset.get(), stencil.get(), wireframe.get(), zbuffer.get()})
      stream.InsertTopLevel(state);
    // The write stands left of && so that it runs even when an earlier seed failed; with ok first,
    // one failure would skip the rest.
    ok = write(folder, selector == k600 ? "render-states-6.0" : "render-states-6.32", selector, stream) && ok;
  }

  {
    // Before 6.6 a mesh's model and world bounds are objects of their own.
    qz::qzAttributes attributes;
    // Three channels per position have to be set before the buffer is made from these attributes,
    // as Position3 below writes three floats for each vertex.
    attributes.SetPositionChannels(3);
    qz::qzPointer<qz::qzVertexBuffer> vertices = new qz::qzVertexBuffer(attributes, 3);
    vertices->Position3(0) = {0, 0, 0};
    vertices->Position3(1) = {2, 0, 0};
    // The third corner leaves the z = 0 plane, so the bounds have some size on each axis: 2 by 1
    // by 1.
    vertices->Position3(2) = {0, 1, 1};
    qz::qzPointer<qz::qzIndexBuffer> indices = new qz::qzIndexBuffer(3, qz::qzIndexBuffer::IBT_32);
    for (int i = 0; i < 3; ++i) (*indices)[i] = i;
    qz::qzPointer<qz::qzTriMesh> mesh = new qz::qzTriMesh(vertices.get(), indices.get());
    // Comes before the save because the record carries a world bound beside the model bound.
    mesh->UpdateGS(true);
    qz::qzBaseStream stream;
    stream.InsertTopLevel(mesh.get());
    // Saved as 6.0 only: in 6.32 the bounds are no longer separate objects.
    ok = write(folder, "legacy-volumes-6.0", k600, stream) && ok;
  }

  for (std::uint8_t selector : {k600, k632}) {
    qz::qzPointer<qz::qzKeyframeController> keys = new qz::qzKeyframeController();
    // Each channel has its own times, and each time needs one value: three translations, two
    // rotations and one scale.
    keys->mTranslationTimes = array<float>({0.0f, 0.5f, 1.0f});
    keys->mTranslationData = array<Wm4::Vector3<float>>({{0, 0, 0}, {1, 2, 3}, {4, 5, 6}});
    keys->mRotationTimes = array<float>({0.0f, 1.0f});
    // Quaternions are given w first: no rotation, then a quarter turn about y, as 0.7071 is the
    // cosine and sine of 45 degrees.
    keys->mRotationData = array<Wm4::Quaternion<float>>({{1, 0, 0, 0}, {0.70710677f, 0, 0.70710677f, 0}});
    keys->mScaleTimes = array<float>({0.25f});
    keys->mScaleData = array<Wm4::Vector3<float>>({{2, 2, 2}});
    qz::qzPointer<qz::qzNode> node = new qz::qzNode();
    node->AttachController(keys.get());
    qz::qzBaseStream stream;
    // Only the node is inserted; the controller gets into the file through its attachment to the
    // node.
    stream.InsertTopLevel(node.get());
    ok = write(folder, selector == k600 ? "key-frames-6.0" : "key-frames-6.32", selector, stream) && ok;
  }
  return ok ? 0 : 1;
}
