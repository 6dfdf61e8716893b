/*
 * Checks the STEP driver by saving small scenes and comparing the instance lines it writes, mostly
 * through a byte device over a string and in places through a path on disk. One driver, and so one
 * parsed schema, serves nearly all tests; save() runs it and instances() cuts the data section
 * into lines. Many expectations name exact instance ids, which depend on the order in which the
 * driver hands them out: a fixed block first, then the tree from the root down, then the product
 * categories. A change to that order shows up in several tests at once.
 */
#include "MeshDriversTestSupport.h"
#include "QzFullDisk.h"
#include "QzLogCapture.h"
#include "QzTestMeshes.h"

#include <qzMeshDrivers/StepMeshDriver.h>
#include <qzSceneGraph/qzInstanceDefId.h>
#include <qzSceneGraph/qzInstanceMetaData.h>
#include <qzSceneGraph/qzMeshManager.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzSemanticMetaData.h>
#include <qzSceneGraph/qzWorldUnitsMetaData.h>
#include <qzSceneGraph/qzXRefNode.h>
#include <qzSystem/qzIoDeviceByteContainer.h>
#include <qzSystem/qzProgressNotifier.h>

#include <IFSelect_ReturnStatus.hxx>
#include <STEPControl_Reader.hxx>
#include <StepData_StepModel.hxx>

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using qz::qzNode;
using qz::qzPointer;
using qz::qzVariant;
using qz::step::StepMeshDriver;
using qztest::LogCapture;
using Objects = qz::qzCoreMeshDriver::tObjects;

qzPointer<qzNode> makeNode(const std::string& name) {
  qzPointer<qzNode> node(new qzNode());
  node->SetName(name);
  return node;
}

/// The driver over the shipped extract, made once for the whole program.
const StepMeshDriver& driver() {
  // Constructed on the first call, which comes from inside a test and so after the test
  // environment has started qzSystem and the scene graph. An object at namespace scope would be
  // constructed before main, ahead of both.
  static const StepMeshDriver sDriver(QZ_MESHDRIVERS_SCHEMA);
  return sDriver;
}

/// The whole file the byte-device form writes for root.
bool save(const qzPointer<qz::qzSpatial>& root, std::string& bytes, qz::qzProgressNotifierInterface* progress = nullptr) {
  bytes.clear();
  qz::qzIoDeviceByteContainer<std::string> device(bytes);
  // The list gets a second qzPointer made from the raw pointer. That works because the reference
  // count lives in the object, so both pointers share it.
  return driver().saveMeshes(Objects{qzPointer<qz::qzObject>(root.get())}, device, progress, {}, false);
}

