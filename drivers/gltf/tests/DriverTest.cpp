// The driver's entry points: registration, the extensions it answers, the two
// forms of loading and saving, the JSON or binary choice, its messages, the
// folder external resources are read from, and inputs cut at every length.

#include "GltfTestSupport.h"

#include <qzGltf/qzGltfInit.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>
#include <qzSystem/qzProgressNotifier.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using qztest::GltfDocument;

// Counts by dynamic type over all registered mesh drivers, so drivers of other formats do not
// matter and a driver registered twice would show as 2.
int registeredGltfDrivers() {
  int count = 0;
  for (qz::qzCoreMeshDriver* driver : qz::qzIoManager::get().getMeshManager().getAllDrivers())
    if (dynamic_cast<qz::GltfMeshDriver*>(driver)) ++count;
  return count;
}

// Reduces messages to their texts, so that one comparison with a list checks their number, order
// and wording together.
std::vector<std::string> messageTexts(const std::vector<qz::qzErrorMessage>& messages) {
  std::vector<std::string> texts;
  for (const qz::qzErrorMessage& message : messages) texts.push_back(message.mMessage);
  return texts;
}

/// A mesh of one triangle under a root node: the smallest scene worth saving.
qz::qzPointer<qz::qzNode> triangleScene() {
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  attributes.SetNormalChannels(3);
  qz::qzPointer<qz::qzVertexBuffer> vertices = new qz::qzVertexBuffer(attributes, 3);
  vertices->Position3(1) = Wm4::Vector3<float>(1, 0, 0);
  vertices->Position3(2) = Wm4::Vector3<float>(0, 1, 0);
  qz::qzPointer<qz::qzIndexBuffer> indices = new qz::qzIndexBuffer(3, qz::qzIndexBuffer::IBT_32);
  for (int i = 0; i < 3; ++i) (*indices)[i] = i;
  qz::qzPointer<qz::qzNode> root = new qz::qzNode();
  root->SetName("root");
  qz::qzPointer<qz::qzGeometry> geometry = new qz::qzGeometry(vertices, indices);
  geometry->SetName("triangle");
  root->attachChild(geometry);
  return root;
}

/// Cancels when told to and records the progress it is given.
class RecordingNotifier : public qz::qzProgressNotifier {
public:
  // The value is recorded first and then passed to the base class, so the notifier still behaves
  // as an ordinary one for the driver.
  void setCurrentStepProgress(double progress) override {
    steps.push_back(progress);
    qz::qzProgressNotifier::setCurrentStepProgress(progress);
  }
  std::vector<double> steps;
};

/// A device whose size is known but whose reads stop short, or which cannot
/// seek to its end.
class BrokenDevice : public qz::qzIoDevice {
public:
  explicit BrokenDevice(bool seekable) : mSeekable(seekable) {}
  // Gives at most 10 bytes per call and keeps no position. A caller that asks for the 1000 bytes
  // tellg promises gets min(1000, 10) = 10, and the returned count is the only sign of it, since
  // hasError and atEnd both stay false.
  std::uint64_t readBytes(char* destination, std::uint64_t count) override {
    const std::uint64_t n = std::min<std::uint64_t>(count, 10);
    std::memset(destination, '{', n);
    return n;
  }
  std::uint64_t writeBytes(const char*, std::uint64_t) override { return 0; }
  bool hasError() const override { return false; }
  bool atEnd() const override { return false; }
  // Ignores the target and answers the constructor's flag: false makes the device that cannot seek
  // to its end, true leaves the short read as the only thing to go wrong.
  bool seekg(std::int64_t, SeekStart) override { return mSeekable; }
  bool seekp(std::int64_t, SeekStart) override { return false; }
  std::uint64_t tellg() override { return 1000; }
  std::uint64_t tellp() override { return 0; }

private:
  bool mSeekable;
};

