// The VRML writer: the exact text of a small scene, compression, what is
// shared and how it is named, meshes the format cannot hold as they are, and
// saves that fail, numbers the format has no word for. What the driver writes is also read by another VRML 97
// reader (OpenSceneGraph's Inventor plug-in).

#include "QzFullDisk.h"
#include "VrmlLoadSupport.h"
#include "VrmlTestSupport.h"
#include "qzVrmlMeshDriverTestAccess.h"

#include <qzSceneGraph/qzCatalog.h>
#include <qzSystem/qzProgressNotifier.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <thread>

namespace {

using qztest::readFile;

// The three strings build on one another and are initialised in the order they stand in this file,
// so the header must stay above the libraries and the libraries above the two examples.
const std::string kHeader = "#VRML V2.0 utf8\n#Exported using qzVRML97 exporter v2.0\n\n";

// The libraries of the example: a root "Root" and a mesh "Part", one
// triangle, no material; the sample point is the root's bound centre.
const std::string kLibraries = kHeader +
                               "# Write material library\n"
                               "Switch {\n"
                               "\tchoice [\n"
                               "\t\tShape {\n"
                               "\t\t\tappearance DEF default_transparent_material Appearance{\n"
                               "\t\t\t\tmaterial Material {\n"
                               "\t\t\t\t\tdiffuseColor 0.800000011920928955078125 "
                               "0.800000011920928955078125 0.800000011920928955078125\n"
                               "\t\t\t\t\tspecularColor 0 0 0\n"
                               "\t\t\t\t\temissiveColor 0 0 0\n"
                               "\t\t\t\t\tshininess 0\n"
                               "\t\t\t\t\ttransparency 0\n"
                               "\t\t\t\t}\n"
                               "\t\t\t}\n"
                               "\t\t\tgeometry DEF sampleGeometryTemplateVRML IndexedFaceSet {\n"
                               "\t\t\t\tcoord Coordinate {\n"
                               "\t\t\t\t\tpoint[\n"
                               "\t\t\t\t\t\t0.5 0.5 0\n"
                               "\t\t\t\t\t]\n"
                               "\t\t\t\t}\n"
                               "\t\t\t\tcoordIndex [\n"
                               "\t\t\t\t\t0 0 0 -1\n"
                               "\t\t\t\t]\n"
                               "\t\t\t}\n"
                               "\t\t}\n"
                               "\t\tShape {\n"
                               "\t\t\tappearance DEF VrmlMaterial Appearance{\n"
                               "\t\t\t\tmaterial Material {\n"
                               "\t\t\t\t\tdiffuseColor 0.800000011920928955078125 "
                               "0.800000011920928955078125 0.800000011920928955078125\n"
                               "\t\t\t\t\tspecularColor 0 0 0\n"
                               "\t\t\t\t\temissiveColor 0 0 0\n"
                               "\t\t\t\t\tshininess 0\n"
                               "\t\t\t\t\ttransparency 0\n"
                               "\t\t\t\t}\n"
                               "\t\t\t}\n"
                               "\t\t\tgeometry USE sampleGeometryTemplateVRML\n"
                               "\t\t}\n"
                               "\t]\n"
                               "}\n"
                               "#Write mesh library\n"
                               "Switch {\n"
                               "\tchoice [\n"
                               "\t\tShape {\n"
                               "\t\t\tappearance USE default_transparent_material\n"
                               "\t\t\tgeometry DEF Part IndexedFaceSet {\n"
                               "\t\t\t\tcoord Coordinate {\n"
                               "\t\t\t\t\tpoint [\n"
                               "\t\t\t\t\t\t0 0 0,\n"
                               "\t\t\t\t\t\t1 0 0,\n"
                               "\t\t\t\t\t\t0 1 0\n"
                               "\t\t\t\t\t]\n"
                               "\t\t\t\t}\n"
                               "\t\t\t\tcoordIndex [\n"
                               "\t\t\t\t\t0 1 2 -1\n"
                               "\t\t\t\t]\n"
                               "\t\t\t}\n"
                               "\t\t}\n"
                               "\t]\n"
                               "}\n";

// Both examples append only a node structure to the same libraries, so removing the mesh's own
// Transform must leave the material and mesh libraries unchanged to the byte.
const std::string kExample = kLibraries + "#Write node structure\n"
                                          "DEF Root Transform {\n"
                                          "\ttranslation 0 0 0\n"
                                          "\tscale 1 1 1\n"
                                          "\trotation 1 0 0 0\n"
                                          "\tchildren [\n"
                                          "\t\t Transform {\n"
                                          "\t\t\ttranslation 0 0 0\n"
                                          "\t\t\tscale 1 1 1\n"
                                          "\t\t\trotation 1 0 0 0\n"
                                          "\t\t\tchildren [\n"
                                          "\t\t\t\tShape {\n"
                                          "\t\t\t\t\tappearance USE VrmlMaterial\n"
                                          "\t\t\t\t\tgeometry USE Part\n"
                                          "\t\t\t\t}\n"
                                          "\t\t\t]\n"
                                          "\t\t}\n"
                                          "\t]\n"
                                          "}\n";

// The same without the mesh's own Transform.
const std::string kExampleWithoutMeshTransform = kLibraries +
                                                 "#Write node structure\n"
                                                 "DEF Root Transform {\n"
                                                 "\ttranslation 0 0 0\n"
                                                 "\tscale 1 1 1\n"
                                                 "\trotation 1 0 0 0\n"
                                                 "\tchildren [\n"
                                                 "\t\t\t\tShape {\n"
                                                 "\t\t\t\t\tappearance USE VrmlMaterial\n"
                                                 "\t\t\t\t\tgeometry USE Part\n"
                                                 "\t\t\t\t}\n"
                                                 "\t]\n"
                                                 "}\n";

// QZ_VRML_FIXTURES is the folder of the checked-in files and comes from the build. The name is
// joined to it with a slash.
std::string fixture(const std::string& name) {
  return readFile(std::string(QZ_VRML_FIXTURES) + "/" + name);
}

// Counts matches that do not overlap, since each search resumes after the whole previous match:
// "aa" is found twice in "aaaa". The part must not be empty, or the search would never move on.
std::size_t count(const std::string& text, const std::string& part) {
  std::size_t found = 0;
  for (std::size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + part.size()))
    ++found;
  return found;
}