/// The instance lines of a file, CR LF removed, from "DATA;" to "ENDSEC;".
std::vector<std::string> instances(const std::string& bytes) {
  std::vector<std::string> lines;
  const std::size_t data = bytes.find("DATA;\r\n");
  if (data == std::string::npos) return lines;
  std::istringstream in(bytes.substr(data + 7));
  // getline splits at LF and leaves the CR, hence the end marker with its CR here and the pop_back
  // below. A save that broke off has no ENDSEC after DATA, and then the lines up to the end of the
  // output are returned.
  for (std::string line; std::getline(in, line) && line != "ENDSEC;\r";) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The 21 instances that precede the tree, with the length unit of a scene in millimetres. Because
// #7 is generated here but written last, positions and ids part after the sixth line: index 9
// holds #11, the length unit, which other tests replace or read by that index.
const std::vector<std::string> kHeaderBlock = {
    "#1=APPLICATION_CONTEXT('digital mock up');",
    "#2=APPLICATION_PROTOCOL_DEFINITION('international standard','automotive_design',2003,#1);",
    "#3=PRODUCT_CONTEXT('VAZ',#1,'visualization');",
    "#4=PRODUCT_DEFINITION_CONTEXT('part definition',#1,'support');",
    "#5=ORGANIZATION($,'QUORZEL',$);",
    "#6=ORGANIZATION_ROLE('id owner');",
    // #7, the organisation's assignment to the products, comes at the end.
    "#8=DOCUMENT_TYPE('geometry');",
    "#9=OBJECT_ROLE('mandatory',$);",
    "#10=EXTERNAL_SOURCE(IDENTIFIER('.'));",
    "#11=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));",
    "#12=(NAMED_UNIT(*)PLANE_ANGLE_UNIT()SI_UNIT($,.RADIAN.));",
    "#13=(NAMED_UNIT(*)SI_UNIT($,.STERADIAN.)SOLID_ANGLE_UNIT());",
    "#14=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNIT_ASSIGNED_CONTEXT((#11,#12,#13))"
    "REPRESENTATION_CONTEXT('',''));",
    "#15=CARTESIAN_POINT('zero_3d_point',(0,0,0));",
    "#16=DIRECTION('',(0,0,1));",
    "#17=DIRECTION('',(1,0,0));",
    "#18=AXIS2_PLACEMENT_3D('identity',#15,#16,#17);",
    "#19=ITEM_DEFINED_TRANSFORMATION('',$,#18,#18);",
    "#20=DOCUMENT_TYPE('geometry');",
    "#21=IDENTIFICATION_ROLE('file system','access context');",
    "#22=OBJECT_ROLE('mandatory',$);",
};

/// An assembly "asm" in millimetres with a property, one part placed twice
/// (instances of one definition, one by the identity and one translated), a
/// mesh among its children and an unnamed external reference at index 3.
qzPointer<qzNode> makeAssembly() {
  qzPointer<qzNode> root = makeNode("asm");
  root->setMetadata(new qz::qzWorldUnitsMetaData(0.001));
  auto* semantic = new qz::qzSemanticMetaData();
  qzVariant::qzVariantMapImpl inner;
  inner["b"] = qzVariant(std::int64_t(1));
  // A map inside a map, which the driver flattens to the single key a/b.
  semantic->edit()["a"] = qzVariant(inner);
  root->setMetadata(semantic);

  // Sharing this definition is what makes both nodes one product. The product takes its name from
  // the first occurrence, p, while p2 survives only as the name of the second occurrence.
  qzPointer<qz::qzInstanceDefId> definition(new qz::qzInstanceDefId());
  qzPointer<qzNode> first = makeNode("p");
  first->setMetadata(new qz::qzInstanceMetaData(definition.get()));
  qzPointer<qzNode> second = makeNode("p2");
  second->setMetadata(new qz::qzInstanceMetaData(definition.get()));
  // A translation away from the identity makes the driver write a placement and a transformation
  // for this link alone (#43 to #47 below), where identity links share #18 and #19.
  second->editLocalTransform(true).SetTranslate(Wm4::Vector3<float>(1, 2, 3));
  qzPointer<qz::qzXRefNode> reference(new qz::qzXRefNode());
  reference->setUtf8FilePath("/data/x.stp");

  // The order of attachment fixes the child indices, and these appear in the output. The mesh at
  // index 1 is skipped but still counted, so the links are named Link_asm_0, Link_asm_2 and
  // Link_asm_3.
  root->attachChild(first.get());
  root->attachChild(qztest::makeTriMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}).get());
  root->attachChild(second.get());
  root->attachChild(reference.get());
  return root;
}