// The match is exact: "gltf" and "glb" are taken, while the same names with capitals are refused
// like the empty one. Loading and saving must give the same answer for each case.
TEST(GltfDriver, AnswersOneForItsExtensionsAsGiven) {
  struct Case {
    const char* extension;
    qz::qzCoreMeshDriver::HandleRequestResult answer;
  };
  const Case cases[] = {{"gltf", qz::qzCoreMeshDriver::CAN_HANDLE}, {"glb", qz::qzCoreMeshDriver::CAN_HANDLE},
                        {"GLTF", qz::qzCoreMeshDriver::CANNOT_HANDLE}, {"Glb", qz::qzCoreMeshDriver::CANNOT_HANDLE},
                        {"", qz::qzCoreMeshDriver::CANNOT_HANDLE},     {"obj", qz::qzCoreMeshDriver::CANNOT_HANDLE}};
  for (const Case& c : cases) {
    EXPECT_EQ(qztest::driver().canLoad({nullptr, c.extension}, {}), c.answer) << c.extension;
    EXPECT_EQ(qztest::driver().canSave(c.extension, {}), c.answer) << c.extension;
  }
  EXPECT_EQ(qztest::driver().getLoadExtensions(), (std::set<std::string>{"glb", "gltf"}));
  EXPECT_EQ(qztest::driver().getSaveExtensions(), (std::set<std::string>{"glb", "gltf"}));
}

// Follows the library's init counter, which the test environment left at one. The second
// initialisation takes it to 2 without a new driver, the first termination back to 1 with the
// driver still there, and the second to 0, which removes it.
TEST(GltfDriver, TheLibraryRegistersOneDriverUntilItsLastTermination) {
  ASSERT_EQ(registeredGltfDrivers(), 1) << "the test environment initialised the library once";
  qz::initializeGltfLibrary();
  EXPECT_EQ(registeredGltfDrivers(), 1);
  qz::terminateGltfLibrary();
  EXPECT_EQ(registeredGltfDrivers(), 1);
  qz::terminateGltfLibrary();
  EXPECT_EQ(registeredGltfDrivers(), 0);
  // Puts the process-wide count back to one. Without it, later tests that load or save through the
  // manager would find no glTF driver.
  qz::initializeGltfLibrary();
  EXPECT_EQ(registeredGltfDrivers(), 1);
  // The text is compared whole, so a change of the library's version text has to be made here too.
  EXPECT_STREQ(qzGltf::Version::GetDescStringMajorMinorReleaseRevisionDate(), "3.0.0.30 2026-6");
}

// Goes through the manager with file names, so the name's extension reaches the choice of format.
// "b.GLB" must give the binary container as well, although the driver's own canSave refuses
// extensions in capitals.
TEST(GltfDriver, SavesTheBinaryContainerForGlbUnlessAFormatIsAsked) {
  qztest::ScopedTempDir folder;
  qz::qzPointer<qz::qzNode> root = triangleScene();
  qz::qzMeshManager& meshes = qz::qzIoManager::edit().editMeshManager();
  struct Case {
    const char* name;
    bool withFormat;
    char first;
  };
  for (const Case& c : {Case{"a.glb", false, 'g'}, Case{"b.GLB", false, 'g'}, Case{"c.glb", true, '{'},
                        Case{"d.gltf", false, '{'}}) {
    qz::qzVariant::qzVariantMapImpl options;
    // The value names no real format on purpose: the presence of the option alone turns "c.glb"
    // from binary to JSON.
    if (c.withFormat) options["format"] = std::string("whatever");
    ASSERT_TRUE(meshes.saveMesh(root.get(), folder.file(c.name), nullptr, options, false)) << c.name;
    const std::string bytes = qztest::readFile(folder.file(c.name));
    ASSERT_FALSE(bytes.empty()) << c.name;
    EXPECT_EQ(bytes[0], c.first) << c.name;
    // Ties the first byte to the full four-byte magic: a file expected to start with 'g' must
    // start with "glTF", and a JSON file must not.
    EXPECT_EQ(bytes.substr(0, 4) == "glTF", c.first == 'g') << c.name;
  }
  // The device form without "original_file" writes JSON.
  EXPECT_EQ(qztest::saveBytes(root.get(), false).front(), '{');
  EXPECT_EQ(qztest::saveBytes(root.get(), true).substr(0, 4), "glTF");
}

TEST(GltfDriver, LoadingLooksAtTheFirstByteNotTheExtension) {
  qztest::ScopedTempDir folder;
  GltfDocument document;
  document.addRoot(document.addTriangleMesh());
  // Each name contradicts or obscures the content: a binary container called .gltf, JSON called
  // .glb with spaces and a line end before its brace, and JSON behind a UTF-8 byte order mark.
  qztest::writeFile(folder.file("binary.gltf"), document.write(true));
  qztest::writeFile(folder.file("text.glb"), "  \n" + document.write(false));
  qztest::writeFile(folder.file("bom.gltf"), "\xEF\xBB\xBF" + document.write(false));
  const qz::qzMeshManager& meshes = qz::qzIoManager::get().getMeshManager();
  for (const char* name : {"binary.gltf", "text.glb", "bom.gltf"}) {
    qz::qzPointer<qz::qzObject> object;
    ASSERT_TRUE(meshes.loadMesh(object, folder.file(name), nullptr, {})) << name;
    EXPECT_EQ(qztest::geometries(dynamic_cast<qz::qzScene*>(object.get())).size(), 1u) << name;
  }
}

