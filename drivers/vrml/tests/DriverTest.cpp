// The VRML library entry and the driver's own operations: registration with
// the mesh manager, options, the default material, copies that share data,
// and cameras carried in driver options.

#include "LocaleGuard.h"
#include "VrmlTestSupport.h"
#include "qzVrmlMeshDriverTestAccess.h"

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSystem/qzIoDeviceByteContainer.h>
#include <qzVrmlDriver/qzVrmlDriverInit.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Access = qz::qzVrmlMeshDriverTestAccess;

// Walks the manager's whole list and keeps the entries whose dynamic type is the VRML driver, in
// list order. The list is read anew on each call, so a result taken before an initialise or
// terminate call must not be reused after it.
std::vector<qz::qzVrmlMeshDriver*> registeredVrmlDrivers() {
  std::vector<qz::qzVrmlMeshDriver*> found;
  for (qz::qzCoreMeshDriver* driver : qz::qzIoManager::get().getMeshManager().getAllDrivers())
    if (auto* vrml = dynamic_cast<qz::qzVrmlMeshDriver*>(driver)) found.push_back(vrml);
  return found;
}

// Relies on the library having been initialised exactly once before the test starts. The count
// then runs 1, 2 after the nested call, 1, 0, and back to 1 at the end.
TEST(VrmlLibrary, OneDriverIsRegisteredWhileTheLibraryIsInitialised) {
  ASSERT_EQ(registeredVrmlDrivers().size(), 1u);
  // Position matters as well as number: the driver has to be the last entry of the list. The
  // assertion before this line keeps front() from being called on an empty vector.
  EXPECT_EQ(qz::qzIoManager::get().getMeshManager().getAllDrivers().back(),
            registeredVrmlDrivers().front());
  // Nested calls only count.
  qz::initializeVrmlMeshDrivers();
  EXPECT_EQ(registeredVrmlDrivers().size(), 1u);
  qz::terminateVrmlMeshDrivers();
  EXPECT_EQ(registeredVrmlDrivers().size(), 1u);
  // This call brings the count from 1 to 0, and with it the driver leaves the manager. The call
  // before it merely undid the nested initialise.
  qz::terminateVrmlMeshDrivers();
  EXPECT_TRUE(registeredVrmlDrivers().empty());
  // Restores the state the test started from. Later tests in the same process take front() of the
  // registered drivers and would have nothing to take without this.
  qz::initializeVrmlMeshDrivers();
  EXPECT_EQ(registeredVrmlDrivers().size(), 1u);

  EXPECT_STREQ(qzVrmlDriver::Version::GetDescStringMajorMinorReleaseRevisionDate(),
               "3.0.0.30 2026-6");
  EXPECT_EQ(qzVrmlDriver::Version::GetMinor(), 0u);
}

// Goes through the manager instead of calling a driver directly, so the choice of driver by file
// extension is exercised too. The upper-case WRZ is saved this way, although the driver's own
// canSave and canLoad match extensions exactly and refuse "WRL".
TEST(VrmlLibrary, TheMeshManagerSavesThroughTheDriver) {
  qztest::ScopedTempDir dir;
  auto root = qztest::makeNode("Root", {qztest::triangle("Part").get()});
  const qz::qzMeshManager& manager = qz::qzIoManager::get().getMeshManager();
  ASSERT_TRUE(manager.saveMesh(qz::qzPointer<qz::qzObject>(root.get()), dir.file("export.WRZ"),
                               nullptr, {}, false));
  // The file is read back through inflateFile so that the search runs over scene text and not over
  // packed bytes.
  EXPECT_NE(qztest::inflateFile(dir.file("export.WRZ")).find("DEF Part IndexedFaceSet"),
            std::string::npos);

  // Takes the instance the manager holds, not a fresh one, because that is the object whose
  // answers decide who handles a file.
  const qz::qzVrmlMeshDriver& driver = *registeredVrmlDrivers().front();
  for (const char* extension : {"vrml", "wrl", "wrz"})
    EXPECT_EQ(driver.canSave(extension, {}), qz::qzCoreMeshDriver::PREFERRED_HANDLER) << extension;
  EXPECT_EQ(driver.canSave("WRL", {}), qz::qzCoreMeshDriver::CANNOT_HANDLE);
  // The first member of the argument is null in these calls, so the answer has to come from the
  // extension alone.
  for (const char* extension : {"vrml", "wrl", "wrz"})
    EXPECT_EQ(driver.canLoad({nullptr, extension}, {}), qz::qzCoreMeshDriver::PREFERRED_HANDLER)
        << extension;
  EXPECT_EQ(driver.canLoad({nullptr, "WRL"}, {}), qz::qzCoreMeshDriver::CANNOT_HANDLE);
}