// Saves scenes into a private folder and reads the files back.
class VrmlSave : public ::testing::Test {
protected:
  /// The file text of root saved as name; empty when the save fails.
  std::string saveText(qz::qzSpatial* root, const std::string& name = "scene.wrl") {
    // Every call without a name overwrites the same scene.wrl. Because a failed save gives an
    // empty text, in which any part counts zero times, a test that expects a count of 0 also needs
    // one that expects a match.
    const std::string path = mDir.file(name);
    if (!qztest::save(mDriver, root, path)) return std::string();
    return readFile(path);
  }
  /// Readable by the other reader, which draws `shapes` geometries.
  void expectReadable(const std::string& name, int shapes) {
    // Nothing is saved here: the file must already lie in mDir from an earlier save, and it is the
    // latest save under that name that gets read.
    const qztest::OtherReaderView view = qztest::readWithOtherReader(mDir.file(name));
    EXPECT_TRUE(view.loaded) << name;
    EXPECT_EQ(view.geometries, shapes) << name;
  }

  // GoogleTest builds a new fixture object for each test, so a flag set on the driver ends with
  // its test. Members are destroyed in reverse order, so the driver goes before the folder.
  qztest::ScopedTempDir mDir;
  qz::qzVrmlMeshDriver mDriver;
};

TEST_F(VrmlSave, TheExampleIsWrittenByteForByte) {
  auto root = qztest::exampleRoot();
  EXPECT_EQ(saveText(root.get()), kExample);
  // 16 characters for the first line, 39 for the second and 1 for the blank line, line ends
  // included.
  EXPECT_EQ(kHeader.size(), 56u);
  // Ties the fixture on disk to the constant above, so neither can be changed without the other.
  EXPECT_EQ(fixture("example.wrl"), kExample);
  const qztest::OtherReaderView view = qztest::readWithOtherReader(mDir.file("scene.wrl"));
  EXPECT_TRUE(view.loaded);
  // The libraries are not drawn: only the node structure's shape is.
  EXPECT_EQ(view.geometries, 1);
  // Exactly the one triangle. A Switch that names no choice draws none of its children in VRML 97,
  // so the sample geometry's point adds nothing here.
  EXPECT_EQ(view.vertices, 3u);
  EXPECT_EQ(view.indices, 3u);

  // The mesh's transform is the identity, so its wrapper can go. The Shape keeps the four tabs it
  // had inside the wrapper, as the expected text shows.
  mDriver.setRemoveMeshTransformIfPossible(true);
  EXPECT_EQ(saveText(root.get()), kExampleWithoutMeshTransform);
  EXPECT_EQ(fixture("example-without-mesh-transform.wrl"), kExampleWithoutMeshTransform);
  expectReadable("scene.wrl", 1);
}

TEST_F(VrmlSave, CompressionFollowsTheExtensionOrTheDriversFlag) {
  struct Case {
    std::string name;
    bool force;
    bool compressed;
  };
  // The extension is matched whatever its case, and the flag compresses even a .wrl. The plain
  // names come after the forced one, so they also show that switching the flag off again works.
  const Case cases[] = {{"upper.WRZ", false, true},
                        {"lower.wrz", false, true},
                        {"forced.wrl", true, true},
                        {"plain.wrl", false, false},
                        {"plain.vrml", false, false}};
  auto root = qztest::exampleRoot();
  for (const Case& c : cases) {
    // Set for every case, because the one driver would otherwise carry the flag of forced.wrl over
    // to the files that follow.
    mDriver.setForceCompression(c.force);
    const std::string path = mDir.file(c.name);
    ASSERT_TRUE(qztest::save(mDriver, root.get(), path)) << c.name;
    const std::string bytes = readFile(path);
    ASSERT_GE(bytes.size(), 2u);
    // The two bytes that open every gzip file. Both sides are plain char, so the comparison with
    // 0x8b holds whether char is signed or not.
    const bool gzip = bytes[0] == '\x1f' && bytes[1] == '\x8b';
    EXPECT_EQ(gzip, c.compressed) << c.name;
    if (c.compressed) {
      // gzip -t also checks the stored checksum and length, which tells whether the stream was
      // properly finished. The comparison that follows checks the content.
      EXPECT_EQ(std::system(("gzip -t '" + path + "'").c_str()), 0) << c.name;
      EXPECT_EQ(qztest::inflateFile(path), kExample) << c.name;
    } else {
      EXPECT_EQ(bytes, kExample) << c.name;
    }
    expectReadable(c.name, 1);
  }
}