TEST(GltfDriver, ADefaultSceneAbsentOrOutOfRangeLoadsTheFirstScene) {
  // With two scenes, 0 and 1 are the valid indices, -1 is tinygltf's value for an absent one, 2 is
  // the first index past the end and 7 lies well beyond it. Only 1 may select the second scene.
  for (const int defaultScene : {-1, 0, 1, 2, 7}) {
    GltfDocument document;
    document.model.scenes.resize(2);
    document.model.scenes[0].name = "first";
    document.model.scenes[1].name = "second";
    document.model.defaultScene = defaultScene;
    qz::qzPointer<qz::qzScene> scene = qztest::load(document);
    ASSERT_TRUE(scene) << defaultScene;
    EXPECT_EQ(scene->GetName(), defaultScene == 1 ? "second" : "first") << defaultScene;
  }
}

TEST(GltfDriver, FailuresSayWhatFailed) {
  GltfDocument noScene;
  noScene.model.scenes.clear();
  std::vector<qz::qzErrorMessage> messages;
  EXPECT_FALSE(qztest::loadBytes(noScene.write(false), &messages));
  EXPECT_EQ(messageTexts(messages), std::vector<std::string>{""}) << "no scene: the library's empty error text";

  EXPECT_FALSE(qztest::loadBytes("", &messages));
  EXPECT_EQ(messageTexts(messages), std::vector<std::string>{"No data to load"});

  // Both closing braces are missing. The wording comes from the parser, so the test fixes only
  // that there is one message and that it has a text.
  EXPECT_FALSE(qztest::loadBytes("{\"asset\": {\"version\": \"2.0\"", &messages));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_FALSE(messages[0].mMessage.empty()) << "the parser's reason";

  // The seekable device claims 1000 bytes and delivers 10, which is a read error; the other
  // refuses the seek, which is reported as a requirement the device does not meet.
  for (const bool seekable : {true, false}) {
    BrokenDevice device(seekable);
    qztest::tObjects out;
    qz::qzCatalog<qz::qzImage> images("images");
    qztest::driver().clearErrorMessages();
    EXPECT_FALSE(qztest::driver().loadMeshes(out, device, nullptr, {}, images));
    qztest::driver().getLastErrorsAndWarnings(messages);
    EXPECT_EQ(messageTexts(messages),
              std::vector<std::string>{seekable ? "Read error while loading gltf file"
                                                : "Gltf library requirements during loading are not met by the "
                                                  "current qzIoDevice"});
  }

  std::string bytes;
  qz::qzIoDeviceByteContainer<std::string> device(bytes);
  qz::qzPointer<qz::qzNode> root = triangleScene();
  // Saving takes exactly one object, so both zero and two are refused with the same message. The
  // same root listed twice still counts as two.
  const qztest::tObjects none, two{root.get(), root.get()};
  for (const qztest::tObjects* objects : {&none, &two}) {
    qztest::driver().clearErrorMessages();
    EXPECT_FALSE(qztest::driver().saveMeshes(*objects, device, nullptr, {}, false));
    qztest::driver().getLastErrorsAndWarnings(messages);
    EXPECT_EQ(messageTexts(messages), std::vector<std::string>{"gltf write is used only with one node (scene)"});
  }
  // Neither a spatial nor anything mappable: false without a message.
  const qztest::tObjects material{new qz::qzMaterialState()}, empty{new qz::qzNode()};
  // The loop above ended with a message in the driver. Clearing it here is what lets the empty
  // list below show that the refused material added none.
  qztest::driver().clearErrorMessages();
  EXPECT_FALSE(qztest::driver().saveMeshes(material, device, nullptr, {}, false));
  qztest::driver().getLastErrorsAndWarnings(messages);
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(qztest::driver().saveMeshes(empty, device, nullptr, {}, false)) << "an empty node is a scene";
}