TEST(StepMeshDriverTest, WritesTheProductStructureOfAScene) {
  ASSERT_TRUE(driver().isSchemaValid());
  LogCapture log;
  std::string bytes;
  ASSERT_TRUE(save(makeAssembly(), bytes));
  EXPECT_TRUE(log.has(qz::WARNING, "", "Step driver : Unsupported spatial qzCore.qzTriMesh"));
  EXPECT_EQ(bytes.rfind("ISO-10303-21;\r\nHEADER;\r\nFILE_DESCRIPTION(('No description'), '2;1');\r\n", 0), 0u);
  EXPECT_NE(bytes.find("\r\nFILE_NAME('InMemory','"), std::string::npos);

  std::vector<std::string> expected = kHeaderBlock;
  // Some ids are taken before the instance can be written, because its content is known only
  // later. #27 waits for its item #28, #56 for the document it stands for, and #32, the assembly's
  // shape, for the placements of all its children. The children refer to #32 long before its line
  // appears, so the lines are not in numerical order.
  const std::vector<std::string> tree = {
      "#23=PRODUCT('asm','asm',$,(#3));",
      "#24=PRODUCT_DEFINITION_FORMATION('asm',$,#23);",
      "#25=PRODUCT_DEFINITION('asm',$,#24,#4);",
      // The flattened property a/b: context, representation, its item.
      "#26=REPRESENTATION_CONTEXT('','external');",
      "#28=INTEGER_REPRESENTATION_ITEM('a/b',1);",
      "#27=REPRESENTATION('value',(#28),#26);",
      "#29=PROPERTY_DEFINITION('a/b',$,#25);",
      "#30=PROPERTY_DEFINITION_REPRESENTATION(#29,#27);",
      "#31=PRODUCT_DEFINITION_SHAPE('asm',$,#25);",
      // Child 0, the part's one product, placed by the identity.
      "#33=PRODUCT('p','p',$,(#3));",
      "#34=PRODUCT_DEFINITION_FORMATION('p',$,#33);",
      "#35=PRODUCT_DEFINITION('p',$,#34,#4);",
      "#36=PRODUCT_DEFINITION_SHAPE('p',$,#35);",
      "#37=SHAPE_REPRESENTATION('p',(#18),#14);",
      "#38=SHAPE_DEFINITION_REPRESENTATION(#36,#37);",
      "#39=NEXT_ASSEMBLY_USAGE_OCCURRENCE('p','p',$,#25,#35,$);",
      "#40=PRODUCT_DEFINITION_SHAPE('Link_asm_0',$,#39);",
      "#41=(REPRESENTATION_RELATIONSHIP('',$,#37,#32)REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION(#19)"
      "SHAPE_REPRESENTATION_RELATIONSHIP());",
      "#42=CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(#41,#40);",
      // Child 1, the mesh, is left out; child 2 is the same part, translated.
      "#43=DIRECTION('',(1,0,0));",
      "#44=DIRECTION('',(0,0,1));",
      "#45=CARTESIAN_POINT('',(1,2,3));",
      "#46=AXIS2_PLACEMENT_3D('',#45,#44,#43);",
      "#47=ITEM_DEFINED_TRANSFORMATION('',$,#18,#46);",
      "#48=NEXT_ASSEMBLY_USAGE_OCCURRENCE('p2','p2',$,#25,#35,$);",
      "#49=PRODUCT_DEFINITION_SHAPE('Link_asm_2',$,#48);",
      "#50=(REPRESENTATION_RELATIONSHIP('',$,#37,#32)REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION(#47)"
      "SHAPE_REPRESENTATION_RELATIONSHIP());",
      "#51=CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(#50,#49);",
      // Child 3, the unnamed external reference.
      "#52=PRODUCT('','',$,(#3));",
      "#53=PRODUCT_DEFINITION_FORMATION('',$,#52);",
      "#54=PRODUCT_DEFINITION('',$,#53,#4);",
      "#55=PRODUCT_DEFINITION_SHAPE('',$,#54);",
      "#57=DOCUMENT_FILE('/data/x.stp','/data/x.stp','/data/x.stp',#20,'/data/x.stp','/data/x.stp');",
      "#58=DOCUMENT_REPRESENTATION_TYPE('digital',#57);",
      "#59=APPLIED_EXTERNAL_IDENTIFICATION_ASSIGNMENT('/data/x.stp',#21,#10,(#57));",
      "#60=APPLIED_DOCUMENT_REFERENCE(#57,'/data/x.stp',(#54));",
      "#61=ROLE_ASSOCIATION(#22,#60);",
      "#62=PROPERTY_DEFINITION('external ref',$,#57);",
      "#63=PROPERTY_DEFINITION_REPRESENTATION(#62,#56);",
      "#56=SHAPE_REPRESENTATION('',(#18),#14);",
      "#64=SHAPE_DEFINITION_REPRESENTATION(#55,#56);",
      "#65=NEXT_ASSEMBLY_USAGE_OCCURRENCE('NAUO_3','NAUO_3',$,#25,#54,$);",
      "#66=PRODUCT_DEFINITION_SHAPE('Link_asm_3',$,#65);",
      "#67=(REPRESENTATION_RELATIONSHIP('',$,#56,#32)REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION(#19)"
      "SHAPE_REPRESENTATION_RELATIONSHIP());",
      "#68=CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(#67,#66);",
      // The assembly's own shape holds the identity and one placement per link.
      "#32=SHAPE_REPRESENTATION('asm',(#18,#18,#46,#18),#14);",
      "#69=SHAPE_DEFINITION_REPRESENTATION(#31,#32);",
      "#7=APPLIED_ORGANIZATION_ASSIGNMENT(#5,#6,(#23,#33,#52));",
      "#70=PRODUCT_RELATED_PRODUCT_CATEGORY('part',$,(#23,#33,#52));",
      "#71=PRODUCT_RELATED_PRODUCT_CATEGORY('detail',$,(#23,#33,#52));",
      "#72=PRODUCT_RELATED_PRODUCT_CATEGORY('assembly',$,());",
      "#73=PRODUCT_CATEGORY_RELATIONSHIP('',$,#70,#71);",
      "#74=PRODUCT_CATEGORY_RELATIONSHIP('',$,#70,#72);",
  };
  expected.insert(expected.end(), tree.begin(), tree.end());
  EXPECT_EQ(instances(bytes), expected);
  // The two closing lines are 9 and 19 bytes long with CR LF, 28 together.
  EXPECT_EQ(bytes.substr(bytes.size() - 28), "ENDSEC;\r\nEND-ISO-10303-21;\r\n");
}