// Saving to and loading from a byte device are answered with false, not with an exception or a
// partial result. The output containers are checked as well, since a refusal must leave them as
// they were.
TEST(VrmlDriver, ByteDevicesAndMissingFilesAnswerFalse) {
  qz::qzVrmlMeshDriver driver;
  std::string bytes;
  qz::qzIoDeviceByteContainer<std::string> device(bytes);
  qz::qzCatalog<qz::qzImage> images("images");
  qztest::tObjects out;
  auto root = qztest::exampleRoot();
  EXPECT_FALSE(
      driver.saveMeshes({qz::qzPointer<qz::qzObject>(root.get())}, device, nullptr, {}, false));
  // An empty string shows that the save was refused before a single byte, such as the header,
  // reached the device.
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(driver.loadMeshes(out, device, nullptr, {}, images));
  // The extension is one the driver accepts, so the refusal comes from the file. The path is
  // relative, which means the case counts on no model.wrl lying in the working directory.
  EXPECT_FALSE(driver.loadMeshes(out, "model.wrl", nullptr, {}, images));
  EXPECT_TRUE(out.empty());
}

TEST(VrmlDriver, OptionsHaveTheirDefaultsAndStay) {
  qz::qzVrmlMeshDriver driver;
  EXPECT_FALSE(driver.isForceCompression());
  EXPECT_FALSE(driver.shouldLoadShapeAsNode());
  EXPECT_FALSE(driver.shouldRemoveMeshTransformIfPossible());
  EXPECT_TRUE(driver.shouldWriteTextures());
  // Each of the four options is set to the opposite of its default, and all are set before the
  // first is read back. A setter that wrote to a neighbour's flag would therefore show up below.
  driver.setForceCompression(true);
  driver.setLoadShapeAsNode(true);
  driver.setRemoveMeshTransformIfPossible(true);
  driver.setWriteTexturesEnabled(false);
  EXPECT_TRUE(driver.isForceCompression());
  EXPECT_TRUE(driver.shouldLoadShapeAsNode());
  EXPECT_TRUE(driver.shouldRemoveMeshTransformIfPossible());
  EXPECT_FALSE(driver.shouldWriteTextures());

  // Naming schemes are stored as identifiers; one that leaves nothing
  // restores the default.
  qztest::ScopedTempDir dir;
  // Both the node and its triangle have empty names and there is no material, so the writer has to
  // fall back on the naming schemes for the names it puts after DEF.
  auto root = qztest::makeNode("", {qztest::triangle("").get()});
  struct Case {
    std::string materialScheme;
    std::string spatialScheme;
    std::string materialDef;
    std::string nodeDef;
  };
  // A space becomes an underscore, and a leading digit gets one put before it: "3D parts" gives
  // _3D_parts. In "{}" both braces are replaced and one underscore is put in front, giving three.
  // The rows share one driver, so the empty material scheme in row two has to undo "my mat", and
  // the empty spatial scheme in row three has to undo "{}".
  const Case cases[] = {{"my mat", "3D parts", "DEF my_mat Appearance", "DEF _3D_parts Transform"},
                        {"", "{}", "DEF VrmlMaterial Appearance", "DEF ___ Transform"},
                        {"x", "", "DEF x Appearance", "DEF VrmlNode Transform"}};
  // Compression was switched on above. It must be off here because the loop reads the saved file
  // back as plain text.
  driver.setForceCompression(false);
  for (const Case& c : cases) {
    driver.setMaterialNamingScheme(c.materialScheme);
    driver.setSpatialNamingScheme(c.spatialScheme);
    // Each row writes over the same file, so a failed save would leave the text of the row before
    // it. The assertion ends the test in that case.
    ASSERT_TRUE(qztest::save(driver, root.get(), dir.file("named.wrl")));
    const std::string text = qztest::readFile(dir.file("named.wrl"));
    EXPECT_NE(text.find(c.materialDef), std::string::npos) << c.materialScheme;
    EXPECT_NE(text.find(c.nodeDef), std::string::npos) << c.spatialScheme;
  }
}