TEST(GltfDriver, ASaveThatCannotReachItsDeviceAnswersFalse) {
  qz::qzPointer<qz::qzNode> root = triangleScene();
  const qztest::tObjects objects{root.get()};
  // On Linux, /dev/full can be opened but every write to it fails for lack of space, so the error
  // appears only when bytes are written out. Systems without the device skip this part.
  if (access("/dev/full", W_OK) == 0) {
    EXPECT_FALSE(qztest::driver().saveMeshes(objects, std::string("/dev/full"), nullptr, {}, false));
    qz::qzVariant::qzVariantMapImpl binary;
    binary["original_file"] = std::string("x.glb");
    EXPECT_FALSE(qztest::driver().saveMeshes(objects, std::string("/dev/full"), nullptr, binary, false));
  }
  qztest::ScopedTempDir folder;
  // The folder "missing" is never created, so here the file cannot even be opened.
  EXPECT_FALSE(qztest::driver().saveMeshes(objects, folder.file("missing/x.gltf"), nullptr, {}, false));
  const std::string whole = qztest::saveBytes(root.get(), true);
  // An empty result would make whole.size() - 1 below wrap round to a huge room, and the device
  // would then limit nothing.
  ASSERT_FALSE(whole.empty());
  // A device that takes only so many bytes, at lengths across the first
  // buffers of the stream and the end.
  for (const std::size_t room : {std::size_t(0), std::size_t(1), std::size_t(255), std::size_t(256),
                                 std::size_t(257), whole.size() / 2, whole.size() - 1}) {
    std::string text;
    // qzstreambuf passes on a full buffer as 256 bytes. A room of 255 therefore cuts the first
    // such write by one byte, 256 takes it whole and refuses the next, and 257 takes one byte of
    // the next. The last room lacks just the final byte of the file.
    struct LimitedDevice : qz::qzIoDeviceByteContainer<std::string> {
      using qz::qzIoDeviceByteContainer<std::string>::qzIoDeviceByteContainer;
      // Takes what still fits and reports that count, so a short write is visible to the caller.
      // Once room is 0, nothing reaches the base class any more.
      std::uint64_t writeBytes(const char* source, std::uint64_t count) override {
        const std::uint64_t taken = std::min<std::uint64_t>(count, room);
        room -= taken;
        return taken == 0 ? 0 : qz::qzIoDeviceByteContainer<std::string>::writeBytes(source, taken);
      }
      std::uint64_t room = 0;
    } device(text);
    // Inside the struct, room means its own member: a local class cannot use the loop's variable,
    // so the limit is handed over here.
    device.room = room;
    qz::qzVariant::qzVariantMapImpl binary;
    binary["original_file"] = std::string("x.glb");
    EXPECT_FALSE(qztest::driver().saveMeshes(objects, device, nullptr, binary, false)) << room;
  }
}

TEST(GltfDriver, ReportsProgressAndStopsWhenCancelled) {
  GltfDocument document;
  document.addRoot(document.addTriangleMesh());
  const std::string bytes = document.write(true);
  RecordingNotifier notifier;
  std::string copy = bytes;
  qz::qzIoDeviceByteContainer<std::string> device(copy);
  qztest::tObjects out;
  qz::qzCatalog<qz::qzImage> images("images");
  ASSERT_TRUE(qztest::driver().loadMeshes(out, device, &notifier, {}, images));
  // The steps are compared exactly, so this line fixes the values, their number and their order.
  EXPECT_EQ(notifier.steps, (std::vector<double>{0.0, 0.1, 0.5}));

  RecordingNotifier cancelled;
  // The job is cancelled before the driver is called, so both the load and the save must stop of
  // their own accord.
  cancelled.cancelJob();
  qztest::driver().clearErrorMessages();
  EXPECT_FALSE(qztest::driver().loadMeshes(out, device, &cancelled, {}, images));
  qz::qzPointer<qz::qzNode> root = triangleScene();
  EXPECT_FALSE(qztest::driver().saveMeshes({root.get()}, device, &cancelled, {}, false));
  std::vector<qz::qzErrorMessage> messages;
  qztest::driver().getLastErrorsAndWarnings(messages);
  // Cancelling is not an error: the calls answer false but leave no message, unlike a failed read
  // or parse.
  EXPECT_TRUE(messages.empty());
}

