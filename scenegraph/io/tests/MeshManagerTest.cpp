/*
 * Checks how the mesh manager routes loads and saves to drivers by file extension, and what it
 * hands back when they fail. Fake drivers record the path, the options and the number of objects
 * they receive, so a test reads the routing from their fields. The tests also cover driver
 * messages, including those reported from two threads at once, the choice between two drivers of
 * one extension according to whether the saved objects hold geometry, and the copying of a file
 * into a sandbox folder. Each manager is local to its test, and its drivers are unregistered
 * before they are destroyed.
 */
#include "IoTestSupport.h"

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzMeshManager.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzXRefNode.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace qztest;

// A manager with one driver for "obj" and one for "3ds". The destructor's body runs before any
// member is destroyed, so the drivers are still alive when they are unregistered.
struct Drivers {
  Drivers() {
    manager.registerDriver(&obj, true);
    manager.registerDriver(&tds, true);
  }
  ~Drivers() {
    manager.unregisterDriver(&obj);
    manager.unregisterDriver(&tds);
  }
  qz::qzMeshManager manager;
  FakeMeshDriver obj{"obj"};
  FakeMeshDriver tds{"3ds"};
};

TEST(MeshManager, NumberedCopiesReachTheDriverOfTheExtensionBeforeTheNumber) {
  struct Case {
    const char* path;
    const char* driver; // "obj", "3ds" or null for none
  };
  // A trailing number is dropped before the extension is read: "scene.obj.2" goes to the "obj"
  // driver. The suffix must be a whole positive number, so "+7" passes while "0" and "2x" do not,
  // nor does 99999999999, which is beyond 32 bits. A dot in a folder name does not count.
  const Case cases[] = {
      {"/data/scene.obj.2", "obj"}, {"/data/scene.OBJ", "obj"},    {"/data/scene.3ds", "3ds"},
      {"scene.obj.+7", "obj"},      {"scene.obj.0", nullptr},     {"scene.obj.99999999999", nullptr},
      {"scene.obj.2x", nullptr},    {"folder.obj/scene", nullptr}, {"scene", nullptr},
  };
  Drivers d;
  const qz::qzVariant::qzVariantMapImpl options;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Both paths are cleared for each case, or a path left by an earlier one could pass for a
    // call.
    d.obj.lastPath.clear();
    d.tds.lastPath.clear();
    tObjects out;
    // Three old messages tell two outcomes apart: a driver that ran replaces them with its single
    // message, while a load that found no driver leaves all three.
    std::vector<qz::qzErrorMessage> messages(3, qz::qzErrorMessage(0, 0, "untouched"));
    const bool loaded = d.manager.loadMeshes(out, c.path, nullptr, options, nullptr, &messages);
    EXPECT_EQ(loaded, c.driver != nullptr);
    // The driver gets the path in full, number and capitals included. Only the choice of the
    // driver uses the shortened form.
    EXPECT_EQ(d.obj.lastPath, c.driver && std::string(c.driver) == "obj" ? c.path : "");
    EXPECT_EQ(d.tds.lastPath, c.driver && std::string(c.driver) == "3ds" ? c.path : "");
    if (c.driver) {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0].mMessage, std::string("seen ") + c.path);
      EXPECT_EQ(out.size(), 1u);
    } else {
      EXPECT_EQ(messages.size(), 3u);
      EXPECT_TRUE(out.empty());
    }
  }
}