TEST_F(VrmlSave, MeshesCopiedFromOneShareTheirFaceSet) {
  auto part = qztest::triangle("Part");
  auto root = qztest::makeNode("Root", {part.get()});
  // The copy is made by the driver's own copyNode, reached through the test access class. It has
  // the name of its source, so a writer that took it for a separate mesh would add a second face
  // set named Part_|0.
  qz::qzPointer<qz::qzSpatial> copy = qz::qzVrmlMeshDriverTestAccess::copyNode(mDriver, part.get());
  root->attachChild(copy.get());
  const std::string text = saveText(root.get());
  EXPECT_EQ(count(text, "IndexedFaceSet {"), 2u); // the sample geometry and Part
  EXPECT_EQ(count(text, "geometry DEF Part IndexedFaceSet"), 1u);
  // The line end belongs to the search text: without it a numbered name such as Part_|0 would
  // count as well.
  EXPECT_EQ(count(text, "geometry USE Part\n"), 2u);
  expectReadable("scene.wrl", 2);
}

// An appearance stands for a pair of material and texture state, not for a material alone. A and B
// have the same pair and share one; C has the material without the texture and needs its own.
TEST_F(VrmlSave, AppearancesAreSharedByMaterialAndTextureState) {
  auto steel = qztest::makeMaterial("Steel");
  auto textures = qztest::makeTextures("tex");
  auto a = qztest::triangle("A");
  auto b = qztest::triangle("B");
  auto c = qztest::triangle("C"); // the same material, no texture: another appearance
  auto d = qztest::triangle("D"); // no material: the fall-back one
  for (qz::qzGeometry* mesh : {a.get(), b.get(), c.get()})
    mesh->setMaterialState(steel.get(), true);
  a->setTextureState(textures.get(), true);
  b->setTextureState(textures.get(), true);
  auto root = qztest::makeNode("Root", {a.get(), b.get(), c.get(), d.get()});
  const std::string text = saveText(root.get());
  // The sample geometry's appearance, (Steel, tex), (Steel, none), fall-back.
  EXPECT_EQ(count(text, "Appearance{"), 4u);
  // Both appearances come from the material Steel, so one gets the plain name and the other the
  // first number. The test does not say which of the two is which.
  EXPECT_EQ(count(text, "appearance DEF Steel Appearance{"), 1u);
  EXPECT_EQ(count(text, "appearance DEF Steel_|0 Appearance{"), 1u);
  EXPECT_EQ(count(text, "appearance DEF VrmlMaterial Appearance{"), 1u);
  // The image is written once, for the textured appearance.
  EXPECT_EQ(
      count(text, "texture DEF tex_0 ImageTexture  {\n\t\t\t\t\turl \"tex_0.png\"\n\t\t\t\t}\n"),
      1u);
  // The trailing space makes this match both DEF and USE. One match in all means that A and B
  // share the whole appearance, so the texture needs no second mention.
  EXPECT_EQ(count(text, "texture "), 1u);
  expectReadable("scene.wrl", 4);

  // The scheme is cleaned like any other name, so its space becomes an underscore. Just one
  // appearance may carry it without a number.
  mDriver.setMaterialNamingScheme("my mat");
  EXPECT_EQ(count(saveText(root.get()), "appearance DEF my_mat Appearance{"), 1u);
}

TEST_F(VrmlSave, NamesAreValidIdentifiersAndUnique) {
  struct Case {
    std::string name;
    std::string def;
  };
  // A character that an identifier cannot hold becomes an underscore, one for one: the space and
  // the # in the fifth name give two. A leading digit or sign and the reserved word TRUE get an
  // underscore in front, UTF-8 bytes stay, and an empty name falls back to VrmlNode. The second
  // Wheel gets the number, so the order of the two matters.
  const Case cases[] = {
      {"2 nd part", "DEF _2_nd_part Transform"},
      {"Wheel", "DEF Wheel Transform"},
      {"Wheel", "DEF Wheel_|0 Transform"},
      {"say \"hi\"", "DEF say__hi_ Transform"},
      {"caf\xc3\xa9 #1", "DEF caf\xc3\xa9__1 Transform"},
      {"TRUE", "DEF _TRUE Transform"},
      {"+x", "DEF _+x Transform"},
      {"tab\there", "DEF tab_here Transform"},
      {"", "DEF VrmlNode Transform"},
      {"sampleGeometryTemplateVRML", "DEF sampleGeometryTemplateVRML Transform"},
  };
  auto root = qztest::makeNode("Root");
  for (const Case& c : cases) {
    auto child = qztest::makeNode(c.name, {qztest::triangle("mesh").get()});
    root->attachChild(child.get());
  }
  const std::string text = saveText(root.get());
  // Each expected text runs on to the word Transform, so "DEF Wheel Transform" does not match the
  // numbered Wheel.
  for (const Case& c : cases) EXPECT_EQ(count(text, c.def), 1u) << c.name;
  // A node took the sample geometry's name first.
  EXPECT_EQ(count(text, "geometry DEF sampleGeometryTemplateVRML_|0 IndexedFaceSet"), 1u);
  expectReadable("scene.wrl", int(std::size(cases)));

  // Every DEF name differs from the others.
  std::set<std::string> names;
  // DEF names share one space in VRML, so nodes, geometries and appearances are checked together.
  // The name runs from behind "DEF " to the next blank: in "DEF Wheel Transform" the blank is at
  // 9, and 9 - 0 - 4 leaves the 5 letters of Wheel.
  for (std::size_t at = text.find("DEF "); at != std::string::npos;
       at = text.find("DEF ", at + 4)) {
    const std::string name = text.substr(at + 4, text.find(' ', at + 4) - at - 4);
    EXPECT_TRUE(names.insert(name).second) << name;
  }

  mDriver.setSpatialNamingScheme("3D parts");
  EXPECT_EQ(count(saveText(root.get()), "DEF _3D_parts Transform"), 1u);
}

