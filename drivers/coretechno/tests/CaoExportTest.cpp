// Scenes written through the kit: the model the driver builds in the
// scripted kit (components, instances, bodies, materials, attributes) and
// the refusals of a save.

#include "CaoDriverFixture.h"
#include "QzTestMeshes.h"

#include <qzSceneGraph/qzAnnotationView.h>
#include <qzSceneGraph/qzInstanceMetaData.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzSemanticMetaData.h>
#include <qzSceneGraph/qzXRefNode.h>
#include <qzSystem/qzProgressNotifier.h>

namespace qzcttest {
namespace {

using qz::qzVariant;
using V = Wm4::Vector3<float>;

// The x argument shifts the whole triangle along X: triangle("m", 3) has the corners (3, 0, 0),
// (4, 0, 0) and (3, 1, 0). Meshes made with different x therefore differ in their positions but
// not in their indices.
qz::qzPointer<qz::qzTriMesh> triangle(const std::string& name, float x = 0) {
  auto mesh = qztest::makeTriMesh({V(x, 0, 0), V(x + 1, 0, 0), V(x, 1, 0)}, {0, 1, 2});
  mesh->SetName(name);
  return mesh;
}

// Children come in as qzSpatial pointers, so meshes and nodes can stand in one braced list. They
// are attached in list order, which the expected component order of the tests relies on.
qz::qzPointer<qz::qzNode> node(const std::string& name, std::vector<qz::qzPointer<qz::qzSpatial>> children) {
  qz::qzPointer<qz::qzNode> made = new qz::qzNode();
  made->SetName(name);
  for (auto& child : children) made->attachChild(child.get());
  return made;
}

class CaoExportTest : public CaoDriverTest {
protected:
  // Saves one root to a fixed path with no options. The last argument stays false because a save
  // with true is refused, as the first test shows. The callers hold root in a pointer of their
  // own, so the temporary one made here is not the last reference to it.
  bool save(qz::qzSpatial* root, qz::qzProgressNotifierInterface* progress = nullptr) {
    return driver.saveMeshes({qz::qzPointer<qz::qzObject>(root)}, "/out/model.jt", progress, {}, false);
  }
  // An entry with prototype 0 is a component of its own; any other value is the id of the
  // component it is an instance of. The names keep the order in which the kit received the
  // components.
  std::vector<std::string> componentNames() const {
    std::vector<std::string> names;
    for (const auto& placed : kit->placed)
      if (placed.prototype == 0) names.push_back(placed.name);
    return names;
  }
  // An unknown id gives a static blank entry, so a failed lookup shows up as a wrong name in the
  // test and not as a dangling reference. A found entry lives in kit->placed: use it before
  // another save changes that list.
  const ScriptedKit::Placed& placedAs(std::uint64_t id) const {
    for (const auto& placed : kit->placed)
      if (placed.id == id) return placed;
    static const ScriptedKit::Placed none;
    return none;
  }
};

TEST_F(CaoExportTest, RefusedSavesWriteNothing) {
  auto root = node("R", {triangle("t")});
  qz::qzPointer<qz::qzObject> view = new qz::qzAnnotationView();
  // Two objects, an annotation view and a true last flag are each refused before the kit is given
  // anything, so no component is placed and no path is recorded.
  EXPECT_FALSE(driver.saveMeshes({root.get(), root.get()}, "/out/a.jt", nullptr, {}, false));
  EXPECT_FALSE(driver.saveMeshes({view}, "/out/a.jt", nullptr, {}, false));
  EXPECT_FALSE(driver.saveMeshes({root.get()}, "/out/a.jt", nullptr, {}, true));
  EXPECT_TRUE(kit->placed.empty());
  EXPECT_EQ(kit->savedPath, "");
  // A cancel and a kit that fails to write answer false, and the model goes.
  bool cancel = true;
  // The notifier watches the flag through its address, and the flag is already true when the save
  // starts. The flag must outlive the notifier.
  qz::qzProgressNotifier notifier(&cancel);
  EXPECT_FALSE(save(root.get(), &notifier));
  EXPECT_EQ(kit->savedPath, "");
  kit->saveFails = true;
  EXPECT_FALSE(save(root.get()));
  // One unload for the cancelled save and one for the failed write. The three refusals above add
  // none, since they end before a model exists.
  EXPECT_EQ(kit->unloads, 2);
  kit->saveFails = false;
  // The same scene and driver save normally once the kit writes again, so the failures before have
  // left nothing behind that blocks a later save.
  EXPECT_TRUE(save(root.get()));
  EXPECT_EQ(kit->savedPath, "/out/model.jt");
  EXPECT_EQ(kit->unloads, 3);
}

TEST_F(CaoExportTest, AScenePastTheDepthLimitFailsWhole) {
  // 100,000 nested nodes would exhaust the stack of the recursive build;
  // the save fails, and the model goes. At the limit, the save goes through.
  for (const int levels : {100000, 512}) {
    SCOPED_TRACE(levels);
    // The leaf is level 1 and the loop adds levels - 1 parents, so 512 gives exactly 512 nested
    // nodes. The triangle below the leaf comes on top of that and still passes.
    auto top = node("leaf", {triangle("t")});
    for (int i = 1; i < levels; ++i) top = node("n", {top});
    const int unloads = kit->unloads;
    EXPECT_EQ(save(top.get()), levels == 512);
    // Exactly one unload per save, whether it fails at the limit or goes through.
    EXPECT_EQ(kit->unloads, unloads + 1);
  }
  // The build goes from the outermost node inwards, so the node that breaks the limit is one of
  // the wrappers named n and not the leaf.
  EXPECT_TRUE(log.has(qz::DEBUG, "ct", "Fail to create component: n is nested deeper than 512 levels"));
}

TEST_F(CaoExportTest, NodesMeshesAndInstances) {
  // Both Bolt nodes refer to this one definition. They are separate nodes with separate meshes, so
  // the shared definition is what lets the second be written as an instance.
  qz::qzPointer<qz::qzInstanceDefId> definition = new qz::qzInstanceDefId();
  auto placedPart = [&](float x) {
    auto part = node("Bolt", {triangle("shank")});
    part->setMetadata(new qz::qzInstanceMetaData(definition.get()));
    part->editLocalTransform(true).SetTranslate(V(x, 0, 0));
    return part;
  };
  qz::qzPointer<qz::qzXRefNode> xref = new qz::qzXRefNode();
  xref->SetName("Other");
  qz::qzPointer<qz::qzScene> scene = new qz::qzScene();
  scene->SetName("Root");
  // The order matters for the names expected below: a repeated x is numbered from 2, and P(2) gets
  // a further suffix although no other child has that name.
  for (auto child : std::vector<qz::qzPointer<qz::qzSpatial>>{triangle("x"), triangle("x"), triangle("x"),
                                                             triangle("P(2)"), placedPart(0), placedPart(10), xref})
    scene->attachChild(child.get());
  ASSERT_TRUE(save(scene.get()));
  EXPECT_EQ(kit->savedRoot, kit->placed.at(0).id);
  EXPECT_EQ(componentNames(),
            (std::vector<std::string>{"Root", "x", "x(2)", "x(3)", "P(2)(2)", "Bolt", "shank", "Other"}));
  // The second Bolt is an instance of the first one's component, moved.
  const ScriptedKit::Placed* instance = nullptr;
  // Keeps a pointer to the entry that has a prototype; the first Bolt is written as a component
  // and has none.
  for (const auto& placed : kit->placed)
    if (placed.prototype != 0) instance = &placed;
  ASSERT_TRUE(instance);
  EXPECT_EQ(placedAs(instance->prototype).name, "Bolt");
  EXPECT_EQ(instance->parent, kit->placed.at(0).id);
  // Element 12 of the matrix holds the X translation, here the 10 given to the second placedPart.
  EXPECT_EQ(instance->matrix[12], 10.0);
  // Three x, one P(2) and one shank. The second Bolt reuses the body of the first, and the
  // external reference brings none.
  ASSERT_EQ(kit->bodies.size(), 5u);
  EXPECT_EQ(placedAs(kit->bodies[0].component).name, "x");
  // This line goes to the debug log only: the save above has still answered true.
  EXPECT_TRUE(log.has(qz::DEBUG, "ct", "qzCaoSaveMeshDriver unhandled spatial type"));
  // Instances carry their node's name.
  bool named = false;
  for (const auto& attribute : kit->written)
    named = named || (attribute.index == 11 && attribute.value == qzVariant(std::string("Bolt")));
  EXPECT_TRUE(named);
}

TEST_F(CaoExportTest, UniqueComponentNames) {
  // The context remembers the names already given out and is shared by all rows, so the rows
  // depend on their order: the third x becomes x(3) only because two came before it.
  qz::qzCaoMeshDriver::CTSaveCtx context;
  // A name that already ends in parentheses holding digits or nothing is numbered at its first
  // use, so that it can't be mistaken for a generated one: P(2) gives P(2)(2), then P(2)(3).
  // Letters in the parentheses, as in a(b), don't count. An empty name is kept once and then
  // becomes (2).
  const std::pair<const char*, const char*> cases[] = {{"x", "x"},       {"x", "x(2)"},     {"x", "x(3)"},
                                                       {"P(2)", "P(2)(2)"}, {"P(2)", "P(2)(3)"}, {"a()", "a()(2)"},
                                                       {"a(b)", "a(b)"},  {"", ""},          {"", "(2)"}};
  for (const auto& [name, unique] : cases) EXPECT_EQ(TestDriver::makeUniqueComponentName(context, name), unique);
}

TEST_F(CaoExportTest, MetadataBecomesAttributes) {
  // One attribute type has a single field and the other has two. The value of Name goes straight
  // to type 4 with an empty key, while Revision is written under index -1 with its own key.
  kit->attributeTypes[4] = {"Name", {{"Name", 2}}};
  kit->attributeTypes[0] = {"Revision", {{"Revision", 2}, {"Date", 2}}};
  auto root = node("R", {});
  auto* semantic = new qz::qzSemanticMetaData();
  semantic->edit()["Name"] = qzVariant(std::string("Part 7"));
  semantic->edit()["Revision"] = qzVariant(std::string("B"));
  // A nested map is flattened into a path: key b inside a is written as a/b.
  qzVariant::qzVariantMapImpl nested;
  nested["b"] = qzVariant(3);
  semantic->edit()["a"] = qzVariant(nested);
  // A list becomes one attribute per element, all under the key l and in list order, with the type
  // of each value kept.
  qzVariant list(qzVariant::LIST);
  list.editList().push_back(qzVariant(1.5));
  list.editList().push_back(qzVariant(true));
  semantic->edit()["l"] = list;
  // The node now holds the metadata, so the raw pointer stays usable and the edit further down
  // changes what the second save sees.
  root->setMetadata(semantic);
  ASSERT_TRUE(save(root.get()));
  const std::uint64_t id = kit->placed.at(0).id;
  std::vector<std::tuple<int, std::string, qzVariant>> written;
  for (const auto& attribute : kit->written)
    if (attribute.id == id) written.emplace_back(attribute.index, attribute.key, attribute.value);
  EXPECT_EQ(written, (std::vector<std::tuple<int, std::string, qzVariant>>{
                         {4, "", qzVariant(std::string("Part 7"))},
                         {-1, "Revision", qzVariant(std::string("B"))},
                         {-1, "a/b", qzVariant(3)},
                         {-1, "l", qzVariant(1.5)},
                         {-1, "l", qzVariant(true)}}));

  // A list holding a map cannot be declared.
  qzVariant withMap(qzVariant::LIST);
  withMap.editList().push_back(qzVariant(nested));
  semantic->edit()["l"] = withMap;
  // The rest of the metadata is unchanged and could be written before, so the map inside the list
  // alone fails the whole save. Both the inner and the outer step log their failure.
  EXPECT_FALSE(save(root.get()));
  EXPECT_TRUE(log.has(qz::DEBUG, "ct", "Fail to declare variant metadata"));
  EXPECT_TRUE(log.has(qz::DEBUG, "ct", "Fail to declare metadata on component"));
}

TEST_F(CaoExportTest, MaterialsAndIndexWidths) {
  // One state set on ten meshes must reach the kit as one material, hence the single definition
  // expected below.
  qz::qzPointer<qz::qzMaterialState> shared = new qz::qzMaterialState();
  auto root = node("R", {});
  for (int i = 0; i < 10; ++i) {
    auto mesh = triangle("m", float(i));
    mesh->setMaterialState(shared.get(), false);
    root->attachChild(mesh.get());
  }
  // The same triangles with 16-bit indices, and normals in the layout.
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  attributes.SetNormalChannels(3);
  qz::qzPointer<qz::qzVertexBuffer> vertices = new qz::qzVertexBuffer(attributes, 4);
  qz::qzPointer<qz::qzIndexBuffer> wide = new qz::qzIndexBuffer(6, qz::qzIndexBuffer::IBT_32);
  qz::qzPointer<qz::qzIndexBuffer> narrow = new qz::qzIndexBuffer(6, qz::qzIndexBuffer::IBT_16);
  // Two triangles that share the edge between vertices 1 and 2.
  const int corners[6] = {0, 1, 2, 2, 1, 3};
  for (int i = 0; i < 4; ++i) {
    // The points (0, 0), (1, 1), (2, 4) and (3, 9) lie on a parabola, so no three are in line and
    // both triangles have an area.
    vertices->Position3(i) = V(float(i), float(i * i), 1);
    vertices->Normal3(i) = V(0, 0, 1);
  }
  for (int i = 0; i < 6; ++i) {
    (*wide)[i] = corners[i];
    narrow->GetShortData()[i] = std::uint16_t(corners[i]);
  }
  root->attachChild(new qz::qzGeometry(vertices.get(), wide.get()));
  root->attachChild(new qz::qzGeometry(vertices.get(), narrow.get()));
  ASSERT_TRUE(save(root.get()));
  // The two geometries without a material set here add no definition.
  EXPECT_EQ(kit->materialsDefined, 1);
  ASSERT_EQ(kit->bodies.size(), 12u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(kit->bodies[i].material, 1u);
    // No normals in the layout: zero normals.
    EXPECT_EQ(kit->bodies[i].normals, std::vector<float>(9, 0.0f));
  }
  EXPECT_EQ(kit->bodies[10].indices, (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 3}));
  // The 16-bit indices arrive widened to the same 32-bit values, so both bodies are equal.
  EXPECT_EQ(kit->bodies[11].indices, kit->bodies[10].indices);
  EXPECT_EQ(kit->bodies[11].positions, kit->bodies[10].positions);
  EXPECT_EQ(kit->bodies[10].normals[2], 1.0f);

  // An index beyond the vertices refuses the body and the save.
  narrow->GetShortData()[5] = 4;
  // With four vertices the highest valid index is 3, so the 4 is one too many.
  EXPECT_FALSE(save(root.get()));
  EXPECT_TRUE(log.has(qz::DEBUG, "ct", "Fail to create body"));
  const int unloads = kit->unloads;
  // Now the kit refuses the body, and the index goes back to 3, so the kit's refusal is the only
  // thing left that can fail this save. The model must be unloaded then too.
  kit->bodyFails = true;
  narrow->GetShortData()[5] = 3;
  EXPECT_FALSE(save(root.get()));
  EXPECT_EQ(kit->unloads, unloads + 1);
}

TEST_F(CaoExportTest, SaveExtensionsAreJtStepAndTheKitsOwn) {
  // The save set is compared whole, so a new save format has to be added here. The load set is
  // only asked for the two STEP spellings and may hold more.
  EXPECT_EQ(driver.getSaveExtensions(), (std::set<std::string>{"jt", "stp", "step", "ct"}));
  EXPECT_TRUE(driver.getLoadExtensions().count("stp"));
  EXPECT_TRUE(driver.getLoadExtensions().count("step"));
}

} // namespace
} // namespace qzcttest
