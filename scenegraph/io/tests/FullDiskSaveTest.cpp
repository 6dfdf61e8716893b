/*
 * Makes saves fail and checks that the failure reaches the caller. One test runs the path saves of
 * three drivers and the mesh manager with room, then under a file size limit and, where possible,
 * against /dev/full. The others refuse null objects before a file is touched, and fail an OBJ save
 * whose material library is too large. Saves are kept as functions taking a path, so the same call
 * can be repeated under each condition.
 */
#include "IoTestSupport.h"

#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzObjMeshDriver.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzUniversalStreamMeshDriver.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <sys/stat.h>

namespace {

using namespace qztest;

// Small enough to stay in the file's own buffer until it is closed, so
// that only the last write can fail: a node over three empty nodes.
qz::qzPointer<qz::qzNode> threeChildScene() {
  qz::qzPointer<qz::qzNode> root = new qz::qzNode();
  for (int c = 0; c < 3; ++c) root->attachChild(new qz::qzNode());
  return root;
}

// What the OBJ writer writes: a node over three triangles, one with its
// own material so that a library is written too.
qz::qzPointer<qz::qzNode> threeTriangleScene() {
  qz::qzPointer<qz::qzNode> root = new qz::qzNode();
  root->SetName("root");
  for (int c = 0; c < 3; ++c) {
    qz::qzAttributes attributes;
    attributes.SetPositionChannels(3);
    qz::qzPointer<qz::qzVertexBuffer> vertices = new qz::qzVertexBuffer(attributes, 3);
    // Gives corners (i, c, i % 2): for c = 1 they are (0,1,0), (1,1,1) and (2,1,0). The middle
    // corner is raised, so the triangle has an area, and c sets the three triangles apart.
    for (int i = 0; i < 3; ++i) vertices->Position3(i) = Wm4::Vector3<float>(float(i), float(c), float(i % 2));
    qz::qzPointer<qz::qzIndexBuffer> indices = new qz::qzIndexBuffer(3, qz::qzIndexBuffer::IBT_32);
    for (int i = 0; i < 3; ++i) (*indices)[i] = i;
    // The local pointers to both buffers and the mesh end with this pass of the loop. After that
    // the mesh has to keep its buffers, and root the mesh.
    qz::qzPointer<qz::qzTriMesh> mesh = new qz::qzTriMesh(vertices.get(), indices.get());
    mesh->SetName("child" + std::to_string(c));
    if (c == 0) mesh->setMaterialState(new qz::qzMaterialState(), true);
    root->attachChild(mesh.get());
  }
  return root;
}

// Asks for a character device and not just for an existing path, so an ordinary file of that name
// does not count. A missing path makes stat fail and gives false.
bool isFullDevice(const char* path) {
  struct stat info {};
  return ::stat(path, &info) == 0 && S_ISCHR(info.st_mode);
}

TEST(PathSave, AFullDiskFailsEveryPathFormSave) {
  ScopedIo io;
  TempFolder folder;
  const qz::qzPointer<qz::qzNode> scene = threeChildScene();
  const qz::qzPointer<qz::qzNode> triangles = threeTriangleScene();
  // The OBJ saves get the scene with triangles; the other formats get the one made of bare nodes.
  const tObjects objects{scene.get()}, meshes{triangles.get()};
  qz::qzFileStreamMeshDriver stream;
  qz::qzUniversalStreamMeshDriver container;
  qz::qzObjMeshDriver obj;
  // Each save writes `path`; the mesh manager picks its driver by the
  // extension that path ends with.
  struct Case {
    const char* what;
    const char* name;
    std::function<bool(const std::string& path)> save;
  };
  // The functions capture the drivers, scenes and io by reference, which holds because those are
  // declared earlier in this test and outlive the array.
  const Case cases[] = {
      {"object stream", "a.qeb", [&](const std::string& p) { return stream.saveMeshes(objects, p, nullptr, {}, false); }},
      {"object stream, appended", "b.qeb",
       [&](const std::string& p) { return stream.saveMeshes(objects, p, nullptr, {}, true); }},
      {"container", "c.qub", [&](const std::string& p) { return container.saveMeshes(objects, p, nullptr, {}, false); }},
      {"OBJ", "d.obj", [&](const std::string& p) { return obj.saveMeshes(meshes, p, nullptr, {}, false); }},
      {"manager, one object", "e.qeb",
       [&](const std::string& p) { return io.meshes().saveMesh(scene.get(), p, nullptr, {}, false); }},
      {"manager, one object appended", "f.qeb",
       [&](const std::string& p) { return io.meshes().saveMesh(scene.get(), p, nullptr, {}, true); }},
      {"manager, qab", "g.qab", [&](const std::string& p) { return io.meshes().saveMeshes(objects, p, nullptr, {}, false); }},
      {"manager, qzs", "h.qzs", [&](const std::string& p) { return io.meshes().saveMeshes(objects, p, nullptr, {}, false); }},
      {"manager, fx", "i.fx", [&](const std::string& p) { return io.meshes().saveMeshes(objects, p, nullptr, {}, false); }},
      {"manager, obj", "k.obj", [&](const std::string& p) { return io.meshes().saveMeshes(meshes, p, nullptr, {}, false); }},
  };
  // Drops what a save prints and passes its result on. Captures of stdout cannot be nested, so the
  // function given here must not start one itself.
  const auto quiet = [](const std::function<bool()>& save) {
    testing::internal::CaptureStdout();
    const bool saved = save();
    testing::internal::GetCapturedStdout();
    return saved;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder.file(c.name);
    // With room, each save succeeds; the appended ones then hold data.
    ASSERT_TRUE(quiet([&] { return c.save(path); }));
    {
      // Sits in a block of its own so that the limit is lifted before the link is made and before
      // the next case, whose first save has to succeed.
      const FileSizeLimit full(0);
      EXPECT_FALSE(quiet([&] { return c.save(path); })) << "size limit";
    }
    // Where the machine has the device, through a link of the right name.
    if (isFullDevice("/dev/full")) {
      // The prefix goes in front so that the extension stays last: "e.qeb" becomes "full-e.qeb",
      // and the manager still picks the same driver.
      const std::string link = folder.file(std::string("full-") + c.name);
      std::filesystem::create_symlink("/dev/full", link);
      EXPECT_FALSE(quiet([&] { return c.save(link); })) << "/dev/full";
    }
  }
}

TEST(PathSave, ANullObjectIsRefusedAndNoFileIsTouched) {
  ScopedIo io;
  TempFolder folder;
  qz::qzFileStreamMeshDriver stream;
  qz::qzUniversalStreamMeshDriver container;
  const qz::qzPointer<qz::qzObject> none;
  const qz::qzPointer<qz::qzNode> scene = threeChildScene();
  // The valid object comes first, so a check that looked no further than the first entry would let
  // this list through.
  const tObjects withNull{scene.get(), none};
  const std::string streamLine = "qzFileStreamMeshDriver::saveMeshes : Saving a null object is not supported\n";
  const std::string containerLine =
      "qzUniversalStreamMeshDriver::saveMeshes : Saving a null object is not supported\n";
  struct Case {
    const char* what;
    const char* name;
    // Refers to one of the two strings above, which outlive the cases.
    const std::string& line;
    std::function<bool(const std::string& path)> save;
  };
  // The manager's rows expect the object stream driver's message, for .qab as well as .qeb, so
  // they also show which driver the manager chose.
  const Case cases[] = {
      {"manager, one object", "a.qeb", streamLine,
       [&](const std::string& p) { return io.meshes().saveMesh(none, p, nullptr, {}, false); }},
      {"manager, one object appended", "b.qeb", streamLine,
       [&](const std::string& p) { return io.meshes().saveMesh(none, p, nullptr, {}, true); }},
      {"manager, a null among others", "c.qab", streamLine,
       [&](const std::string& p) { return io.meshes().saveMeshes(withNull, p, nullptr, {}, false); }},
      {"container", "d.qub", containerLine,
       [&](const std::string& p) { return container.saveMeshes({none}, p, nullptr, {}, false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder.file(c.name);
    testing::internal::CaptureStdout();
    const bool created = c.save(path);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(created);
    EXPECT_EQ(said, c.line);
    // The refusal has to come before the file is opened, as opening it for output would already
    // have created it.
    EXPECT_FALSE(std::filesystem::exists(path));
    // The second round starts from a file with content, to catch a save that empties the file
    // first and refuses afterwards. For the appending case it shows that nothing was added.
    writeFile(path, "earlier bytes");
    testing::internal::CaptureStdout();
    const bool replaced = c.save(path);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(replaced);
    EXPECT_EQ(readFile(path), "earlier bytes");
  }
  // The device forms write nothing either.
  std::string bytes;
  qz::qzIoDeviceByteContainer<std::string> device(bytes);
  testing::internal::CaptureStdout();
  const bool streamed = stream.saveMeshes({none}, device, nullptr, {}, false);
  // One null refuses the whole list; the valid object in front of it is not written either, as the
  // empty bytes below show.
  const bool contained = container.saveMeshes(withNull, device, nullptr, {}, false);
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(streamed);
  EXPECT_FALSE(contained);
  // Both saves ran under one capture, so the two messages must appear once each and in the order
  // of the calls.
  EXPECT_EQ(said, streamLine + containerLine);
  EXPECT_TRUE(bytes.empty());
}

TEST(PathSave, AnObjWhoseLibraryCannotBeWrittenFails) {
  ScopedIo io;
  TempFolder folder;
  const qz::qzPointer<qz::qzNode> scene = threeTriangleScene();
  // A material name long enough that the library alone passes the limit
  // the OBJ file stays under.
  static_cast<qz::qzTriMesh*>(scene->getChild(0))->editMaterialState(true)->SetName(std::string(8000, 'm'));
  qz::qzObjMeshDriver obj;
  testing::internal::CaptureStdout();
  // Declared outside the block so that the result can be checked after the limit is gone. It
  // starts as true, so the test cannot pass on the initial value.
  bool saved = true;
  {
    // Nonzero, unlike the limit of 0 used for the full disk, so that the OBJ file has room and the
    // library, with 8000 characters in one name, does not.
    const FileSizeLimit full(4096);
    saved = obj.saveMeshes({scene.get()}, folder.file("model.obj"), nullptr, {}, false);
  }
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(saved);
  std::vector<qz::qzErrorMessage> messages;
  obj.getLastErrorsAndWarnings(messages);
  // Stops the test here if nothing was reported, since the next line reads the first message.
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages[0].mCode, 35) << messages.size(); // the library could not be written
  // A failed save leaves neither file.
  EXPECT_TRUE(std::filesystem::is_empty(folder.path));
}

} // namespace