TEST_F(VrmlSave, IgnoredMeshesAreLeftOutAndReferencesBecomeInlines) {
  auto kept = qztest::triangle("Kept");
  auto ignored = qztest::triangle("Ignored");
  ignored->forceIgnore(true, false, false);
  auto inside = qztest::triangle("Inside");
  inside->setMaterialState(qztest::makeMaterial("InsideMaterial").get(), true);
  qz::qzPointer<qz::qzXRefNode> reference = new qz::qzXRefNode();
  reference->SetName("Reference");
  // Covers two changes at once: backslashes become slashes, as a URL needs, and quotes are escaped
  // so that they do not end the VRML string.
  reference->setUtf8FilePath("parts\\the \"best\" one.wrl");
  reference->attachChild(inside.get());
  auto root = qztest::makeNode("Root", {kept.get(), ignored.get(), reference.get()});
  const std::string text = saveText(root.get());

  // Searches the whole text, so the ignored mesh may leave no face set in the library and no name
  // in the structure.
  EXPECT_EQ(count(text, "Ignored"), 0u);
  // The ignored mesh's wrapper holds nothing.
  EXPECT_EQ(count(text, "\t\t\tchildren [\n\t\t\t]\n"), 1u);
  // The reference's meshes stay in the libraries, not in the structure.
  EXPECT_EQ(count(text, "geometry DEF Inside IndexedFaceSet"), 1u);
  EXPECT_EQ(count(text, "appearance DEF InsideMaterial Appearance{"), 1u);
  // Drawing Inside here as well would show the content twice, since the Inline already brings it
  // in from the referenced file.
  EXPECT_EQ(count(text, "geometry USE Inside"), 0u);
  EXPECT_EQ(count(text, "\t\tDEF Reference Transform {\n"), 1u);
  // A bbox size of -1 -1 -1 is the VRML 97 way to say that the box is not given, so a reader has
  // to work it out itself.
  EXPECT_EQ(count(text, "\t\t\t\tInline {\n"
                        "\t\t\t\t\turl \"parts/the \\\"best\\\" one.wrl\"\n"
                        "\t\t\t\t\tbboxCenter 0 0 0\n"
                        "\t\t\t\t\tbboxSize   -1 -1 -1\n"
                        "\t\t\t\t}\n"),
            1u);
  // The other reader opens the referenced file too.
  std::filesystem::create_directory(mDir.file("parts"));
  // Saved under the unescaped name, quotes included, where the Inline's URL points. The reader
  // then finds two shapes: Kept and the triangle of the example.
  ASSERT_TRUE(
      qztest::save(mDriver, qztest::exampleRoot().get(), mDir.file("parts/the \"best\" one.wrl")));
  expectReadable("scene.wrl", 2);
}

TEST_F(VrmlSave, OneImageIsSavedOnceAndUsedAgain) {
  auto textures = qztest::makeTextures("tex");
  auto first = qztest::triangle("First", {.textureCoordinates = true});
  auto second = qztest::triangle("Second", {.textureCoordinates = true});
  // Different materials force two appearances, so the second has to refer back to the image
  // instead of sharing the whole appearance.
  first->setMaterialState(qztest::makeMaterial("Red").get(), true);
  second->setMaterialState(qztest::makeMaterial("Blue").get(), true);
  // A texture state of its own, holding the same texture.
  qz::qzPointer<qz::qzTextureState> again = new qz::qzTextureState();
  // Only the texture is common to the two states, so the writer must recognise the image by the
  // texture and not by the state that holds it.
  again->addTexture(textures->editTexture(0));
  first->setTextureState(textures.get(), true);
  second->setTextureState(again.get(), true);
  auto root = qztest::makeNode("Root", {first.get(), second.get()});
  const std::string text = saveText(root.get());

  EXPECT_EQ(count(text, "texture DEF tex_0 ImageTexture  {"), 1u);
  EXPECT_EQ(count(text, "\t\t\t\ttexture USE tex_0\n"), 1u);
  EXPECT_EQ(count(text, "texCoord TextureCoordinate{"), 2u);
  const std::string png = readFile(mDir.file("tex_0.png"));
  ASSERT_GE(png.size(), 8u);
  // The eight bytes of the PNG signature show that a real PNG was written and not just a file with
  // that extension.
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_FALSE(std::filesystem::exists(mDir.file("tex_1.png")));
  expectReadable("scene.wrl", 2);

  // Without textures no image is written, and the coordinates stay.
  std::filesystem::remove(mDir.file("tex_0.png"));
  // The image of the first save was removed just before, so a tex_0.png found below could only
  // come from the save with textures turned off.
  mDriver.setWriteTexturesEnabled(false);
  const std::string untextured = saveText(root.get());
  EXPECT_EQ(count(untextured, "texture DEF"), 0u);
  EXPECT_EQ(count(untextured, "texture USE"), 0u);
  EXPECT_EQ(count(untextured, "texCoord TextureCoordinate{"), 2u);
  EXPECT_FALSE(std::filesystem::exists(mDir.file("tex_0.png")));
}

