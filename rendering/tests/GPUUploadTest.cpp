// GPU load and delete requests and the fragmented uploaders on the real GL
// context: buffer objects are read back with glGetBufferSubData.
#include "RendererTestSupport.h"

#include <qzRendering/GLResourceUploader.h>
#include <qzRendering/GeometryUploader.h>
#include <qzRendering/qzCoreResourceRequestClient.h>
#include <qzRendering/qzCubeTextureGPULoadRequest.h>
#include <qzRendering/qzTextureGPUDeleteRequest.h>
#include <qzRendering/qzVertexBufferGPULoadRequest.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzCubeTexture.h>
#include <qzSceneGraph/qzMipMapImage.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzTexture.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using qz::qzPointer;

/// A vertex buffer of `vertices` positions (12 bytes each) numbered byte by
/// byte, so that a misplaced fragment shows.
qzPointer<qz::qzVertexBuffer> numberedVertices(int vertices) {
  // Three position channels of four bytes each give the 12 bytes per vertex on which the sizes in
  // the tests below rest.
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  qzPointer<qz::qzVertexBuffer> buffer = new qz::qzVertexBuffer(attributes, vertices);
  // Adding 7 per byte and cutting to eight bits repeats only after 256 bytes, so data shifted by
  // any smaller distance differs.
  for (int i = 0; i < buffer->GetChannelQuantityByte(); ++i) buffer->getDataByte()[i] = std::byte(i * 7 + 1);
  return buffer;
}

// Counts up from 0 in 32-bit indices, so the buffer holds four bytes per index.
qzPointer<qz::qzIndexBuffer> indices(int count) {
  qzPointer<qz::qzIndexBuffer> buffer = new qz::qzIndexBuffer(count, qz::qzIndexBuffer::IBT_32);
  for (int i = 0; i < count; ++i) (*buffer)[i] = i;
  return buffer;
}

/// The bytes of the GL buffer bound to the bindable.
std::vector<std::byte> glBytes(const qz::qzBindable& bindable, std::size_t size, GLenum target = GL_ARRAY_BUFFER) {
  // The vector starts as zeros, and glGetBufferSubData writes nothing when it fails. A missing
  // buffer or a size beyond its end therefore shows as a mismatch against numbered data.
  std::vector<std::byte> out(size);
  glBindBuffer(target, qz::glNameOf(bindable.getIdentifier()));
  glGetBufferSubData(target, 0, GLsizeiptr(size), out.data());
  glBindBuffer(target, 0);
  return out;
}

std::vector<std::byte> cpuBytes(const qz::qzVertexBuffer& buffer) {
  const std::byte* data = buffer.getDataByte();
  return {data, data + buffer.GetChannelQuantityByte()};
}

/// Points a resource at a scene file, as a stream load does: its CPU copy can
/// be read again.
void giveFilePath(qz::qzDynamicLoadingResource& resource) {
  // The file need not exist. What counts is that the resource has a recorded name, which makes its
  // CPU copy one that may be dropped.
  qz::qzBaseStream stream;
  stream.setFilenameToLoad("/nonexistent/scene.qeb");
  resource.storeStreamInfo(stream);
}

// Tests here change the fragment size, a static that all handlers share. GoogleTest makes a new
// fixture for each test, so the member below saves the value before the body runs, and TearDown
// puts it back even after a failed ASSERT.
class GPURequests : public qztest::RendererTest {
protected:
  void TearDown() override {
    qz::qzDynamicLoadingResourceHandler::msMaxUploadSize = mFragment;
    RendererTest::TearDown();
  }
  std::uint64_t mFragment = qz::qzDynamicLoadingResourceHandler::msMaxUploadSize;
};