TEST(StepMeshDriverTest, ARootThatIsNoNodeGivesTheHeaderAndTheCategoriesOnly) {
  LogCapture log;
  std::string bytes;
  ASSERT_TRUE(save(qzPointer<qz::qzSpatial>(qztest::makeTriMesh({{0, 0, 0}}, {}).get()), bytes));
  std::vector<std::string> expected = kHeaderBlock;
  // A mesh carries no world units here, so the length unit falls back to plain metres. The rest of
  // the block is unchanged, and with no tree to number the categories start right at #23.
  expected[9] = "#11=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT($,.METRE.));";
  expected.insert(expected.end(), {"#7=APPLIED_ORGANIZATION_ASSIGNMENT(#5,#6,());",
                                   "#23=PRODUCT_RELATED_PRODUCT_CATEGORY('part',$,());",
                                   "#24=PRODUCT_RELATED_PRODUCT_CATEGORY('detail',$,());",
                                   "#25=PRODUCT_RELATED_PRODUCT_CATEGORY('assembly',$,());",
                                   "#26=PRODUCT_CATEGORY_RELATIONSHIP('',$,#23,#24);",
                                   "#27=PRODUCT_CATEGORY_RELATIONSHIP('',$,#23,#25);"});
  EXPECT_EQ(instances(bytes), expected);
  EXPECT_TRUE(log.has(qz::WARNING, "", "Step driver : Unsupported spatial qzCore.qzTriMesh"));
}

TEST(StepMeshDriverTest, OpenCascadeReadsWhatItWrites) {
  qztest::ScopedTempDir dir;
  const std::string path = dir.file("assembly.step");
  // The temporary assembly lives until the end of this statement, and the object list holds its
  // own reference during the save.
  ASSERT_TRUE(driver().saveMeshes(Objects{qzPointer<qz::qzObject>(makeAssembly().get())}, path, nullptr, {}, false));
  const std::string bytes = qztest::readFile(path);
  EXPECT_NE(bytes.find("FILE_NAME('assembly','"), std::string::npos);
  // The file as written: Open CASCADE 7.6 crashes on an empty organisation
  // assignment, so this also shows that none is written.
  STEPControl_Reader reader;
  ASSERT_EQ(reader.ReadFile(path.c_str()), IFSelect_RetDone);
  // Every instance line became one entity of the reader's model.
  EXPECT_EQ(reader.StepModel()->NbEntities(), static_cast<int>(instances(bytes).size()));
}

