// The walk of the kit's tree over the scripted kit: what is built once and
// what is instanced, transformations, names, visibility, external
// references, unexpected trees (unknown types, cycles, deep chains).

#include "CaoDriverFixture.h"

#include <qzSceneGraph/qzInstanceMetaData.h>
#include <qzSceneGraph/qzMeshManager.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzSemanticMetaData.h>
#include <qzSceneGraph/qzXRefNode.h>

namespace qzcttest {
namespace {

using qz::qzNode;
using qz::qzSpatial;

qzNode* childNode(const qzNode* node, int i) {
  qzSpatial* child = node ? node->getChild(i) : nullptr;
  return child && child->IsDerived(qzNode::TYPE) ? static_cast<qzNode*>(child) : nullptr;
}

class CaoWalkTest : public CaoDriverTest {};

TEST_F(CaoWalkTest, PartWithOneBody) {
  kit->mainObject = kit->component(kPart, "Part", {kit->body({kit->fan(3)}, "Solid")});
  ASSERT_TRUE(load());
  ASSERT_EQ(out.size(), 1u);
  qzNode* part = topNode();
  ASSERT_TRUE(part && part->IsExactly(qz::qzScene::TYPE));
  EXPECT_EQ(part->GetName(), "Part");
  ASSERT_EQ(part->getNbChildren(), 1);
  qzNode* body = childNode(part, 0);
  ASSERT_TRUE(body && body->IsExactly(qzNode::TYPE));
  EXPECT_EQ(body->GetName(), "Part");
  ASSERT_EQ(body->getNbChildren(), 1);
  EXPECT_EQ(body->getChild(0)->GetName(), "Solid");
  EXPECT_EQ(kit->tessellationsCleaned, kit->tessellationsAsked);
}

TEST_F(CaoWalkTest, ComponentPlacedThreeTimesIsBuiltOnce) {
  const u64 part = kit->component(kPart, "Bolt", {kit->body({kit->fan(4)})});
  std::vector<u64> places;
  for (int i = 0; i < 3; ++i) {
    places.push_back(kit->instance(part, "Bolt:" + std::to_string(i + 1)));
    kit->at(places.back()).translation[0] = 10.0 * i;
  }
  kit->at(places[1]).shown = false;
  kit->at(places[2]).hasOriginalName = true;
  kit->at(places[2]).originalName = "Original bolt";
  kit->mainObject = kit->component(kAssembly, "Rack", places);
  ASSERT_TRUE(load());
  EXPECT_EQ(driver.components, 2) << "the assembly and the part";
  EXPECT_EQ(driver.instances, 2);
  qzNode* rack = topNode();
  ASSERT_NE(rack, nullptr);
  ASSERT_EQ(rack->getNbChildren(), 3);
  const char* names[] = {"Bolt:1", "Bolt:2", "Original bolt"};
  const qzSpatial::CullingMode culling[] = {qzSpatial::CULL_DYNAMIC, qzSpatial::CULL_ALWAYS,
                                            qzSpatial::CULL_DYNAMIC};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    qzNode* bolt = childNode(rack, i);
    ASSERT_NE(bolt, nullptr);
    EXPECT_EQ(bolt->GetName(), names[i]);
    EXPECT_EQ(bolt->getLocalTransform().GetTranslate(), Wm4::Vector3<float>(10.0f * i, 0, 0));
    EXPECT_EQ(bolt->getCullingMode(), culling[i]);
    auto* geometry = static_cast<qz::qzGeometry*>(childNode(bolt, 0)->getChild(0));
    auto* first = static_cast<qz::qzGeometry*>(childNode(childNode(rack, 0), 0)->getChild(0));
    EXPECT_EQ(geometry->getVertexBuffer().get(), first->getVertexBuffer().get());
    EXPECT_EQ(geometry->getIndexBuffer().get(), first->getIndexBuffer().get());
  }
  EXPECT_EQ(kit->tessellationsAsked, 1);
  EXPECT_EQ(driver.hookedComponents.size(), 4u);
}

TEST_F(CaoWalkTest, InstanceScales) {
  struct Case {
    double scale[3];
    bool uniform;
  };
  const Case cases[] = {{{2, 2, 2}, true}, {{1, 2, 1}, false}, {{1, 1, 1}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale[1]);
    kit->objects.clear();
    const u64 part = kit->component(kPart, "P", {kit->body({kit->fan(3)})});
    const u64 place = kit->instance(part);
    std::copy(c.scale, c.scale + 3, kit->at(place).scale);
    kit->mainObject = kit->component(kAssembly, "A", {place});
    ASSERT_TRUE(load());
    const auto& transform = childNode(topNode(), 0)->getLocalTransform();
    EXPECT_EQ(transform.IsUniformScale(), c.uniform);
    EXPECT_EQ(transform.GetScale(), Wm4::Vector3<float>(float(c.scale[0]), float(c.scale[1]), float(c.scale[2])));
  }
}

TEST_F(CaoWalkTest, InstanceRotationIsTheTransposedMatrix) {
  const u64 part = kit->component(kPart, "P", {kit->body({kit->fan(3)})});
  const u64 place = kit->instance(part);
  // A quarter turn about z, rows as the kit gives them.
  double* m = kit->at(place).matrix;
  m[0] = 0, m[1] = 1, m[4] = -1, m[5] = 0;
  kit->mainObject = kit->component(kAssembly, "A", {place});
  ASSERT_TRUE(load());
  const auto& transform = childNode(topNode(), 0)->getLocalTransform();
  const Wm4::Vector3<float> x = transform.ApplyForward(Wm4::Vector3<float>(1, 0, 0), true);
  EXPECT_EQ(x, Wm4::Vector3<float>(0, 1, 0));
}

TEST_F(CaoWalkTest, UnexpectedChildren) {
  struct Case {
    const char* name;
    u64 (*script)(ScriptedKit&);
    bool result;
    int children;
    const char* console;
  };
  const Case cases[] = {
      {"instance of nothing",
       [](ScriptedKit& k) { return k.component(kAssembly, "A", {k.instance(0)}); }, true, 0, nullptr},
      {"instance of an unknown type",
       [](ScriptedKit& k) {
         KitObject odd;
         odd.type = 999;
         return k.component(kAssembly, "A", {k.instance(k.add(odd))});
       },
       false, 0, "qzCaoMeshDriver::parseInstance : Unknown component type"},
      {"child of an unknown type is skipped",
       [](ScriptedKit& k) {
         KitObject odd;
         odd.type = 999;
         return k.component(kAssembly, "A", {k.add(odd), k.instance(k.component(kPart, "P", {}))});
       },
       true, 1, nullptr},
      {"empty body",
       [](ScriptedKit& k) { return k.component(kPart, "P", {k.body({})}); }, true, 0,
       "qzCaoMeshDriver::parseBody A body was empty"},
      {"instance matrix fails",
       [](ScriptedKit& k) {
         const u64 place = k.instance(k.component(kPart, "P", {}));
         k.at(place).matrixFails = true;
         return k.component(kAssembly, "A", {place});
       },
       false, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit->objects.clear();
    kit->mainObject = c.script(*kit);
    ConsoleCapture lines;
    EXPECT_EQ(load(), c.result);
    if (c.console) {
      EXPECT_TRUE(lines.has(c.console)) << lines.text();
    }
    if (c.result) {
      ASSERT_NE(topNode(), nullptr);
      EXPECT_EQ(topNode()->getNbChildren(), c.children);
    } else {
      EXPECT_EQ(errors(), (std::vector<qz::qzErrorMessage>{{5, -1, "Fail to parse main object"}}));
    }
  }
}

TEST_F(CaoWalkTest, ExternalReferences) {
  struct Case {
    const char* name;
    bool known;
    const char* file;
    bool xrefNode;
  };
  const Case cases[] = {
      {"file cannot be named", false, "", false},
      {"points back into the loaded file", true, "/elsewhere/model.stp", false},
      {"another file", true, "/elsewhere/sub.stp", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit->objects.clear();
    const u64 referenced = kit->component(kUnloadedPart, "Sub", {kit->body({kit->fan(3)})});
    kit->at(referenced).external = true;
    kit->at(referenced).externalKnown = c.known;
    kit->at(referenced).externalFile = c.file;
    kit->mainObject = kit->component(kAssembly, "A", {kit->instance(referenced, "Sub:1")});
    log.clear();
    ASSERT_TRUE(load());
    qzNode* root = topNode();
    ASSERT_NE(root, nullptr);
    if (!c.known) {
      EXPECT_EQ(root->getNbChildren(), 0);
      EXPECT_TRUE(log.has(qz::DEBUG, "ct", "has XRef errors"));
      continue;
    }
    ASSERT_EQ(root->getNbChildren(), 1);
    qzNode* node = childNode(root, 0);
    EXPECT_EQ(node->GetName(), "Sub:1");
    EXPECT_EQ(node->IsExactly(qz::qzXRefNode::TYPE), c.xrefNode);
    if (c.xrefNode) {
      auto* xref = static_cast<qz::qzXRefNode*>(node);
      EXPECT_EQ(xref->getUtf8FilePath(), c.file);
      EXPECT_FALSE(xref->isLoaded());
      EXPECT_EQ(xref->getNbChildren(), 0) << "the referenced content is not walked";
    } else {
      EXPECT_EQ(node->getNbChildren(), 1);
    }
  }
}

TEST_F(CaoWalkTest, BodiesNoteWhetherTheyHaveSiblings) {
  struct Case {
    const char* name;
    bool withInstance;
    bool withUnloaded;
    bool weird;
  };
  const Case cases[] = {
      {"body and instance", true, false, false},
      {"one body", false, false, true},
      {"body and unloaded component", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit->objects.clear();
    std::vector<u64> children{kit->body({kit->fan(3)})};
    if (c.withInstance) children.push_back(kit->instance(kit->component(kPart, "P", {})));
    if (c.withUnloaded) children.push_back(kit->component(kUnloadedComponent, "U", {}));
    kit->mainObject = kit->component(kComponent, "C", children);
    ConsoleCapture lines;
    ASSERT_TRUE(load());
    EXPECT_EQ(lines.has("Weird case, never encountered"), c.weird) << lines.text();
  }
}

TEST_F(CaoWalkTest, ComponentInsideItselfAttachesNothing) {
  const u64 loop = kit->component(kComponent, "Loop", {});
  kit->at(loop).children = {kit->body({kit->fan(3)}), kit->instance(loop, "inner")};
  kit->mainObject = loop;
  ASSERT_TRUE(load());
  qzNode* root = topNode();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->getNbChildren(), 1) << "the body only";
  EXPECT_TRUE(log.has(qz::DEBUG, "ct", "contains itself"));
}

TEST_F(CaoWalkTest, DeepChainIsCutWithoutRunningTheStackOut) {
  // 100,000 nested components, each placed in the previous by an instance.
  u64 inner = kit->component(kPart, "Leaf", {kit->body({kit->fan(3)})});
  for (int i = 0; i < 100000; ++i) inner = kit->component(kComponent, "C", {kit->instance(inner)});
  kit->mainObject = inner;
  ASSERT_TRUE(load());
  EXPECT_TRUE(log.has(qz::DEBUG, "ct", "nested deeper than"));
  int depth = 0;
  for (qzNode* node = topNode(); node && node->getNbChildren(); node = childNode(node, 0)) ++depth;
  EXPECT_GT(depth, 100);
  EXPECT_LT(depth, 1000);
}

TEST_F(CaoWalkTest, InstanceAttributesLeaveOutWhatTheObjectSays) {
  kit->attributeTypes[7] = {"Named", {{"key", 2}, {"value", 2}}};
  const u64 part = kit->component(kPart, "P", {kit->body({kit->fan(3)})});
  kit->at(part).attributes[7] = {{{2, 0, 0, "Mass"}, {2, 0, 0, "1 kg"}}};
  std::vector<u64> places;
  for (const char* ref : {"R1", "R2"}) {
    places.push_back(kit->instance(part));
    kit->at(places.back()).attributes[7] = {{{2, 0, 0, "Mass"}, {2, 0, 0, "1 kg"}}, {{2, 0, 0, "Ref"}, {2, 0, 0, ref}}};
  }
  kit->mainObject = kit->component(kAssembly, "A", places);
  qz::qzVariant::qzVariantMapImpl options;
  options[qz::qzMeshManager::sOptionLoadMetadata] = true;
  ASSERT_TRUE(load(options));
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    qzNode* node = childNode(topNode(), i);
    ASSERT_NE(node, nullptr);
    const auto* semantic = static_cast<const qz::qzSemanticMetaData*>(node->getMetadata(3).get());
    const auto* instance = static_cast<const qz::qzInstanceMetaData*>(node->getMetadata(4).get());
    ASSERT_TRUE(semantic && instance);
    EXPECT_EQ(semantic->get().find("Mass")->second.toString(), "1 kg");
    EXPECT_FALSE(instance->getInstanceMd().contains("Mass"));
    ASSERT_TRUE(instance->getInstanceMd().contains("Ref"));
    EXPECT_EQ(instance->getInstanceMd().find("Ref")->second.toString(), i == 0 ? "R1" : "R2");
  }
}

} // namespace
} // namespace qzcttest