TEST(VrmlDriver, MeshesWithoutMaterialShowTheDefaultMaterial) {
  qztest::ScopedTempDir dir;
  qz::qzVrmlMeshDriver driver;
  auto root = qztest::exampleRoot();
  // Saves the scene with whatever default material the driver holds at the moment of the call and
  // returns the text of that one appearance entry, up to its closing brace. A missing entry gives
  // an empty string, in which every later search fails, so the expectation reports it and substr
  // never sees an invalid start.
  const auto materialOf = [&] {
    EXPECT_TRUE(qztest::save(driver, root.get(), dir.file("m.wrl")));
    const std::string text = qztest::readFile(dir.file("m.wrl"));
    const std::size_t entry = text.find("DEF VrmlMaterial Appearance{");
    return entry == std::string::npos ? std::string()
                                      : text.substr(entry, text.find("\t\t\t}\n", entry) - entry);
  };
  ASSERT_NE(driver.getDefaultMaterial(), nullptr);
  // The long number is the exact decimal value of the float nearest to 0.8. The trailing space
  // ties the match to the first of the three colour components.
  EXPECT_NE(materialOf().find("diffuseColor 0.800000011920928955078125 "), std::string::npos);

  qz::qzPointer<qz::qzMaterialState> red = qztest::makeMaterial("red");
  red->setDiffuse(Wm4::ColorRGB(1.0f, 0.0f, 0.0f));
  // VRML stores transparency, the complement of alpha: 1 - 0.5 = 0.5 is what the entry has to
  // show.
  red->setAlpha(0.5f);
  // The driver keeps a counted reference of its own. Together with the local pointer that makes
  // the 2 counted after the save; a save that held on to the material would raise the number.
  driver.setDefaultMaterial(red.get());
  EXPECT_EQ(driver.getDefaultMaterial(), red.get());
  const std::string shown = materialOf();
  EXPECT_NE(shown.find("diffuseColor 1 0 0\n"), std::string::npos);
  EXPECT_NE(shown.find("transparency 0.5\n"), std::string::npos);
  // The material was cloned for the save, not changed.
  EXPECT_EQ(red->GetReferences(), 2);

  // Without one, a freshly built material state.
  driver.setDefaultMaterial(nullptr);
  // Null is kept as null and not replaced by a built-in material. The fallback is made during the
  // save, so the getter and the written file differ here on purpose.
  EXPECT_EQ(driver.getDefaultMaterial(), nullptr);
  // Finding 0.8 again also shows that nothing of the red material stayed behind in the driver.
  EXPECT_NE(materialOf().find("diffuseColor 0.800000011920928955078125 "), std::string::npos);
}