// A document over an external buffer file, named by the given URI.
std::string externalDocument(const std::string& uri) {
  GltfDocument document;
  document.addRoot(document.addTriangleMesh());
  std::string json = document.write(false);
  // The positions' buffer (the first) is replaced by the external file.
  const std::size_t at = json.find("\"uri\":\"data:");
  // The text "uri":" with its quotes is 7 characters long, so the search starts at the first
  // character of the value and finds its closing quote; base64 data contains none.
  const std::size_t end = json.find('"', at + 7);
  // The new URI goes in without JSON escaping, so it must hold no quotes or backslashes. The
  // buffer's stated byte length stays as it was, and the external file must therefore be as long
  // as the data it replaces.
  return json.substr(0, at) + "\"uri\":\"" + uri + "\"" + json.substr(end + 1);
}

TEST(GltfDriver, ExternalBuffersAreReadOnlyFromTheDocumentsFolder) {
  qztest::ScopedTempDir folder;
  ASSERT_EQ(mkdir(folder.file("models").c_str(), 0700), 0);
  // Three positions of three 4-byte floats make 36 bytes.
  std::string positions(36, '\0');
  const float xyz[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  std::memcpy(positions.data(), xyz, sizeof xyz);
  qztest::writeFile(folder.file("models/inside.bin"), positions);
  // Holds the same bytes as the inside file, so a refusal can only come from where the file lies,
  // not from its content.
  qztest::writeFile(folder.file("outside.bin"), positions);
  struct Case {
    std::string uri;
    bool loads;
  };
  // What counts is the place the decoded path leads to: %2E is a dot and %2F a slash, so
  // "..%2Foutside.bin" is refused like its plain form, while "../models/inside.bin" leaves the
  // folder, returns and loads. Absolute paths are refused even when they name the inside file.
  const Case cases[] = {{"inside.bin", true},
                        {"./inside.bin", true},
                        {"inside%2Ebin", true},
                        {"../outside.bin", false},
                        {"..%2Foutside.bin", false},
                        {"../models/inside.bin", true},
                        {folder.file("outside.bin"), false},
                        {folder.file("models/inside.bin"), false}};
  const qz::qzMeshManager& meshes = qz::qzIoManager::get().getMeshManager();
  for (const Case& c : cases) {
    qztest::writeFile(folder.file("models/scene.gltf"), externalDocument(c.uri));
    qz::qzPointer<qz::qzObject> object;
    std::vector<qz::qzErrorMessage> messages;
    EXPECT_EQ(meshes.loadMesh(object, folder.file("models/scene.gltf"), nullptr, {}, nullptr, &messages), c.loads)
        << c.uri << ": " << (messages.empty() ? std::string() : messages[0].mMessage);
  }
  // Without "original_file" the current folder is the document's: the file
  // exists there only through "..".
  const std::string here = std::filesystem::current_path();
  // The current folder belongs to the whole process. The two checks that follow use EXPECT, not
  // ASSERT, so a failure still reaches the line that restores it.
  std::filesystem::current_path(folder.file("models"));
  EXPECT_TRUE(qztest::loadBytes(externalDocument("inside.bin")));
  EXPECT_FALSE(qztest::loadBytes(externalDocument("../outside.bin")));
  std::filesystem::current_path(here);
}

TEST(GltfDriver, EveryCutOfAValidDocumentFailsCleanly) {
  GltfDocument document;
  document.model.materials.emplace_back();
  const int mesh = document.addMesh(document.addPositions({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}),
                                    document.addIndices({0, 1, 2, 2, 1, 3}), TINYGLTF_MODE_TRIANGLES, -1, 0);
  const int child = document.addNode(mesh, "child");
  // addRoot runs before the element is looked up, so the reference is taken from the vector after
  // it has grown.
  document.model.nodes[std::size_t(document.addRoot(-1, "root"))].children = {child};
  for (const bool binary : {true, false}) {
    const std::string whole = document.write(binary);
    // The uncut document must load first, or the failures below would prove nothing about the
    // cuts.
    ASSERT_TRUE(qztest::loadBytes(whole)) << binary;
    // The JSON writer ends with a line end, which the document can do without.
    const std::size_t significant = binary ? whole.size() : whole.find_last_not_of(" \n") + 1;
    for (std::size_t length = 0; length < significant; ++length)
      EXPECT_FALSE(qztest::loadBytes(whole.substr(0, length))) << (binary ? "glb" : "gltf") << " cut at " << length;
  }
}

} // namespace