TEST(StepMeshDriverTest, TheSceneUnitGivesTheLengthUnitsPrefix) {
  // A unit of 0 stands for a scene without the metadata and gives metres without a warning. 1.0005
  // is still taken for a metre, so the match has a tolerance. An inch fits none of the prefixes
  // and falls back to metres, this time with a warning.
  const struct Case {
    const char* what;
    double unit;
    std::string line;
    bool warns;
  } cases[] = {
      {"no world units", 0, "#11=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT($,.METRE.));", false},
      {"metre", 1.0005, "#11=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT($,.METRE.));", false},
      {"decimetre", 0.1, "#11=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.DECI.,.METRE.));", false},
      {"centimetre", 0.01, "#11=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.CENTI.,.METRE.));", false},
      {"millimetre", 0.001, "#11=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));", false},
      {"inch", 0.0254, "#11=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT($,.METRE.));", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qzPointer<qzNode> root = makeNode("root");
    if (c.unit != 0) root->setMetadata(new qz::qzWorldUnitsMetaData(c.unit));
    LogCapture log;
    std::string bytes;
    ASSERT_TRUE(save(root, bytes));
    const std::vector<std::string> lines = instances(bytes);
    // Stops the test here if the save wrote too little, since lines[9] below is read without a
    // check.
    ASSERT_GT(lines.size(), 10u);
    EXPECT_EQ(lines[9], c.line);
    EXPECT_EQ(log.count("Fail to deduce scene unit, file will be exported in meter"), c.warns ? 1 : 0);
  }
}

TEST(StepMeshDriverTest, PropertiesBecomeRepresentationItems) {
  const std::int64_t march5 = 1709634030; // 2024-03-05 10:20:30 UTC
  qzVariant::qzVariantListImpl mixed;
  mixed.push_back(qzVariant(std::int64_t(1)));
  mixed.push_back(qzVariant("x"));
  // A root with one property numbers as in the assembly test: #25 is its definition, #27 the
  // representation and #28 the first item. A list of two takes #28 and #29, which moves the
  // property definition to #30. For the date, #28 is reserved before its parts #29 to #31 are
  // written. The extra 999 milliseconds are dropped, and CALENDAR_DATE takes the day before the
  // month, so 5 March 2024 is (2024,5,3).
  const struct Case {
    const char* what;
    qzVariant value;
    std::vector<std::string> lines;
  } cases[] = {
      {"nothing", qzVariant(), {"#28=NULL_REPRESENTATION_ITEM('k');", "#27=REPRESENTATION('value',(#28),#26);"}},
      {"a real", qzVariant(0.5), {"#28=REAL_REPRESENTATION_ITEM('k',0.5);"}},
      {"a boolean", qzVariant(true), {"#28=BOOLEAN_REPRESENTATION_ITEM('k',1);"}},
      {"a text", qzVariant("it's"), {"#28=DESCRIPTIVE_REPRESENTATION_ITEM('k','it''s');"}},
      {"a list: one item per element",
       qzVariant(mixed),
       {"#28=INTEGER_REPRESENTATION_ITEM('k',1);", "#29=DESCRIPTIVE_REPRESENTATION_ITEM('k','x');",
        "#27=REPRESENTATION('value',(#28,#29),#26);", "#30=PROPERTY_DEFINITION('k',$,#25);",
        "#31=PROPERTY_DEFINITION_REPRESENTATION(#30,#27);"}},
      {"a date in UTC",
       qzVariant(qzVariant::DateTime(march5 * 1000 + 999)),
       {"#29=CALENDAR_DATE(2024,5,3);", "#30=COORDINATED_UNIVERSAL_TIME_OFFSET(0,$,.EXACT.);",
        "#31=LOCAL_TIME(10,20,30,#30);", "#28=DATE_TIME_REPRESENTATION_ITEM('k',#29,#31);"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qzPointer<qzNode> root = makeNode("r");
    auto* semantic = new qz::qzSemanticMetaData();
    semantic->edit()["k"] = c.value;
    root->setMetadata(semantic);
    std::string bytes;
    ASSERT_TRUE(save(root, bytes));
    const std::vector<std::string> lines = instances(bytes);
    // Each expected line has to occur somewhere in the file as a whole line; the order among them
    // is not checked here.
    for (const std::string& line : c.lines)
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << " in\n" << bytes;
  }
}

TEST(StepMeshDriverTest, FailuresAnswerFalse) {
  LogCapture log;
  std::string bytes;
  qz::qzIoDeviceByteContainer<std::string> device(bytes);
  const qzPointer<qz::qzObject> root(makeNode("r").get());
  // Not exactly one spatial: nothing is written.
  EXPECT_FALSE(driver().saveMeshes(Objects{}, device, nullptr, {}, false));
  // Two roots, a null pointer and an object that is no spatial are refused like the empty list,
  // before even the header is written.
  EXPECT_FALSE(driver().saveMeshes(Objects{root, root}, device, nullptr, {}, false));
  EXPECT_FALSE(driver().saveMeshes(Objects{qzPointer<qz::qzObject>()}, device, nullptr, {}, false));
  EXPECT_FALSE(driver().saveMeshes(Objects{qzPointer<qz::qzObject>(new qz::qzInstanceDefId())}, device, nullptr, {},
                                   false));
  EXPECT_TRUE(bytes.empty());

  // A cancelled save fails at the first node, after the header block.
  qz::qzProgressNotifier cancelled;
  // The flag is set before the save starts, so the first check for it already ends the walk. The
  // fixed block has been written by then, and its lines are what the count below finds.
  cancelled.setInternalCancelFlag(true);
  EXPECT_FALSE(save(makeAssembly(), bytes, &cancelled));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to save spatial tree in step qzCore.qzNode"));
  EXPECT_EQ(instances(bytes).size(), kHeaderBlock.size());

  // A property key that is not UTF-8 fails the item, the node and the save.
  qzPointer<qzNode> broken = makeNode("r");
  auto* semantic = new qz::qzSemanticMetaData();
  // The byte FF occurs in no UTF-8 text, so the writer refuses to encode this key.
  semantic->edit()["bad\xFF"] = qzVariant(std::int64_t(1));
  broken->setMetadata(semantic);
  // The cancelled save logged the same message about the spatial tree, so the log has to be
  // emptied for the checks below to tell the two apart.
  log.clear();
  EXPECT_FALSE(save(broken, bytes));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Utf8ToPart21Encoding, exception"));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to save spatial tree in step qzCore.qzNode"));

  // The path form: a folder that does not exist, a disk that is full.
  qztest::ScopedTempDir dir;
  EXPECT_FALSE(driver().saveMeshes(Objects{root}, dir.file("none/x.stp"), nullptr, {}, false));
  qztest::FullDevice full;
  ASSERT_FALSE(full.path().empty());
  EXPECT_FALSE(driver().saveMeshes(Objects{root}, full.path(), nullptr, {}, false));
  EXPECT_TRUE(full.isIntact());

  // Without a schema nothing is saved.
  const StepMeshDriver schemaless(dir.file("missing.exp"));
  EXPECT_FALSE(schemaless.isSchemaValid());
  // The string may still hold what the broken save wrote before it failed, and the check at the
  // end expects it to be empty.
  bytes.clear();
  EXPECT_FALSE(schemaless.saveMeshes(Objects{root}, device, nullptr, {}, false));
  EXPECT_FALSE(schemaless.saveMeshes(Objects{root}, dir.file("x.stp"), nullptr, {}, false));
  EXPECT_TRUE(bytes.empty());
}

TEST(StepMeshDriverTest, SavesStepAndStpOnlyAndLoadsNothing) {
  qzVariant::qzVariantMapImpl refuse;
  // The value is false on purpose: the presence of this option makes the driver refuse, whatever
  // value it holds.
  refuse[StepMeshDriver::sOptionNoStepDriver] = qzVariant(false);
  // What the mesh manager adds for objects that hold geometry: this driver
  // leaves it out, so it only can, and a driver that writes it is chosen.
  qzVariant::qzVariantMapImpl geometry;
  geometry[qz::qzMeshManager::sOptionSaveHoldsGeometry] = qzVariant(true);
  qzVariant::qzVariantMapImpl noGeometry;
  noGeometry[qz::qzMeshManager::sOptionSaveHoldsGeometry] = qzVariant(false);
  qzVariant::qzVariantMapImpl refuseGeometry = geometry;
  refuseGeometry[StepMeshDriver::sOptionNoStepDriver] = qzVariant(true);
  const qzVariant::qzVariantMapImpl none;
  // The answers rise from 0 for a refusal over 1 to 2 for the driver's own formats. Extensions are
  // compared with regard to case, so STEP gives 0. Unlike the refusal, the geometry option counts
  // by value: true lowers 2 to 1, false leaves 2. The refusal wins when both are set, and geometry
  // does not help a foreign extension such as stl.
  const struct Case {
    std::string extension;
    const qzVariant::qzVariantMapImpl& options;
    int answer;
  } cases[] = {{"stp", none, 2},          {"step", none, 2},     {"STEP", none, 0},
               {"stl", none, 0},          {"step", refuse, 0},   {"stp", refuse, 0},
               {"stp", geometry, 1},      {"step", geometry, 1}, {"stp", noGeometry, 2},
               {"stl", geometry, 0},      {"stp", refuseGeometry, 0}};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    EXPECT_EQ(int(driver().canSave(cases[i].extension, cases[i].options)), cases[i].answer);
  }
  EXPECT_TRUE(driver().getLoadExtensions().empty());
  qztest::ScopedTempDir dir;
  // The file exists and starts like a STEP file, so the load fails because the driver does not
  // read, not because the path is wrong.
  qztest::writeFile(dir.file("a.step"), "ISO-10303-21;");
  Objects out;
  qz::qzCatalog<qz::qzImage> images("images");
  EXPECT_FALSE(driver().loadMeshes(out, dir.file("a.step"), nullptr, {}, images));
  EXPECT_TRUE(out.empty());
}