TEST(MeshManager, OneObjectOrNothingAndMessagesOfAFailedLoad) {
  Drivers d;
  const qz::qzVariant::qzVariantMapImpl options;
  qz::qzPointer<qz::qzObject> held = new TestHolder();
  qz::qzObject* before = held.get();

  // Loading a single object fails unless the file gives exactly one. With two or none, the
  // caller's pointer must still hold its old object.
  d.obj.objects = 2;
  EXPECT_FALSE(d.manager.loadMesh(held, "two.obj", nullptr, options));
  EXPECT_EQ(held.get(), before);
  d.obj.objects = 0;
  EXPECT_FALSE(d.manager.loadMesh(held, "none.obj", nullptr, options));
  EXPECT_EQ(held.get(), before);
  d.obj.objects = 1;
  EXPECT_TRUE(d.manager.loadMesh(held, "one.obj", nullptr, options));
  EXPECT_NE(held.get(), before);
  // One reference means that the caller alone holds the object, with nothing left over from the
  // list it was loaded into.
  EXPECT_EQ(held->GetReferences(), 1);

  // The driver's messages come back from a failed load too, and each
  // operation starts from a clean list.
  d.obj.fail = true;
  std::vector<qz::qzErrorMessage> messages;
  tObjects out;
  EXPECT_FALSE(d.manager.loadMeshes(out, "bad.obj", nullptr, options, nullptr, &messages));
  // The same failing load runs twice on purpose: had the driver's messages piled up, two would
  // come back, not one.
  EXPECT_FALSE(d.manager.loadMeshes(out, "bad.obj", nullptr, options, nullptr, &messages));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].mLine, 3);
  EXPECT_EQ(messages[0].mCode, 7);
}

TEST(MeshManager, LoadsFromSeveralThreadsKeepTheDriverMessagesWhole) {
  // A driver that reports many messages on every load, and nothing else.
  class Chatty : public qz::qzCoreMeshDriver {
  public:
    Chatty() { mLoadExtensions.insert("obj"); }
    bool loadMeshes(tObjects&, qz::qzIoDevice&, qz::qzProgressNotifierInterface*,
                    const qz::qzVariant::qzVariantMapImpl&, qz::qzCatalog<qz::qzImage>&) const override {
      return false;
    }
    bool loadMeshes(tObjects&, const std::string& path, qz::qzProgressNotifierInterface*,
                    const qz::qzVariant::qzVariantMapImpl&, qz::qzCatalog<qz::qzImage>&) const override {
      // The lines run from 0 to 49 and the text is the path, which gives the reading threads a
      // fixed form to check each message against.
      for (int i = 0; i < 50; ++i) addErrorMessage(1, i, path);
      return false;
    }
    bool saveMeshes(const tObjects&, qz::qzIoDevice&, qz::qzProgressNotifierInterface*,
                    const qz::qzVariant::qzVariantMapImpl&, bool) const override {
      return false;
    }
    bool saveMeshes(const tObjects&, const std::string&, qz::qzProgressNotifierInterface*,
                    const qz::qzVariant::qzVariantMapImpl&, bool) const override {
      return false;
    }
  } driver;
  qz::qzMeshManager manager;
  manager.registerDriver(&driver, true);
  // Both threads add to it, so it has to be atomic.
  std::atomic<int> whole{0};
  auto work = [&] {
    for (int i = 0; i < 300; ++i) {
      tObjects out;
      std::vector<qz::qzErrorMessage> messages;
      // The result is ignored because this driver fails each load; only the messages matter. The
      // threads share the driver and the manager, while the lists are local to each call.
      manager.loadMeshes(out, "a.obj", nullptr, {}, nullptr, &messages);
      // Another load's messages may be mixed in or cleared away, never torn.
      bool ok = true;
      for (const qz::qzErrorMessage& message : messages)
        ok = ok && message.mMessage == "a.obj" && message.mLine >= 0 && message.mLine < 50;
      if (ok) ++whole;
    }
  };
  std::thread first(work), second(work);
  // Both threads must be done before the count is read and the driver, a local object, is
  // unregistered.
  first.join();
  second.join();
  // Two threads with 300 loads each. An empty list counts as whole too, as another load may have
  // cleared the messages.
  EXPECT_EQ(whole.load(), 600);
  manager.unregisterDriver(&driver);
}

TEST(MeshManager, SavesPickTheDriverByExtension) {
  Drivers d;
  const qz::qzVariant::qzVariantMapImpl options;
  qz::qzPointer<qz::qzObject> object = new TestHolder();
  std::string bytes;
  qz::qzIoDeviceByteContainer<std::string> device(bytes);
  // The extension is matched in lower case, so "3DS" finds the "3ds" driver, which still receives
  // the path with its capitals.
  EXPECT_TRUE(d.manager.saveMesh(object, "/out/Scene.3DS", nullptr, options, false));
  EXPECT_EQ(d.tds.lastPath, "/out/Scene.3DS");
  EXPECT_TRUE(d.manager.saveMesh(object, device, "obj", nullptr, options, false));
  EXPECT_EQ(d.obj.lastSaved, 1u);
  // The device form takes the extension as given.
  EXPECT_FALSE(d.manager.saveMesh(object, device, "OBJ", nullptr, options, false));
  // Unlike a load, a save does not look past a trailing number: "scene.obj.2" finds no driver.
  EXPECT_FALSE(d.manager.saveMeshes({object, object}, "/out/scene.obj.2", nullptr, options, false));
  // The lists made for the saves have let go of the object, leaving the test's own reference.
  EXPECT_EQ(object->GetReferences(), 1);
  EXPECT_EQ(d.manager.getSaveExtensions(), (std::set<std::string>{"3ds", "obj"}));
}