TEST(VrmlDriver, CreateMaterialClonesAndNames) {
  qz::qzPointer<qz::qzMaterialState> source = qztest::makeMaterial("source");
  // The three parts are exact in binary floating point, so the comparison below needs no
  // tolerance.
  source->setEmissive(Wm4::ColorRGB(0.25f, 0.5f, 0.75f));
  source->setShininess(40.0f);
  const qz::qzPointer<qz::qzMaterialState> made =
      qz::qzVrmlMeshDriver::createMaterial("made", source);
  ASSERT_NE(made, nullptr);
  // Has to be a separate object, because the name is set on the result and would otherwise rename
  // the caller's material.
  EXPECT_NE(made.get(), source.get());
  EXPECT_EQ(made->GetName(), "made");
  EXPECT_EQ(made->getEmissive()[2], 0.75f);
  EXPECT_EQ(made->getShininess(), 40.0f);
  // A null source is allowed and gives a material with default values, among them the diffuse 0.8
  // that the save test above finds in the file.
  const qz::qzPointer<qz::qzMaterialState> fresh =
      qz::qzVrmlMeshDriver::createMaterial("fresh", nullptr);
  EXPECT_EQ(fresh->GetName(), "fresh");
  EXPECT_EQ(fresh->getDiffuse()[0], 0.8f);
}

// The copy duplicates the tree of spatials but not the heavy data: vertex and index buffers,
// material and texture states are the same objects in both trees. Whoever edits such a buffer or
// state through one tree changes the other.
TEST(VrmlDriver, CopiesShareGeometryDataAndStates) {
  qz::qzVrmlMeshDriver driver;
  auto mesh = qztest::triangle("Part");
  auto material = qztest::makeMaterial("Steel");
  auto textures = qztest::makeTextures("tex");
  mesh->setMaterialState(material.get(), true);
  mesh->setTextureState(textures.get(), true);
  mesh->editLocalTransform(true).SetTranslate(Wm4::Vector3<float>(1, 2, 3));
  // The null entry makes an empty slot at index 1. A copy that skipped it would shift the later
  // children and change their indices.
  auto node = qztest::makeNode("Group", {mesh.get(), nullptr});
  // Widens the slot list from two to three so that index 2 exists before setChild fills it.
  node->setNbChildren(3);
  node->setChild(2, qztest::triangle("Third").get());

  const qz::qzPointer<qz::qzSpatial> copy = Access::copyNode(driver, node.get());
  ASSERT_NE(copy, nullptr);
  // The static_cast on the next line is valid only for a node, so a failed type check must end the
  // test here.
  ASSERT_TRUE(copy->IsDerived(qz::qzNode::TYPE));
  const auto& group = static_cast<const qz::qzNode&>(*copy);
  EXPECT_EQ(group.GetName(), "Group");
  ASSERT_EQ(group.getNbChildren(), 3);
  EXPECT_EQ(group.getChild(1), nullptr);
  ASSERT_NE(group.getChild(0), nullptr);
  ASSERT_TRUE(group.getChild(0)->IsDerived(qz::qzGeometry::TYPE));
  const auto& meshCopy = static_cast<const qz::qzGeometry&>(*group.getChild(0));
  EXPECT_NE(&meshCopy, mesh.get());
  // Pointers are compared, not contents: equal vertices in a second buffer would fail this.
  EXPECT_EQ(meshCopy.getVertexBuffer().get(), mesh->getVertexBuffer().get());
  EXPECT_EQ(meshCopy.getIndexBuffer().get(), mesh->getIndexBuffer().get());
  EXPECT_EQ(meshCopy.getMaterialState(), material.get());
  EXPECT_EQ(meshCopy.getTextureState(), textures.get());
  EXPECT_EQ(meshCopy.getLocalTransform().GetTranslate(), Wm4::Vector3<float>(1, 2, 3));
  // The parent link has to lead to the new node. A link still leading to the old group would tie
  // the two trees together.
  EXPECT_EQ(meshCopy.getParent(), copy.get());
  EXPECT_NE(group.getChild(2), node->getChild(2));

  // No component gives no instance, and the null must not be dereferenced on the way.
  EXPECT_EQ(Access::instanciateComponent(driver, nullptr), nullptr);
  // The mesh already hangs below the group at this point, and its instance still refers to the
  // same vertex buffer.
  const qz::qzPointer<qz::qzSpatial> instance = Access::instanciateComponent(driver, mesh.get());
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(static_cast<const qz::qzGeometry&>(*instance).getVertexBuffer().get(),
            mesh->getVertexBuffer().get());

  // The reference node stores the path as given and reports itself as not loaded, so
  // parts/wheel.wrl need not exist.
  const qz::qzPointer<qz::qzSpatial> reference =
      Access::addXRefComponent(driver, "parts/wheel.wrl");
  ASSERT_TRUE(reference->IsDerived(qz::qzXRefNode::TYPE));
  EXPECT_EQ(static_cast<const qz::qzXRefNode&>(*reference).getUtf8FilePath(), "parts/wheel.wrl");
  EXPECT_FALSE(static_cast<const qz::qzXRefNode&>(*reference).isLoaded());
}