// The 120 bytes fill two fragments of 60 exactly. Sending the last byte does not yet finish the
// request: the second call still returns false and the buffer is not resident. Only the third
// call, with nothing left to send, completes it, so callers must go by the return value and not
// count fragments.
TEST_F(GPURequests, ABufferOfExactlyTwoFragmentsCompletesOnTheThirdFinalisation) {
  qz::qzDynamicLoadingResourceHandler::msMaxUploadSize = 60;
  const auto buffer = numberedVertices(10);
  ASSERT_EQ(buffer->GetChannelQuantityByte(), 120);
  std::unique_ptr<qz::qzRequestInterfaceForDynamicResource> request(
      qz::qzDynamicLoadingResource::CreateGPULoadRequest(buffer.get(), nullptr));
  // Checks that the factory picked the request class from the type of the resource.
  ASSERT_NE(dynamic_cast<qz::qzVertexBufferGPULoadRequest*>(request.get()), nullptr);
  EXPECT_FALSE(request->finalizeDynamicResourceRequest(buffer.get(), true, false));
  EXPECT_FALSE(request->finalizeDynamicResourceRequest(buffer.get(), true, false));
  EXPECT_FALSE(buffer->isGPUResident());
  EXPECT_TRUE(request->finalizeDynamicResourceRequest(buffer.get(), true, false));
  ASSERT_TRUE(buffer->isGPUResident());
  EXPECT_EQ(glBytes(*buffer, 120), cpuBytes(*buffer));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GPURequests, TheRenderersImmediateLoadUploadsEveryFragment) {
  // 25 vertices of 12 bytes: four whole fragments and a part one.
  qz::qzDynamicLoadingResourceHandler::msMaxUploadSize = 64;
  // 300 bytes are 4 * 64 + 44, so the last fragment is shorter than the limit.
  const auto buffer = numberedVertices(25);
  ASSERT_EQ(buffer->GetChannelQuantityByte(), 300);
  mRenderer->loadGPUData(buffer.get(), true);
  ASSERT_TRUE(buffer->isGPUResident());
  EXPECT_EQ(glBytes(*buffer, 300), cpuBytes(*buffer));
  // 40 indices are 160 bytes, or two whole fragments of 64 and one of 32, which takes the index
  // buffer through the same path.
  const auto index = indices(40);
  mRenderer->loadGPUData(index.get(), true);
  ASSERT_TRUE(index->isGPUResident());
  std::vector<std::byte> expected(160);
  std::memcpy(expected.data(), index->getData(), 160);
  EXPECT_EQ(glBytes(*index, 160, GL_ELEMENT_ARRAY_BUFFER), expected);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The request is made from a resource ID and a handler, and is run and finalised without a
// resource. Finalising returns true because the request is over, not because anything was loaded,
// so residency has to be checked separately.
TEST_F(GPURequests, ALoadWhoseResourceHasNoUserLeftMakesNothing) {
  const auto buffer = numberedVertices(4);
  qz::qzCoreResourceRequestClient client(false);
  std::unique_ptr<qz::qzDynamicLoadingResourceHandler> handler(buffer->createHandler());
  std::unique_ptr<qz::qzRequestInterfaceForDynamicResource> request(
      qz::qzDynamicLoadingResource::CreateGPULoadRequest(buffer->getResourceID(), &client, *handler));
  ASSERT_NE(request, nullptr);
  request->execute(nullptr);
  EXPECT_TRUE(request->finalizeRequest(nullptr));
  EXPECT_FALSE(buffer->isGPUResident());
}

TEST_F(GPURequests, ADeleteFreesTheCPUCopyOnlyWhereItCanBeReadAgain) {
  struct Case {
    bool filePath;
    bool force;
    bool copyLeft;
  };
  // Without force, a copy made in memory stays and one with a file path goes. With force, even the
  // memory-only copy goes.
  for (const Case& c : {Case{false, false, true}, Case{true, false, false}, Case{false, true, false}}) {
    const auto buffer = numberedVertices(4);
    if (c.filePath) giveFilePath(*buffer);
    mRenderer->loadGPUData(buffer.get(), true);
    ASSERT_TRUE(buffer->isGPUResident());
    // The load must have left the copy in place, or the check after the delete would prove
    // nothing.
    ASSERT_NE(buffer->getDataByte(), nullptr);
    std::unique_ptr<qz::qzRequestInterfaceForDynamicResource> request(
        qz::qzDynamicLoadingResource::CreateGPUDeleteRequest(buffer.get(), nullptr));
    EXPECT_TRUE(request->finalizeDynamicResourceRequest(buffer.get(), false, c.force));
    EXPECT_FALSE(buffer->isGPUResident());
    EXPECT_EQ(buffer->getDataByte() != nullptr, c.copyLeft) << c.filePath << c.force;
  }
  // A load never throws away the only copy of the data.
  const auto memoryOnly = numberedVertices(4);
  std::unique_ptr<qz::qzRequestInterfaceForDynamicResource> load(
      qz::qzDynamicLoadingResource::CreateGPULoadRequest(memoryOnly.get(), nullptr));
  // These are the flags with which the delete above freed a copy that had a file path. This buffer
  // has none, so its bytes must stay.
  EXPECT_TRUE(load->finalizeDynamicResourceRequest(memoryOnly.get(), false, false));
  EXPECT_TRUE(memoryOnly->isGPUResident());
  EXPECT_NE(memoryOnly->getDataByte(), nullptr);
}

// Compares requests with each other without running them. A load and a delete of one resource
// cancel out in either order, two loads are duplicates, and requests for different resources have
// no bearing on each other.
TEST_F(GPURequests, LoadsAndDeletesCancelEachOtherPerKind) {
  const auto vertices = numberedVertices(1);
  const auto index = indices(3);
  const auto make = [](qz::qzDynamicLoadingResource* resource, bool load) {
    return std::unique_ptr<qz::qzRequestInterfaceForDynamicResource>(
        load ? qz::qzDynamicLoadingResource::CreateGPULoadRequest(resource, nullptr)
             : qz::qzDynamicLoadingResource::CreateGPUDeleteRequest(resource, nullptr));
  };
  const auto vLoad = make(vertices.get(), true), vDelete = make(vertices.get(), false);
  const auto iLoad = make(index.get(), true);
  using R = qz::qzRequestInterface;
  EXPECT_EQ(vLoad->compare(*vDelete), R::RCT_CANCEL_BOTH);
  EXPECT_EQ(vDelete->compare(*vLoad), R::RCT_CANCEL_BOTH);
  EXPECT_EQ(vLoad->compare(*make(vertices.get(), true)), R::RCT_DUPLICATE);
  EXPECT_EQ(vLoad->compare(*iLoad), R::RCT_UNRELATED);
  // Builders: policy 0/1; deletes come first (level 10).
  EXPECT_EQ(vDelete->getRequestPriority().getLevel(), 10);
  EXPECT_EQ(vLoad->getRequestPriority().getLevel(), 0);
  EXPECT_EQ(vLoad->getSchedulingPolicy().getExecutionPolicy(), R::EP_IMMEDIATE);
  EXPECT_EQ(vLoad->getSchedulingPolicy().getThreadingPolicy(), R::TP_WORKING_THREAD);
}

TEST_F(GPURequests, ATextureGoesUpAndADeleteWithoutHandlerLeavesItsImageAlone) {
  // Four texels of four bytes make 16 bytes of pixels, which the memset below fills. The
  // allocation has four bytes more.
  qzPointer<qz::qzImage> image =
      new qz::qzImage(qz::qzImage::IT_RGBA8888, 2, 2, new unsigned char[2 * 2 * 4 + 4], "pixels");
  std::memset(image->GetData(), 0x80, 16);
  // Gives the image a source to be read from again, so that the delete with a handler at the end
  // is allowed to free its pixels.
  giveFilePath(*image);
  qzPointer<qz::qzTexture> texture = new qz::qzTexture("texture", image.get());
  ASSERT_TRUE(texture->GetPhysicalId());
  std::unique_ptr<qz::qzRequestInterfaceForDynamicResource> load(
      qz::qzDynamicLoadingResource::CreateGPULoadRequest(texture.get(), nullptr));
  ASSERT_NE(load, nullptr);
  load->execute(nullptr);
  EXPECT_TRUE(load->finalizeDynamicResourceRequest(texture.get(), true, false));
  ASSERT_TRUE(texture->isGPUResident());
  EXPECT_TRUE(glIsTexture(qz::glNameOf(texture->getIdentifier())));

  // Made without a handler: no image request.
  const std::unique_ptr<qz::qzDynamicLoadingResourceHandler> handler(texture->createHandler());
  // Made while the texture is still resident but finalised last, after the other request has
  // removed the texture. It must still return true and free the image's pixels.
  std::unique_ptr<qz::qzRequestInterfaceForDynamicResource> remove(
      qz::qzDynamicLoadingResource::CreateGPUDeleteRequest(texture->getResourceID(), nullptr, *handler));
  std::unique_ptr<qz::qzRequestInterfaceForDynamicResource> bare(
      new qz::qzTextureGPUDeleteRequest(nullptr, texture->getResourceID()));
  EXPECT_TRUE(bare->finalizeDynamicResourceRequest(texture.get(), false, false));
  EXPECT_FALSE(texture->isGPUResident());
  EXPECT_NE(image->GetData(), nullptr);
  // With the texture's handler, the image's readable pixels go too.
  EXPECT_TRUE(remove->finalizeDynamicResourceRequest(texture.get(), false, false));
  EXPECT_EQ(image->GetData(), nullptr);
}

// Each face has its own grey level, 40 times its index, so a face uploaded to the wrong side
// shows. The highest is 200, which still fits a byte.
TEST_F(GPURequests, ACubeTextureGoesUpFromItsSixFacesAndComesDownAgain) {
  qzPointer<qz::qzImage> faces[6];
  for (int face = 0; face < 6; ++face) {
    auto* image = new qz::qzMipMapImage(qz::qzImage::IT_RGBA8888, 2, 2, "face");
    image->SetData(new unsigned char[2 * 2 * 4 + 4]);
    std::memset(image->GetData(), 40 * face, 16);
    faces[face] = image;
  }
  // The cube takes plain pointers, while the array above holds the references that keep the faces
  // alive until the end of the test.
  qz::qzImage* raw[6];
  for (int face = 0; face < 6; ++face) raw[face] = faces[face].get();
  qzPointer<qz::qzCubeTexture> cube = new qz::qzCubeTexture("cube", raw);
  cube->updatePhysicalID();
  ASSERT_TRUE(cube->GetPhysicalId());
  std::unique_ptr<qz::qzRequestInterfaceForDynamicResource> load(
      qz::qzDynamicLoadingResource::CreateGPULoadRequest(cube.get(), nullptr));
  ASSERT_NE(dynamic_cast<qz::qzCubeTextureGPULoadRequest*>(load.get()), nullptr);
  load->execute(nullptr);
  EXPECT_TRUE(load->finalizeDynamicResourceRequest(cube.get(), true, false));
  ASSERT_TRUE(cube->isGPUResident());
  // Kept for the check after the delete, when the cube is no longer resident.
  const GLuint name = qz::glNameOf(cube->getIdentifier());
  glBindTexture(GL_TEXTURE_CUBE_MAP, name);
  unsigned char texel[16] = {};
  // Negative Z is the last of the six cube map targets, so it must hold face 5, and 5 * 40 = 200.
  glGetTexImage(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  EXPECT_EQ(texel[0], 200);
  std::unique_ptr<qz::qzRequestInterfaceForDynamicResource> remove(
      qz::qzDynamicLoadingResource::CreateGPUDeleteRequest(cube.get(), nullptr));
  EXPECT_TRUE(remove->finalizeDynamicResourceRequest(cube.get(), false, false));
  EXPECT_FALSE(cube->isGPUResident());
  EXPECT_FALSE(glIsTexture(name));
  // Faces made in memory keep their pixels.
  EXPECT_NE(faces[5]->GetData(), nullptr);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// ------------------------------------------------------------------ uploaders

using Uploaders = qztest::RendererTest;

// Eight vertices are 96 bytes. The call returns the bytes sent, not the budget of 1000, and the
// buffer becomes resident in that same call. A further call on the finished uploader returns 0 and
// accepts a null failure pointer.
TEST_F(Uploaders, OneCallWithBudgetForTheWholeBufferHandsItOver) {
  const auto buffer = numberedVertices(8);
  qz::GLResourceUploader uploader;
  uploader.reset(buffer);
  EXPECT_EQ(uploader.getState(), qz::GLResourceUploader::Ready);
  bool failed = false;
  EXPECT_EQ(uploader.uploadFragment(1000, &failed), 96u);
  EXPECT_FALSE(failed);
  EXPECT_EQ(uploader.getState(), qz::GLResourceUploader::Complete);
  ASSERT_TRUE(buffer->isGPUResident());
  EXPECT_EQ(glBytes(*buffer, 96), cpuBytes(*buffer));
  EXPECT_EQ(uploader.uploadFragment(1000, nullptr), 0u);
}

TEST_F(Uploaders, APartialUploadIsAssembledInOrderOrDeletedOnReset) {
  const auto buffer = numberedVertices(8);
  qz::GLResourceUploader uploader;
  uploader.reset(buffer);
  // With a budget of 40, the 96 bytes go up as 40, 40 and 16. The uploader is complete with the
  // last byte, without a further empty call.
  std::vector<std::uint64_t> chunks;
  while (uploader.getState() != qz::GLResourceUploader::Complete) chunks.push_back(uploader.uploadFragment(40, nullptr));
  EXPECT_EQ(chunks, (std::vector<std::uint64_t>{40, 40, 16}));
  EXPECT_EQ(glBytes(*buffer, 96), cpuBytes(*buffer));

  const auto other = numberedVertices(8);
  uploader.reset(other);
  // Stops after 10 of 96 bytes, to leave an upload open for the reset below.
  EXPECT_EQ(uploader.uploadFragment(10, nullptr), 10u);
  // An upload in progress must not leave its buffer bound, since other GL code may run between two
  // calls.
  GLint bound = 0;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0);
  // Dropping the unfinished upload returns the uploader to Idle, and the buffer must not count as
  // resident with only part of its data.
  uploader.reset();
  EXPECT_EQ(uploader.getState(), qz::GLResourceUploader::Idle);
  EXPECT_FALSE(other->isGPUResident());
}

// One budget runs through the vertices and on into the indices, 60 bytes together. With 100, all
// go up and 40 are left, so the geometry is drawable at once. With 60, the budget is used up
// exactly, and a second call that sends 0 bytes finishes the work. With 25, the second call sends
// the last 23 vertex bytes and 2 index bytes, and the third sends 10 and has budget to spare.
TEST_F(Uploaders, AGeometryBecomesDrawableWhenBudgetIsLeftAfterItsIndices) {
  struct Case {
    std::uint64_t budget;
    std::vector<std::uint64_t> calls;
  };
  // 48 bytes of vertices and 12 of indices.
  for (const Case& c : {Case{100, {60}}, Case{60, {60, 0}}, Case{25, {25, 25, 10}}}) {
    qzPointer<qz::qzGeometry> geometry = new qz::qzGeometry(numberedVertices(4).get(), indices(3).get());
    qz::GeometryUploader uploader;
    ASSERT_TRUE(uploader.attachToGeometry(geometry));
    // The loop below stops after ten calls, so an uploader that never finishes fails the
    // comparison instead of hanging the test.
    std::vector<std::uint64_t> calls;
    while (!uploader.getDrawableGeometry() && calls.size() < 10) calls.push_back(uploader.uploadFragment(c.budget));
    EXPECT_EQ(calls, c.calls) << c.budget;
    EXPECT_TRUE(geometry->getVertexBuffer()->isGPUResident());
    EXPECT_TRUE(geometry->getIndexBuffer()->isGPUResident());
    // The indices 0, 1 and 2 as 32-bit words with the low byte first; each empty pair of braces is
    // a zero byte.
    EXPECT_EQ(glBytes(*geometry->getIndexBuffer(), 12, GL_ELEMENT_ARRAY_BUFFER),
              (std::vector<std::byte>{std::byte(0), {}, {}, {}, std::byte(1), {}, {}, {}, std::byte(2), {}, {}, {}}));
    EXPECT_EQ(uploader.uploadFragment(c.budget), 0u);
  }
}

TEST_F(Uploaders, NothingHappensWithoutBudgetOrWithoutBuffersAndBytes) {
  qzPointer<qz::qzGeometry> geometry = new qz::qzGeometry(numberedVertices(4).get(), indices(3).get());
  qz::GeometryUploader uploader;
  ASSERT_TRUE(uploader.attachToGeometry(geometry));
  // A budget of zero sends nothing and keeps the geometry attached but not resident.
  EXPECT_EQ(uploader.uploadFragment(0), 0u);
  EXPECT_FALSE(geometry->getVertexBuffer()->isGPUResident());

  qzPointer<qz::qzGeometry> noIndices = new qz::qzGeometry(numberedVertices(4).get(), nullptr);
  EXPECT_FALSE(uploader.attachToGeometry(noIndices));
  // The refused attach also drops the geometry attached before. Its 60 bytes were still waiting,
  // so this call would otherwise return 60.
  EXPECT_EQ(uploader.uploadFragment(100), 0u);
  const auto empty = numberedVertices(4);
  // Takes the bytes away but leaves the buffer object, so the refusal has to come from a check of
  // the data and not of the pointer to the buffer.
  empty->setDataByte(nullptr);
  qzPointer<qz::qzGeometry> noBytes = new qz::qzGeometry(empty.get(), indices(3).get());
  EXPECT_FALSE(uploader.attachToGeometry(noBytes));
  EXPECT_FALSE(uploader.attachToGeometry(nullptr));
  EXPECT_EQ(uploader.getDrawableGeometry(), nullptr);
  // A buffer that lost its bytes after being aimed at is refused, not read.
  qz::GLResourceUploader raw;
  raw.reset(empty);
  bool failed = false;
  // A return of 0 is also what a finished uploader gives, so the flag is what tells a failure from
  // having nothing left to do.
  EXPECT_EQ(raw.uploadFragment(100, &failed), 0u);
  EXPECT_TRUE(failed);
}

} // namespace