// Two drivers of one extension, as the STEP writer of product structure and
// the CAD driver are: the first, registered before, writes no geometry and
// only can once the manager says the saved objects hold some.
TEST(MeshManager, SavesOfGeometryGoToTheDriverThatWritesIt) {
  // Prefers "stp" until the options say that the objects hold geometry, and then only can. Any
  // other extension is still refused, since the answer is lowered only when it was not a refusal.
  class StructureWriter : public FakeMeshDriver {
  public:
    StructureWriter() : FakeMeshDriver({"stp"}) {}
    HandleRequestResult canSave(const std::string& extension,
                                const qz::qzVariant::qzVariantMapImpl& options) const override {
      const HandleRequestResult answer = FakeMeshDriver::canSave(extension, options);
      const auto geometry = options.find(qz::qzMeshManager::sOptionSaveHoldsGeometry);
      return answer && geometry != options.end() && geometry->second.toBool() ? CAN_HANDLE : answer;
    }
  };
  // Prefers "stp" whatever is saved, and keeps the options it was given so that the test can
  // compare them with the caller's.
  class Recording : public FakeMeshDriver {
  public:
    Recording() : FakeMeshDriver({"stp"}) {}
    bool saveMeshes(const tObjects& saved, const std::string& path, qz::qzProgressNotifierInterface* notifier,
                    const qz::qzVariant::qzVariantMapImpl& options, bool append) const override {
      lastOptions = options;
      return FakeMeshDriver::saveMeshes(saved, path, notifier, options, append);
    }
    mutable qz::qzVariant::qzVariantMapImpl lastOptions;
  };
  qz::qzMeshManager manager;
  StructureWriter structure;
  Recording geometryWriter;
  // The structure writer goes in first and so wins while both prefer the file. Geometry goes to
  // the other one only because the structure writer then steps down.
  manager.registerDriver(&structure, true);
  manager.registerDriver(&geometryWriter, true);

  // Wraps a child in a new node. The nested calls pass raw pointers from temporary smart pointers,
  // which live until the whole expression ends; by then each parent holds its child.
  const auto node = [](qz::qzSpatial* child = nullptr) {
    qz::qzPointer<qz::qzNode> made = new qz::qzNode();
    if (child) made->attachChild(child);
    return made;
  };
  qz::qzPointer<qz::qzNode> deep = node(node(node(new qz::qzGeometry()).get()).get());
  // The geometry sits in the third branch, behind a leaf that is no geometry and a branch of empty
  // nodes, so a search that gave up early would miss it.
  qz::qzPointer<qz::qzNode> beside = node(new TestLeaf());
  beside->attachChild(node(node().get()).get());
  beside->attachChild(node(new qz::qzGeometry()).get());
  // The file an external reference names holds its geometry, loaded into it
  // or not: a structure writer writes the reference.
  const auto loaded = [&node] {
    qz::qzPointer<qz::qzXRefNode> made = new qz::qzXRefNode();
    made->attachChild(node(new qz::qzGeometry()).get());
    // Marked as loaded with its geometry attached, so the search does have something to find below
    // the reference and must still leave it out.
    made->setLoaded(true);
    return node(made.get());
  };
  qz::qzPointer<qz::qzNode> chain = node(new qz::qzGeometry());
  // Deep enough that a search using one stack frame per level could run out of stack.
  for (int i = 0; i < 100000; ++i) chain = node(chain.get());
  const struct Case {
    const char* what;
    tObjects objects;
    const qz::qzCoreMeshDriver* expected;
  } cases[] = {
      {"a node alone", {node()}, &structure},
      {"a node over a spatial that is no geometry", {node(new TestLeaf())}, &structure},
      {"not a spatial", {new TestHolder()}, &structure},
      {"nothing", {}, &structure},
      {"a geometry alone", {new qz::qzGeometry()}, &geometryWriter},
      {"a geometry three nodes down", {deep}, &geometryWriter},
      {"a geometry in the last branch", {beside}, &geometryWriter},
      {"a geometry in the second object", {node(), deep}, &geometryWriter},
      {"a geometry below an external reference", {loaded()}, &structure},
      {"an external reference beside a geometry", {loaded(), deep}, &geometryWriter},
      {"a geometry 100,000 nodes down", {chain}, &geometryWriter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The options passed are empty, so what the structure writer learns about geometry must come
    // from the manager's own look at the objects.
    EXPECT_EQ(manager.getSaveDriverFor(c.objects, "stp", {}), c.expected);
  }

  // Both forms follow it, and the driver gets the caller's options.
  qz::qzVariant::qzVariantMapImpl options;
  options["caller"] = 1;
  EXPECT_TRUE(manager.saveMeshes({deep}, "/out/part.stp", nullptr, options, false));
  EXPECT_EQ(geometryWriter.lastPath, "/out/part.stp");
  // The options must equal the caller's exactly: the manager's geometry entry serves the choice of
  // driver and is not passed on to the save.
  EXPECT_EQ(geometryWriter.lastOptions, options);
  std::string bytes;
  qz::qzIoDeviceByteContainer<std::string> device(bytes);
  EXPECT_TRUE(manager.saveMeshes({node()}, device, "stp", nullptr, options, false));
  EXPECT_EQ(structure.lastSaved, 1u);
  // The save by path already left a 1 here. Without the reset, the check below would pass even if
  // the device form had gone elsewhere.
  geometryWriter.lastSaved = 0;
  EXPECT_TRUE(manager.saveMeshes({deep}, device, "stp", nullptr, options, false));
  EXPECT_EQ(geometryWriter.lastSaved, 1u);

  manager.unregisterDriver(&geometryWriter);
  EXPECT_EQ(manager.getSaveDriverFor({deep}, "stp", {}), &structure) << "the only one left, though it only can";
  manager.unregisterDriver(&structure);
}

TEST(MeshManager, SandboxCopyIsTheCopyOrNothing) {
  TempFolder folder;
  const std::string source = folder.file("Part.STP");
  writeFile(source, "solid");
  // An empty sandbox path means no copying, and the source path comes back unchanged.
  EXPECT_EQ(qz::qzMeshManager::CopyFileToSandbox(source, ""), source);

  const std::string sandbox = folder.file("sandbox");
  std::filesystem::create_directory(sandbox);
  // The copy's extension is lowered, so Part.STP becomes Part.stp, and the returned path names the
  // copy.
  EXPECT_EQ(qz::qzMeshManager::CopyFileToSandbox(source, sandbox), sandbox + "/Part.stp");
  EXPECT_EQ(readFile(sandbox + "/Part.stp"), "solid");
  writeFile(source, "changed");
  // A second copy of the same name replaces the first, so the sandbox follows a changed source.
  EXPECT_EQ(qz::qzMeshManager::CopyFileToSandbox(source, sandbox), sandbox + "/Part.stp");
  EXPECT_EQ(readFile(sandbox + "/Part.stp"), "changed");

  // A file opened from the sandbox is its own copy, left as it is.
  EXPECT_EQ(qz::qzMeshManager::CopyFileToSandbox(sandbox + "/Part.stp", sandbox), sandbox + "/Part.stp");
  // Source and target are the same file here, so the content has to survive a request to copy it
  // onto itself.
  EXPECT_EQ(readFile(sandbox + "/Part.stp"), "changed");

  // A failed copy never hands out the stale copy of the same name.
  std::filesystem::remove(source);
  // Part.stp from the earlier copies is still in the sandbox, yet the result is empty because this
  // copy failed.
  EXPECT_EQ(qz::qzMeshManager::CopyFileToSandbox(source, sandbox), "");
  EXPECT_EQ(qz::qzMeshManager::CopyFileToSandbox(folder.file("Part.STP"), folder.file("missing")), "");
}

} // namespace