TEST(VrmlDriver, DeepTreesAreCopiedWithoutRecursion) {
  // Copied top down and attached top down, a 100,000-deep chain marked every
  // ancestor on each attach: minutes of work.
  qz::qzVrmlMeshDriver driver;
  auto chain = qztest::makeChain(100000, "Level");
  qz::qzPointer<qz::qzSpatial> copy;
  // 256 KiB shared among 100,000 levels is under three bytes a level, so even the smallest
  // recursive call per level would run out of stack.
  qztest::runOnSmallStack(256 * 1024,
                          [&] { copy = Access::copyNode(driver, chain.front().get()); });
  ASSERT_NE(copy, nullptr);
  auto copied = qztest::chainOf(static_cast<qz::qzNode*>(copy.get()));
  EXPECT_EQ(copied.size(), chain.size());
  // The copy's top pointer is let go before the chain is dismantled. Both chains are then taken
  // apart explicitly, not left to end with the destruction of their top node.
  copy = nullptr;
  qztest::dismantle(copied);
  qztest::dismantle(chain);
}

TEST(VrmlDriver, CamerasTravelInDriverOptions) {
  qz::qzPointer<qz::qzCamera> camera = new qz::qzCamera();
  // 2.5 is the telling value: under a French locale, C formatting would write it as "2,5".
  camera->SetLocation(Wm4::Vector3<float>(1.0f, 2.5f, 0.0f));
  // The arguments are direction, up and right, in that order, as the option strings below show.
  camera->SetAxes(Wm4::Vector3<float>(0, -1, 0), Wm4::Vector3<float>(0, 0, 1),
                  Wm4::Vector3<float>(1, 0, 0));
  // Numbers are read and written the same whatever the process locale.
  for (const char* locale : {"C", "fr_FR.UTF-8"}) {
    // Lives for one turn of the loop, so the process locale is set back before the next one is
    // tried.
    const qztest::ScopedProcessLocale guard(locale);
    qz::qzVariant::qzVariantMapImpl options;
    // An unrelated entry placed beforehand shows that the camera's keys are added to the map and
    // the rest is left alone.
    options["other"] = std::string("kept");
    qz::qzVrmlMeshDriver::CameraToDriverOptions(camera.get(), options);
    EXPECT_EQ(options["camera.position"].toString(), "1;2.5;0") << locale;
    EXPECT_EQ(options["camera.direction"].toString(), "0;-1;0") << locale;
    EXPECT_EQ(options["camera.up"].toString(), "0;0;1") << locale;
    EXPECT_EQ(options["camera.right"].toString(), "1;0;0") << locale;
    EXPECT_EQ(options["other"].toString(), "kept");

    // Reads the strings just written, still under the same locale. The components are exact in
    // binary, so the round trip is compared without tolerance.
    const qz::qzPointer<qz::qzCamera> back = qz::qzVrmlMeshDriver::DriverOptionsToCamera(options);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetLocation(), Wm4::Vector3<float>(1.0f, 2.5f, 0.0f)) << locale;
    EXPECT_EQ(back->GetDVector(), Wm4::Vector3<float>(0, -1, 0)) << locale;
    EXPECT_EQ(back->GetUVector(), Wm4::Vector3<float>(0, 0, 1)) << locale;

    // A null camera must add no keys at all, since a position key alone would later be read back
    // as a camera.
    qz::qzVariant::qzVariantMapImpl untouched{};
    qz::qzVrmlMeshDriver::CameraToDriverOptions(nullptr, untouched);
    EXPECT_TRUE(untouched.begin() == untouched.end());
  }
}