TEST_F(VrmlSave, ImageNamesStayInsideTheFolderAndTheString) {
  auto mesh = qztest::triangle("Mesh", {.textureCoordinates = true});
  // The name tries to leave the folder with slashes and to end the string with quotes. Slashes,
  // backslash and quotes each become an underscore, while dots and the space stay: ../up/"q" \x
  // turns into .._up__q_ _x, and _0.png follows.
  mesh->setTextureState(qztest::makeTextures("../up/\"q\" \\x").get(), true);
  auto root = qztest::makeNode("Root", {mesh.get()});
  const std::string text = saveText(root.get());
  EXPECT_EQ(count(text, "url \".._up__q_ _x_0.png\"\n"), 1u);
  // A space is allowed in a file name but would split an identifier, so the DEF name must not
  // simply repeat the image's name.
  EXPECT_EQ(count(text, "texture DEF .._up__q_ _x_0 "), 0u);
  EXPECT_TRUE(std::filesystem::exists(mDir.file(".._up__q_ _x_0.png")));
  expectReadable("scene.wrl", 1);
}

TEST_F(VrmlSave, MeshesWithoutWholeTrianglesStayReadable) {
  struct Case {
    const char* name;
    std::vector<float> xyz;
    std::vector<std::int32_t> indices;
    std::string coordIndex;
  };
  // Indices are taken in threes and an incomplete rest is dropped: 0 1 2 1 gives one face. In
  // OutOfRange the twelve indices form four triples; 0 1 7 and -1 1 2 name points outside 0 to 2,
  // so the first and the last remain. The comma stands between the faces that remain, with none
  // after the last.
  const Case cases[] = {
      {"Empty", {}, {}, "\t\t\t\tcoordIndex [\n\t\t\t\t]\n"},
      {"Points", {0, 0, 0, 1, 0, 0}, {0, 1}, "\t\t\t\tcoordIndex [\n\t\t\t\t]\n"},
      {"FourIndices",
       {0, 0, 0, 1, 0, 0, 0, 1, 0},
       {0, 1, 2, 1},
       "\t\t\t\tcoordIndex [\n\t\t\t\t\t0 1 2 -1\n\t\t\t\t]\n"},
      // A face naming a point the mesh does not have is left out.
      {"OutOfRange",
       {0, 0, 0, 1, 0, 0, 0, 1, 0},
       {0, 1, 2, 0, 1, 7, -1, 1, 2, 2, 1, 0},
       "\t\t\t\tcoordIndex [\n\t\t\t\t\t0 1 2 -1,\n\t\t\t\t\t2 1 0 -1\n\t\t\t\t]\n"},
  };
  for (const Case& c : cases) {
    auto mesh = qztest::makeMesh(c.name, c.xyz, c.indices);
    auto root = qztest::makeNode("Root", {mesh.get()});
    const std::string text = saveText(root.get());
    // The expected text includes both brackets, so any extra face in the list would break the
    // match. The sample geometry's list holds a face of its own and is never mistaken for the
    // empty one.
    EXPECT_EQ(count(text, c.coordIndex), 1u) << c.name;
    // Every shape with a face is drawn; empty face sets are read but not drawn.
    const qztest::OtherReaderView view = qztest::readWithOtherReader(mDir.file("scene.wrl"));
    EXPECT_TRUE(view.loaded) << c.name;
  }
}

TEST_F(VrmlSave, SixteenBitIndicesNormalsAndTransformsAreWritten) {
  auto mesh = qztest::triangle("Mesh", {.normals = true});
  // The reversed order 2 1 0 shows that the indices come from this buffer and not from the one the
  // triangle was made with. Read as 32-bit values, pairs of them would melt into other numbers.
  qz::qzPointer<qz::qzIndexBuffer> narrow = new qz::qzIndexBuffer(3, qz::qzIndexBuffer::IBT_16);
  narrow->GetShortData()[0] = 2;
  narrow->GetShortData()[1] = 1;
  narrow->GetShortData()[2] = 0;
  mesh->setIndexBuffer(narrow.get());
  Wm4::Matrix3<float> quarterTurn;
  quarterTurn.FromAxisAngle(Wm4::Vector3<float>(0, 0, 1), 0.5f * 3.14159265f);
  mesh->editLocalTransform(true).SetRotate(quarterTurn);
  mesh->editLocalTransform(true).SetTranslate(Wm4::Vector3<float>(1, 2, 3));
  auto root = qztest::makeNode("Root", {mesh.get()});
  // Set on purpose: a Transform may be dropped only when it changes nothing, and this mesh is both
  // turned and moved.
  mDriver.setRemoveMeshTransformIfPossible(true);
  const std::string text = saveText(root.get());
  EXPECT_EQ(count(text, "\t\t\t\t\t2 1 0 -1\n"), 1u);
  EXPECT_EQ(count(text, "\t\t\t\tnormal Normal{\n\t\t\t\t\tvector [\n\t\t\t\t\t\t0 0 1,\n"), 1u);
  EXPECT_EQ(count(text, "# use coordIndex for normal indices"), 1u);
  // A mesh that is moved keeps its Transform.
  EXPECT_EQ(count(text, "\t\t\ttranslation 1 2 3\n"), 1u);
  // The quaternion of a float matrix: the axis is 1 to a float's precision.
  const std::size_t rotation = text.find("\t\t\trotation 0 0 ");
  // Stops here if nothing was found, because the next step adds the position to a pointer. The
  // root's unturned rotation starts with 1 0 0 and cannot be the match.
  ASSERT_NE(rotation, std::string::npos);
  float axis = 0.0f;
  float angle = 0.0f;
  // The blank at the start of the format skips the tabs. Axis and angle are read back as numbers,
  // because rounding may change their last digits.
  ASSERT_EQ(std::sscanf(text.c_str() + rotation, " rotation 0 0 %f %f", &axis, &angle), 2);
  EXPECT_NEAR(axis, 1.0f, 1e-6f);
  EXPECT_NEAR(angle, 0.5f * 3.14159265f, 1e-6f);
  expectReadable("scene.wrl", 1);
}