TEST(StepMeshDriverTest, DeepWideAndSharedTreesAreWrittenOnce) {
  // A chain of 100,000 assemblies, each one node deep, built from the
  // bottom (attaching below a deep node walks up to the root).
  const int depth = 100000;
  qzPointer<qzNode> chain = makeNode("n" + std::to_string(depth - 1));
  for (int i = depth - 2; i >= 0; --i) {
    qzPointer<qzNode> parent = makeNode("n" + std::to_string(i));
    parent->attachChild(chain.get());
    // The parent already holds a reference to the old chain as its child, so moving the pointer up
    // does not free it.
    chain = parent;
  }
  std::string bytes;
  // At this depth a walk that used one call frame per level could exhaust the stack, so the save
  // must not depend on the depth of the tree for stack space. The deepest node, n99999, is
  // searched for next to show that the walk reached the bottom.
  ASSERT_TRUE(save(chain, bytes));
  EXPECT_NE(bytes.find("=NEXT_ASSEMBLY_USAGE_OCCURRENCE('n99999','n99999',$,"), std::string::npos);

  // 20,000 instances of one part under one assembly: one product, 20,000
  // occurrences of its one definition.
  qzPointer<qzNode> wide = makeNode("wide");
  qzPointer<qz::qzInstanceDefId> definition(new qz::qzInstanceDefId());
  const int width = 20000;
  for (int i = 0; i < width; ++i) {
    qzPointer<qzNode> part = makeNode("");
    part->setMetadata(new qz::qzInstanceMetaData(definition.get()));
    wide->attachChild(part.get());
  }
  ASSERT_TRUE(save(wide, bytes));
  const std::vector<std::string> lines = instances(bytes);
  int products = 0;
  std::set<std::string> related;
  int occurrences = 0;
  // Matches only names generated from the child index, such as NAUO_3, and captures the two
  // definitions that the occurrence links: the assembly and the part.
  const std::regex occurrence("#\\d+=NEXT_ASSEMBLY_USAGE_OCCURRENCE\\('NAUO_\\d+','NAUO_\\d+',\\$,(#\\d+,#\\d+),\\$\\);");
  for (const std::string& line : lines) {
    // The quote right after the bracket keeps PRODUCT_DEFINITION, PRODUCT_CONTEXT and similar
    // entities out of the count.
    if (line.find("=PRODUCT('") != std::string::npos) ++products;
    std::smatch match;
    if (std::regex_match(line, match, occurrence)) {
      ++occurrences;
      related.insert(match[1]);
    }
  }
  EXPECT_EQ(products, 2);
  EXPECT_EQ(occurrences, width);
  // A set with one element means that all occurrences link the same pair. The root takes #23 to
  // #25 for its product and definition and #26 and #27 for its shape, so the part's product is #28
  // and its definition #30.
  EXPECT_EQ(related, std::set<std::string>{"#25,#30"});
}

} // namespace
