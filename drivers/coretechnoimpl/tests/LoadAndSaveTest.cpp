// What loads and saves answer: codes, error texts, flags and the files the
// stand-in writes, read back by Open CASCADE.

#include "ImplementationFixture.h"
#include "QzFullDisk.h"

#include <cadkit/CtStandIn.h>

#include <qzSystem/qzSystemUtils.h>
#include <qzSystem/qzVariant.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <STEPCAFControl_Reader.hxx>
#include <TCollection_AsciiString.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <filesystem>
#include <fstream>

namespace {

using qzcttest::ImplementationFixture;
using LoadAndSaveTest = ImplementationFixture;

// The tree of a STEP file as Open CASCADE reads it: "name[child, child]".
std::string treeOf(const std::string& path) {
  Handle(TDocStd_Document) document;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
  STEPCAFControl_Reader reader;
  reader.SetNameMode(true);
  // This text stays when reading or transfer fails, so a failure differs from a file that reads
  // but has no roots, which gives an empty string.
  std::string tree = "unreadable";
  if (reader.ReadFile(path.c_str()) == IFSelect_RetDone && reader.Transfer(document)) {
    Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
    // A label without a name attribute shows as "?", so a lost name is visible in the compared
    // text instead of vanishing.
    auto nameOf = [](const TDF_Label& label) {
      Handle(TDataStd_Name) name;
      return label.FindAttribute(TDataStd_Name::GetID(), name)
                 ? std::string(TCollection_AsciiString(name->Get()).ToCString())
                 : std::string("?");
    };
    // Free shapes are those no other shape refers to, which makes them the roots of the tree.
    TDF_LabelSequence roots;
    shapes->GetFreeShapes(roots);
    tree.clear();
    // Open CASCADE sequences count from 1 to Length() inclusive.
    for (Standard_Integer r = 1; r <= roots.Length(); ++r) {
      tree += nameOf(roots(r)) + "[";
      TDF_LabelSequence components;
      // Only direct components are listed, so a deeper assembly would show its first level alone.
      shapes->GetComponents(roots(r), components);
      for (Standard_Integer c = 1; c <= components.Length(); ++c) {
        // A component is a placed reference with a name of its own, and the shape it refers to
        // carries the part's name. Both are written, so instance "Bracket:1" of part "Bracket"
        // becomes "Bracket:1:Bracket".
        TDF_Label referred;
        shapes->GetReferredShape(components(c), referred);
        tree += (c > 1 ? ", " : "") + nameOf(components(c)) + ":" + nameOf(referred);
      }
      tree += "]";
    }
  }
  // Reached on success and failure alike, because the application is one object for the whole
  // process and would otherwise keep the document open.
  XCAFApp_Application::GetApplication()->Close(document);
  return tree;
}

// Options 0 gives the base value 0x1000F19. Option 1 adds 0x20000, option 8 adds 0x20, and all
// four bits (15) add 0xA00A0, which leaves 0x80 and 0x80000 for options 2 and 4.
TEST_F(LoadAndSaveTest, OptionBitsSetAndClearTheirFlags) {
  struct Case {
    int options;
    std::uint32_t flags;
  };
  for (const Case& c :
       {Case{0, 0x1000F19}, Case{15, 0x10A0FB9}, Case{1, 0x1020F19}, Case{8, 0x1000F39}}) {
    std::uint64_t main = 0;
    // Starts at a value that is not the expected one, so the 0 checked below must have been
    // written by the call.
    int kitError = -1;
    EXPECT_EQ(mKit->loadFileWithOptions(mRootStep, main, c.options, kitError), 0);
    EXPECT_EQ(kitError, 0);
    EXPECT_NE(main, 0u);
    EXPECT_EQ(cadkit::lastLoadFlags(), c.flags) << c.options;
    mKit->unloadModel();
  }
  // Starting from no flags shows the setters' own bits alone: together 0xA00A0, the same sum that
  // options 15 adds to the base value.
  std::uint32_t flags = 0;
  mKit->setLoadMetadataFlag(flags, true);
  mKit->setLoadAnnotationsFlag(flags, true);
  mKit->setLoadXRefFlag(flags, true);
  mKit->setLoadHiddenObjectsFlag(flags, true);
  EXPECT_EQ(flags, 0xA00A0u);
  // Clearing takes away 0x80 only and leaves the other three bits as they were.
  mKit->setLoadXRefFlag(flags, false);
  EXPECT_EQ(flags, 0xA0020u);
}

TEST_F(LoadAndSaveTest, FailuresAnswerTheirCodeAndText) {
  const std::string empty = mFolder.file("empty.stp");
  ASSERT_TRUE(qzcttest::writeEmptyAssemblyStep(empty));
  const std::string foreign = mFolder.file("model.CATPart");
  // The temporary stream is closed at the end of the statement, so the content is on disk before
  // the kit opens the file.
  std::ofstream(foreign) << "not for the stand-in";
  const std::string broken = mFolder.file("broken.stp");
  std::ofstream(broken) << "ISO-10303-21;\nHEADER;\nthis is no STEP file\n";
  struct Case {
    std::string path;
    int answer;
    std::string error;
  };
  // An assembly without content has an answer of its own, 2. The kit's other failures share answer
  // 1 and differ only by the code in the text.
  const Case cases[] = {
      {empty, 2, "CT Empty assembly"},
      {foreign, 1, "CT error code 4"},
      {mFolder.file("missing.stp"), 1, "CT error code 3"},
      {broken, 1, "CT error code 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Both variables start with recognisable values: a failed load must replace the error text but
    // leave the caller's id untouched.
    std::uint64_t main = 77;
    std::string error = "left over";
    EXPECT_EQ(mKit->loadFile(c.path.c_str(), main, mKit->getDefaultLoadFlags(), error), c.answer);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(main, 77u);
    // Starts at 0, the success value, so a non-zero result proves that the call reported the
    // failure, the empty assembly included.
    int kitError = 0;
    EXPECT_EQ(mKit->loadFileWithOptions(c.path, main, 0, kitError), c.answer);
    EXPECT_NE(kitError, 0);
  }
  // The warning names the extension in lower case, although the file is called model.CATPart.
  EXPECT_TRUE(mLog.has(qz::WARNING, "cadkit", "\"catpart\""));
  // A failed load leaves no model behind: the next one works.
  EXPECT_NE(load(mRootStep), 0u);
}

TEST_F(LoadAndSaveTest, StepSaveAnswersFalseAndOpenCascadeReadsTheTreeBack) {
  const std::uint64_t root = load(mRootStep);
  // The upper-case extension checks that the format is chosen without regard to case.
  const std::string saved = mFolder.file("a.STP");
  // saveModel answers true on failure, so false is the success expected here.
  EXPECT_FALSE(mKit->saveModel(saved.c_str(), root));
  EXPECT_EQ(treeOf(saved), "Root[Bracket:1:Bracket, Bracket:2:Bracket, Pin:1:Pin]");
  // And the stand-in itself reads what it wrote.
  mKit->unloadModel();
  // The id held in root belonged to the model just unloaded. From here on only the id from the new
  // load may be used.
  const std::uint64_t again = load(saved);
  ASSERT_NE(again, 0u);
  EXPECT_EQ(drain(mKit->askComponentChildren(again)).size(), 3u);
}

TEST_F(LoadAndSaveTest, SaveFailuresAnswerTrueWithTheirLine) {
  const std::uint64_t root = load(mRootStep);
  qztest::FullDevice full;
  const std::string onFullDisk = mFolder.file("full.stp");
  // The link gives the full device a name ending in .stp, so the save gets past the choice of
  // format and fails on writing.
  std::filesystem::create_symlink(full.path(), onFullDisk);
  struct Case {
    std::string path;
    std::uint64_t main;
    std::string critical;
    std::string warning;
  };
  // The first two cases stop at the format, and a path without extension leaves the format name in
  // the message empty. "jt" and "ct" are accepted as formats but refused by the kit, which adds
  // its own warning. The last two have a good format and fail on the id to convert or on the
  // write.
  const Case cases[] = {
      {mFolder.file("a.igs"), root, "Unsupported output format igs", ""},
      {mFolder.file("a"), root, "Unsupported output format ", ""},
      {mFolder.file("a.jt"), root, "CT save fail with error 4", "\"Jt\""},
      {mFolder.file("a.ct"), root, "CT save fail with error 4", "\"Ct\""},
      {mFolder.file("b.step"), root + 1, "CT Convert error 7", ""},
      {onFullDisk, root, "CT save fail with error 6", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Cleared for each case because the line is counted exactly, and the jt and ct cases log the
    // same critical text.
    mLog.clear();
    EXPECT_TRUE(mKit->saveModel(c.path.c_str(), c.main));
    EXPECT_EQ(mLog.count(c.critical), 1);
    if (!c.warning.empty()) {
      EXPECT_TRUE(mLog.has(qz::WARNING, "cadkit", c.warning));
    }
  }
  EXPECT_TRUE(full.isIntact());
  // A refused save must not leave an empty or partial file behind.
  EXPECT_FALSE(std::filesystem::exists(mFolder.file("a.jt")));
}

TEST_F(LoadAndSaveTest, BuiltModelIsSavedWithNamesMaterialsAndInstances) {
  const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // The translation sits in elements 12 to 14, so this matrix moves by 10 along x. Element 12 is
  // read back at the end of the test.
  double moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
  std::uint64_t root = 0, rootInstance = 0, part = 0, partInstance = 0, second = 0;
  // Parent 0 makes the component the root of the model. The next call puts a part under it and
  // returns both the part and its first instance.
  ASSERT_TRUE(mKit->createComponent(0, root, rootInstance, identity, "Built"));
  ASSERT_TRUE(mKit->createComponent(root, part, partInstance, identity, "Tetra"));
  // Places the existing part a second time without creating another, so the mesh added to it below
  // belongs to both instances.
  ASSERT_TRUE(mKit->createInstance(root, part, second, moved));
  // Attribute 0 holds the name. It is set on the instance only, so the saved tree shows "Tetra
  // moved" referring to a part still called "Tetra".
  ASSERT_TRUE(mKit->setAttributeFromVariant(second, 0, qz::qzVariant(std::string("Tetra moved"))));
  const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  const float normals[] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  // Four triangles over the four corners of a tetrahedron. They come back as the four faces
  // counted after the reload.
  const std::uint32_t indices[] = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
  const float green[3] = {0, 1, 0}, black[3] = {0, 0, 0};
  std::uint64_t material = 0;
  ASSERT_TRUE(mKit->defineMaterial(material, "green", green, black, black, 32, 1));
  ASSERT_TRUE(mKit->addMeshBody(part, 4, positions, normals, 12, indices, material));
  // With four vertices the valid indices are 0 to 3, so 4 is one past the end and the whole body
  // is refused. The single body found after the reload shows that nothing of it was kept.
  const std::uint32_t bad[] = {0, 1, 4};
  EXPECT_FALSE(mKit->addMeshBody(part, 4, positions, normals, 3, bad, 0));

  const std::string saved = mFolder.file("built.step");
  EXPECT_FALSE(mKit->saveModel(saved.c_str(), root));
  EXPECT_EQ(treeOf(saved), "Built[Tetra:Tetra, Tetra moved:Tetra]");
  mKit->unloadModel();
  const std::uint64_t again = load(saved);
  const std::vector<std::uint64_t> instances = drain(mKit->askComponentChildren(again));
  ASSERT_EQ(instances.size(), 2u);
  std::uint64_t tetra = 0;
  // The instances come back in the order they were made, so index 1 is the moved one, and its
  // child is the shared part.
  ASSERT_TRUE(mKit->askInstanceChild(instances[1], tetra));
  const std::vector<std::uint64_t> bodies = drain(mKit->askComponentChildren(tetra));
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(drain(mKit->askBodyFaces(bodies[0])).size(), 4u);
  std::uint8_t rgb[3] = {};
  ASSERT_TRUE(mKit->askColor(bodies[0], rgb));
  // The material's green of 1.0 returns as the byte 255 on the body, so the colour survived the
  // STEP file.
  EXPECT_EQ(rgb[1], 255);
  double matrix[16];
  ASSERT_TRUE(mKit->askInstanceMatrix(instances[1], matrix));
  EXPECT_EQ(matrix[12], 10);
}

TEST_F(LoadAndSaveTest, MaterialsConvertBothWaysAndClampColours) {
  struct Case {
    float in;
    float out;
  };
  // Colours are kept as bytes, cut off and not rounded: 0.999 * 255 = 254.7 becomes 254, and 0.5
  // becomes 127. Values outside 0 to 1 are clamped. NaN must give 0, and since comparisons such as
  // < and > are false for it, a plain range check would not catch it.
  const Case cases[] = {{0.999f, 254 / 255.f}, {1.f, 1.f}, {0.f, 0.f},
                        {-3.f, 0.f},           {7.f, 1.f}, {NAN, 0.f}};
  for (const Case& c : cases) {
    const float color[3] = {c.in, 0.5f, 1.f};
    std::uint64_t id = 0;
    ASSERT_TRUE(mKit->defineMaterial(id, "m", color, color, color, 64, 0.25f));
    // The last outputs start at -1, so the 0 expected of third must have been written by the call.
    float diffuse[3], ambient[3], specular[3], shininess = 0, alpha = 0, third = -1;
    int value = -1;
    ASSERT_TRUE(mKit->askMaterial(static_cast<int>(id), diffuse, ambient, specular, shininess,
                                  alpha, third, value));
    EXPECT_FLOAT_EQ(diffuse[0], c.out) << c.in;
    EXPECT_FLOAT_EQ(specular[1], 127 / 255.f);
    // Shininess and alpha come back as given, without the byte steps that the colours go through.
    EXPECT_FLOAT_EQ(shininess, 64);
    EXPECT_FLOAT_EQ(alpha, 0.25f);
    EXPECT_EQ(third, 0);
  }
  float rgb[3];
  EXPECT_FALSE(mKit->askIndexedColor(0, rgb));
}

TEST_F(LoadAndSaveTest, AttributesWrittenFromVariantsReadBack) {
  const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::uint64_t root = 0, instance = 0;
  ASSERT_TRUE(mKit->createComponent(0, root, instance, identity, "Named"));
  EXPECT_STREQ(mKit->askName(root), "Named");
  // The variant's type selects the attribute type: integers and booleans go to 5, reals to 6 and
  // strings to 7, as the searches below show.
  ASSERT_TRUE(mKit->addVariantAttribute(root, "count", qz::qzVariant(std::int64_t(42))));
  ASSERT_TRUE(mKit->addVariantAttribute(root, "ratio", qz::qzVariant(0.5)));
  ASSERT_TRUE(mKit->addVariantAttribute(root, "flag", qz::qzVariant(true)));
  ASSERT_TRUE(mKit->addVariantAttribute(root, "label", qz::qzVariant(std::string("x"))));
  // Attribute 11 is the one askOriginalName reads. The plain name set at creation is separate from
  // it.
  ASSERT_TRUE(mKit->setAttributeFromVariant(root, 11, qz::qzVariant(std::string("original"))));
  EXPECT_STREQ(mKit->askOriginalName(root), "original");

  int integer = 0;
  double real = 0;
  const char* text = nullptr;
  // A successful search selects the attribute that the field calls after it read, so the search
  // has to come first. Field 0 is the attribute's name and field 1 its value.
  ASSERT_TRUE(mKit->searchAttribute(root, 5, 1)); // the second integer value: "flag"
  ASSERT_TRUE(mKit->askStringField(0, text));
  EXPECT_STREQ(text, "flag");
  ASSERT_TRUE(mKit->askIntField(1, integer));
  // The boolean was stored as an integer, so true reads back as 1.
  EXPECT_EQ(integer, 1);
  ASSERT_TRUE(mKit->searchAttribute(root, 6, 0));
  ASSERT_TRUE(mKit->askDoubleField(1, real));
  EXPECT_EQ(real, 0.5);
  ASSERT_TRUE(mKit->searchAttribute(root, 7, 0));
  ASSERT_TRUE(mKit->askStringField(1, text));
  EXPECT_STREQ(text, "x");
  // "label" is the only string value on the root, so the zero-based index 1 finds nothing. The
  // names set earlier don't count as type 7.
  EXPECT_FALSE(mKit->searchAttribute(root, 7, 1));
  EXPECT_FALSE(mKit->searchAttribute(root, 17, 0));
  // For a field that doesn't exist the text becomes an empty string and not null, so callers can
  // use it without a null check.
  EXPECT_FALSE(mKit->askStringField(9, text));
  EXPECT_STREQ(text, "");

  std::uint16_t fields = 0;
  const char* name = nullptr;
  ASSERT_TRUE(mKit->askAttributeDefinition(5, fields, name));
  // The two fields are the name and the value. The value's field type is 0 for integers and 1 for
  // reals.
  EXPECT_EQ(fields, 2);
  int type = -1;
  ASSERT_TRUE(mKit->askFieldDefinition(5, 1, type, name));
  EXPECT_EQ(type, 0);
  ASSERT_TRUE(mKit->askFieldDefinition(6, 1, type, name));
  EXPECT_EQ(type, 1);
  // Fields are numbered from 0, so 2 is one past the last. The outputs are overwritten even on
  // failure, with type 4 and an empty name, so nothing remains of the previous answer.
  EXPECT_FALSE(mKit->askFieldDefinition(5, 2, type, name));
  EXPECT_EQ(type, 4);
  EXPECT_STREQ(name, "");
  EXPECT_FALSE(mKit->askAttributeDefinition(-1, fields, name));
  EXPECT_EQ(fields, 0);
}

TEST_F(LoadAndSaveTest, KernelVersionIsRegisteredWhileTheKernelRuns) {
  const std::string version = mKit->askKernelVersion();
  EXPECT_NE(version.find("Open CASCADE"), std::string::npos);
  const auto& versions = qz::qzSystemUtils::GetThirdPartyLibVersionInfo();
  ASSERT_TRUE(versions.contains("CoreTechnology"));
  EXPECT_EQ(versions.find("CoreTechnology")->second.toString(), version);
  // Stopping the kernel must also withdraw the registered version, which the next line looks up
  // afresh.
  EXPECT_TRUE(mKit->shutdownKernel());
  EXPECT_FALSE(qz::qzSystemUtils::GetThirdPartyLibVersionInfo().contains("CoreTechnology"));
  // Started again for TearDown, which unloads the model and expects its own shutdown to succeed.
  EXPECT_TRUE(mKit->startKernel());
}

} // namespace