// A notifier that asks to cancel at its n-th question.
class CancelAt : public qz::qzProgressNotifier {
public:
  explicit CancelAt(int question) : mQuestion(question) {}
  // Questions count from 1, and the answer stays true once reached: with 2, the first gets no and
  // all later ones get yes.
  bool shouldCancel() const override { return ++mAsked >= mQuestion; }
  int asked() const { return mAsked; }

private:
  int mQuestion;
  // Mutable because shouldCancel is const in the base class, yet each question has to be counted.
  mutable int mAsked = 0;
};

TEST_F(VrmlSave, FailedSavesLeaveNoFile) {
  auto root = qztest::exampleRoot();
  const std::string path = mDir.file("failed.wrl");
  qz::qzPointer<qz::qzObject> other = qztest::triangle("Other").get();
  struct Case {
    const char* what;
    qztest::tObjects objects;
  };
  const Case cases[] = {
      {"no object", {}},
      {"two objects", {qz::qzPointer<qz::qzObject>(root.get()), other}},
      {"not a spatial", {qz::qzPointer<qz::qzObject>(qztest::makeMaterial("M").get())}}};
  for (const Case& c : cases) {
    // Called on the driver directly, because the helper used elsewhere takes a single root and
    // could not pass an empty or a double list.
    EXPECT_FALSE(mDriver.saveMeshes(c.objects, path, nullptr, {}, false)) << c.what;
    EXPECT_FALSE(std::filesystem::exists(path)) << c.what;
  }

  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(qztest::save(mDriver, root.get(), path, nullptr, true));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "qzMiniVrmlMeshDriver::saveMeshes : appending is not supported\n");
  EXPECT_FALSE(std::filesystem::exists(path));

  // A cancel at each of the save's questions in turn.
  CancelAt never(1 << 30);
  // A run that is never cancelled counts the questions and so sets the range of the loop. It also
  // leaves a finished file at the path, which the first cancelled save has to make disappear.
  ASSERT_TRUE(qztest::save(mDriver, root.get(), path, &never));
  for (int question = 1; question <= never.asked(); ++question) {
    CancelAt notifier(question);
    EXPECT_FALSE(qztest::save(mDriver, root.get(), path, &notifier)) << question;
    EXPECT_FALSE(std::filesystem::exists(path)) << question;
  }

  // A path that cannot be opened removes nothing that was there.
  std::filesystem::create_directory(mDir.file("folder.wrl"));
  // A directory cannot be opened for writing, so the save fails before it has created anything,
  // and its clean-up must leave the directory alone.
  EXPECT_FALSE(qztest::save(mDriver, root.get(), mDir.file("folder.wrl")));
  EXPECT_TRUE(std::filesystem::is_directory(mDir.file("folder.wrl")));

  // An image that no driver can save fails the save.
  auto mesh = qztest::triangle("Mesh");
  // The image is default-made and holds no picture. Its failure must reach the caller and take the
  // scene file with it, rather than leave a scene that refers to a missing image.
  qz::qzPointer<qz::qzTextureState> textures = new qz::qzTextureState();
  textures->addTexture(
      new qz::qzTexture("broken", new qz::qzImage(), qz::qzTexture::CT_STANDARD, false));
  mesh->setTextureState(textures.get(), true);
  EXPECT_FALSE(qztest::save(mDriver, qztest::makeNode("Root", {mesh.get()}).get(), path));
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(VrmlSave, AFileSizeLimitFailsTheSaveAndLeavesNoFile) {
  // Enough text for the limit to cut the file before its end.
  std::vector<float> xyz;
  std::vector<std::int32_t> indices;
  for (int i = 0; i < 3000; ++i) {
    xyz.insert(xyz.end(), {0.1f * float(i), 0.3f, 0.7f});
    // From the third point on, each point closes a triangle with the two before it, so 3000 points
    // give 2998 faces.
    if (i >= 2) indices.insert(indices.end(), {i - 2, i - 1, i});
  }
  auto root = qztest::makeNode("Root", {qztest::makeMesh("Big", xyz, indices).get()});
  for (const char* name : {"limited.wrl", "limited.wrz"}) {
    const std::string path = mDir.file(name);
    // The limit holds for the whole process and its hard part cannot simply be raised again, so it
    // is set in a child and the tests that follow keep theirs.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The limit stands for a full disk: writes past it fail with EFBIG.
      ::signal(SIGXFSZ, SIG_IGN);
      // By default SIGXFSZ would kill the child at the first write past 4096 bytes. Ignored, it
      // turns into a failed write, which the driver has to notice.
      const rlimit limit{4096, 4096};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      // The result travels in the exit code: 0 is a failed save without a file, 1 a save that
      // claims success, 2 a file left behind. _exit runs no destructors, so the child cannot
      // delete the temporary folder that the parent still uses.
      const bool saved = qztest::save(mDriver, root.get(), path);
      ::_exit(saved ? 1 : (std::filesystem::exists(path) ? 2 : 0));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // An exit code exists only if the child ended by itself, so a crash is reported here instead
    // of being read as a code.
    ASSERT_TRUE(WIFEXITED(status)) << name;
    EXPECT_EQ(WEXITSTATUS(status), 0) << name;
  }
}