TEST(VrmlDriver, DriverOptionsToCameraReadsOnlyThreeNumbers) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> entries;
    bool camera;
    Wm4::Vector3<float> location;
    Wm4::Vector3<float> direction;
    Wm4::Vector3<float> right;
  };
  const Wm4::Vector3<float> origin(0, 0, 0);
  // This vector and the next are the direction and right axis a camera has when the options do not
  // name them.
  const Wm4::Vector3<float> back(0, 0, -1);
  const Wm4::Vector3<float> x(1, 0, 0);
  // Two or four numbers give no camera. A closing separator is accepted, and an empty field counts
  // as 0. Keys match in any letter case. In " +1E1; -2.5e-1 ;junk" blanks, sign and exponent are
  // read, giving 10 and -0.25, and the word becomes 0. In "2,5;1;1" the first number ends at the
  // comma and gives 2. An unknown key such as camera.target does not call for a camera.
  const Case cases[] = {
      {{{"camera.position", "1;2"}}, false, origin, back, x},
      {{{"camera.position", "1;2;3;"}}, true, {1, 2, 3}, back, x},
      {{{"camera.position", "1;;3"}}, true, {1, 0, 3}, back, x},
      {{{"camera.position", "1;2;3;4"}}, false, origin, back, x},
      {{{"CAMERA.POSITION", " +1E1; -2.5e-1 ;junk"}}, true, {10, -0.25f, 0}, back, x},
      {{{"camera.position", "2,5;1;1"}}, true, {2, 1, 1}, back, x},
      {{{"camera.direction", "0;-1;0"}, {"camera.right", "-1;0;0"}},
       true,
       origin,
       {0, -1, 0},
       {-1, 0, 0}},
      {{{"camera.target", "1;2;3"}}, false, origin, back, x},
  };
  for (const Case& c : cases) {
    qz::qzVariant::qzVariantMapImpl options;
    for (const auto& [key, value] : c.entries) options[key] = value;
    const qz::qzPointer<qz::qzCamera> camera = qz::qzVrmlMeshDriver::DriverOptionsToCamera(options);
    ASSERT_EQ(camera != nullptr, c.camera)
        << c.entries.front().first << " = " << c.entries.front().second;
    // Rows that expect no camera end here, so the vectors they list are never compared.
    if (!camera) continue;
    EXPECT_EQ(camera->GetLocation(), c.location) << c.entries.front().second;
    EXPECT_EQ(camera->GetDVector(), c.direction) << c.entries.front().second;
    EXPECT_EQ(camera->GetRVector(), c.right) << c.entries.front().second;
  }

  // Only the up axis: direction and right keep their defaults; the camera
  // then makes its frame orthonormal again (direction first), and an up
  // axis along the direction has nothing left of it.
  qz::qzVariant::qzVariantMapImpl upOnly;
  upOnly["Camera.Up"] = std::string("0;0;1");
  const qz::qzPointer<qz::qzCamera> camera = qz::qzVrmlMeshDriver::DriverOptionsToCamera(upOnly);
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->GetLocation(), origin);
  EXPECT_EQ(camera->GetDVector(), back);
  EXPECT_EQ(camera->GetRVector(), x);
  // The direction is (0,0,-1), and the up axis (0,0,1) lies wholly along it. Taking that part away
  // leaves (0,0,0), which stays zero; origin serves here as the zero vector.
  EXPECT_EQ(camera->GetUVector(), origin);
}

} // namespace