TEST_F(VrmlSave, SavesThroughOneDriverFromTwoThreadsComeOutWhole) {
  // The mesh manager hands one driver to every caller, and the writer keeps
  // its state in the driver: each save must see only its own scene.
  auto first = qztest::exampleRoot();
  auto second = qztest::makeNode(
      "Other", {qztest::makeMesh("Quad", {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, {0, 1, 2, 1, 3, 2})
                    .get()});
  // Brings the bounds up to date before any text is taken, since the root's bound centre is
  // written as the sample point.
  second->UpdateGS(true);
  const std::string expected[2] = {saveText(first.get(), "first.wrl"),
                                   saveText(second.get(), "second.wrl")};
  // Checked before the second thread starts: an ASSERT returns from the test, and leaving with an
  // unjoined std::thread would end the whole program.
  ASSERT_FALSE(expected[0].empty());
  ASSERT_FALSE(expected[1].empty());
  qz::qzSpatial* const roots[2] = {first.get(), second.get()};
  // Each thread counts in its own slot and the slots are read after the join, so no lock is
  // needed.
  int wrong[2] = {0, 0};
  const auto saveMany = [&](int which) {
    // Path, result list and image catalog are separate for each thread, which leaves the driver as
    // the thing under test that both use at once.
    const std::string path = mDir.file("thread" + std::to_string(which) + ".wrl");
    qztest::tObjects loaded;
    qz::qzCatalog<qz::qzImage> images("images");
    for (int i = 0; i < 100; ++i) {
      if (!qztest::save(mDriver, roots[which], path) || readFile(path) != expected[which])
        ++wrong[which];
      // A load (which clears the driver's error list) meanwhile.
      mDriver.loadMeshes(loaded, path, nullptr, {}, images);
    }
  };
  std::thread other(saveMany, 1);
  saveMany(0);
  other.join();
  EXPECT_EQ(wrong[0], 0);
  EXPECT_EQ(wrong[1], 0);
}

TEST_F(VrmlSave, AFullDeviceFailsTheSaveAndStays) {
  // A failed save removes what it wrote, but a device at the path was there
  // before: removing it would take the machine's full device away (root may).
  const qztest::FullDevice full;
  ASSERT_FALSE(full.path().empty());
  auto root = qztest::exampleRoot();
  // Both ways of writing are tried, because buffered output of such a small scene may report the
  // full device only at the flush or close.
  for (const bool compress : {false, true}) {
    mDriver.setForceCompression(compress);
    EXPECT_FALSE(qztest::save(mDriver, root.get(), full.path())) << compress;
    EXPECT_TRUE(full.isIntact()) << compress;
  }
  // So is a pipe at the path, when the save is cancelled.
  mDriver.setForceCompression(false);
  const std::string pipe = mDir.file("pipe.wrl");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Opening a pipe for writing normally waits for a reader, so the test holds one open itself.
  // O_RDWR lets this open return at once on Linux although nobody is at the other end yet.
  const int reader = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  CancelAt cancel(1);
  EXPECT_FALSE(qztest::save(mDriver, root.get(), pipe, &cancel));
  // Checks the type and not just that something exists, so a pipe replaced by an ordinary file
  // would be noticed too.
  EXPECT_EQ(std::filesystem::status(pipe).type(), std::filesystem::file_type::fifo);
  ::close(reader);
}

TEST_F(VrmlSave, TheGoldenSceneIsWrittenByteForByte) {
  // One material and texture for everything, so that the file does not
  // depend on where objects lie in memory; kept as a fixture for readers.
  auto material = qztest::makeMaterial("Paint");
  // The three channels differ, so swapping two of them would change the text and show up against
  // the fixture.
  material->setDiffuse(Wm4::ColorRGB(0.25f, 0.5f, 1.0f));
  material->setSpecular(Wm4::ColorRGB(1.0f, 1.0f, 1.0f));
  material->setSpecularLevel(0.5f);
  material->setShininess(150.0f);
  material->setAlpha(0.75f);
  auto textures = qztest::makeTextures("checker");
  const auto paint = [&](qz::qzGeometry* mesh) {
    mesh->setMaterialState(material.get(), true);
    mesh->setTextureState(textures.get(), true);
    return mesh;
  };
  auto wheel = qztest::makeMesh("Wheel mesh", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0},
                                {0, 1, 2, 0, 2, 3}, {.normals = true, .textureCoordinates = true});
  paint(wheel.get());
  // Copied after painting, so that the copy already has the material and texture and can share the
  // face set, which is expected only once below.
  qz::qzPointer<qz::qzSpatial> wheelCopy =
      qz::qzVrmlMeshDriverTestAccess::copyNode(mDriver, wheel.get());
  auto left = qztest::makeNode("Wheel", {wheel.get()});
  auto right = qztest::makeNode("Wheel", {wheelCopy.get()});
  right->editLocalTransform(true).SetTranslate(Wm4::Vector3<float>(2.5f, 0, -0.1f));
  right->editLocalTransform(true).SetUniformScale(0.5f);
  auto empty = qztest::makeMesh("empty", {}, {});
  // The fourth index completes no triangle and is dropped. The name also starts with a digit, so
  // it has to be cleaned for its DEF.
  auto partial = qztest::makeMesh("4 indices", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, 0});
  paint(empty.get());
  paint(partial.get());
  qz::qzPointer<qz::qzXRefNode> reference = new qz::qzXRefNode();
  reference->SetName("2 nd part");
  reference->setUtf8FilePath("example.wrl");
  auto root = qztest::makeNode(
      "Car", {left.get(), right.get(), empty.get(), partial.get(), reference.get()});
  root->UpdateGS(true);
  const std::string text = saveText(root.get(), "golden.wrl");
  // Any intended change to the writer's text means renewing this fixture as well.
  EXPECT_EQ(text, fixture("golden.wrl"));
  EXPECT_EQ(count(text, "DEF Wheel Transform"), 1u);
  EXPECT_EQ(count(text, "DEF Wheel_|0 Transform"), 1u);
  EXPECT_EQ(count(text, "geometry DEF Wheel_mesh IndexedFaceSet"), 1u);
  // The reference names example.wrl without a folder, so the file has to lie beside golden.wrl
  // before the reader opens it.
  ASSERT_TRUE(qztest::save(mDriver, qztest::exampleRoot().get(), mDir.file("example.wrl")));
  // The two wheels, the empty and the partial mesh, and the inlined example.
  expectReadable("golden.wrl", 5);
}

TEST_F(VrmlSave, DeepTreesAreWrittenWithoutRecursion) {
  // 1000 levels in 128 KiB of stack leave a recursive walk 128 bytes a
  // level. (The file grows with the square of the depth: every line is
  // indented by its level.)
  auto chain = qztest::makeChain(1000, "Level");
  chain.back()->attachChild(qztest::triangle("Leaf").get());
  const std::string path = mDir.file("deep.wrl");
  bool saved = false;
  qztest::runOnSmallStack(128 * 1024,
                          [&] { saved = qztest::save(mDriver, chain.front().get(), path); });
  EXPECT_TRUE(saved);
  const std::string text = readFile(path);
  // The first node keeps the plain name and the second gets _|0, so _|999 belongs to the 1001st:
  // the chain has a top node and 1000 levels below it.
  EXPECT_EQ(count(text, "DEF Level_|999 Transform"), 1u);
  // Under n nested nodes the Shape stands at 2n + 2 tabs: 4 in the example with its single node,
  // 2004 here with 1001. The line end in front makes the number of tabs exact.
  EXPECT_EQ(count(text, "\n" + std::string(2004, '\t') + "Shape {"), 1u);
  qztest::dismantle(chain);
}

TEST_F(VrmlSave, ManyMeshesOfOneNameGetNumbers) {
  auto root = qztest::makeNode("Root");
  constexpr int kMeshes = 20000;
  // The slots have to exist before setChild can fill them by index.
  root->setNbChildren(kMeshes);
  for (int i = 0; i < kMeshes; ++i) root->setChild(i, qztest::triangle("Part").get());
  const std::string text = saveText(root.get());
  // One face set for each mesh and one for the sample geometry. These triangles are made
  // separately, so none is shared although all have the same name.
  EXPECT_EQ(count(text, "IndexedFaceSet {"), std::size_t(kMeshes) + 1);
  EXPECT_EQ(count(text, "geometry DEF Part IndexedFaceSet"), 1u);
  // The first mesh is plain Part and the rest count up from 0, so the last of 20000 gets 19998.
  // Trying every number from 0 again for each mesh would take about 200 million attempts.
  EXPECT_EQ(count(text, "geometry DEF Part_|19998 IndexedFaceSet"), 1u);
  EXPECT_EQ(count(text, "appearance DEF VrmlMaterial Appearance{"), 1u);
}

} // namespace

TEST_F(VrmlSave, NumbersThatAreNotFiniteAreWrittenAsZeroAndTheFileLoads) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Each point has one bad value, in x, y and z in turn, which covers not-a-number and both
  // infinities.
  auto broken = qztest::makeMesh("Broken", {nan, 0, 0, 1, inf, 0, 0, 1, -inf}, {0, 1, 2});
  auto root = qztest::makeNode("Root", {broken.get()});
  root->UpdateGS(true);
  const std::string text = saveText(root.get());
  ASSERT_FALSE(text.empty());
  // The search covers names as well as numbers, so no name in this scene may contain "nan" or
  // "inf".
  EXPECT_EQ(text.find("nan"), std::string::npos);
  EXPECT_EQ(text.find("inf"), std::string::npos);
  const qztest::Loaded back = qztest::loadPath(mDriver, mDir.file("scene.wrl"));
  ASSERT_TRUE(back.ok);
  const qz::qzGeometry* geometry = qztest::firstGeometry(qztest::rootOf(back));
  ASSERT_TRUE(geometry);
  const qz::qzVertexBuffer& vertices = *geometry->getVertexBuffer();
  ASSERT_EQ(vertices.GetVertexQuantity(), 3);
  // Only the bad value itself becomes 0 and its neighbours stay: (1, inf, 0) comes back as (1, 0,
  // 0) and (0, 1, -inf) as (0, 1, 0).
  const float expected[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  for (int v = 0; v < 3; ++v)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(vertices.Position3(v)[c], expected[v][c]) << v << "," << c;
}
