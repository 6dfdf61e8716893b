// Every walk of the scene graph over chains 10,000, 100,000 and 1,000,000
// levels deep (200,000 under the sanitizers). Each chain is built from the
// top with attachChild, which marks one level per attach.

#include "ControllerTestSupport.h"
#include "EngineTestSupport.h"
#include "GeometryTestSupport.h"
#include "IoTestSupport.h"
#include "QzTestScenes.h"
#include "StreamTestSupport.h"

#include <qzSceneGraph/qzAnimation.h>
#include <qzSceneGraph/qzAnimationManager.h>
#include <qzSceneGraph/qzAutoRotationSystem.h>
#include <qzSceneGraph/qzAutoRotationSystemMD.h>
#include <qzSceneGraph/qzBillBoardController.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzCollectObjectsOfType.h>
#include <qzSceneGraph/qzCuller.h>
#include <qzSceneGraph/qzCutPlane.h>
#include <qzSceneGraph/qzCutPlaneManager.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzLODBuilder.h>
#include <qzSceneGraph/qzLODNode.h>
#include <qzSceneGraph/qzLight.h>
#include <qzSceneGraph/qzLightNode.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzMaterialStateUtils.h>
#include <qzSceneGraph/qzMeshSimplifierBox.h>
#include <qzSceneGraph/qzMeshUtils.h>
#include <qzSceneGraph/qzMixTexture.h>
#include <qzSceneGraph/qzPCABuilder.h>
#include <qzSceneGraph/qzPicker.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzSceneMerger.h>
#include <qzSceneGraph/qzStatisticsCollector.h>
#include <qzSceneGraph/qzTriMesh.h>

#include <Wm4/Math.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace qztest;
using qz::qzNode;
using qz::qzPointer;
using qz::qzSpatial;

// The depths rise, so a walk that cannot cope fails at the smallest depth that shows it.
constexpr int kDepths[] = {10000, 100000, kDeepChainLevels};

/// A scene whose chain of `depth` nodes (all named "level") ends in a node
/// holding one triangle mesh with a material and a sliding key-frame
/// track, a camera node, a light node, a cut plane and a billboard.
struct DeepScene {
  explicit DeepScene(int depth) {
    // appendChain returns the last node of the chain, and everything else hangs from there. A walk
    // therefore has to pass through all the levels before it finds anything worth checking.
    bottom = appendChain(scene, depth);
    mesh = new qz::qzGeometry(vertexBuffer({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), indexBuffer({0, 1, 2}));
    mesh->SetName("mesh");
    mesh->setMaterialState(new qz::qzMaterialState(), false);
    mesh->AttachController(slide(2));
    bottom->attachChild(mesh);
    camera = new qz::qzCameraNode(new qz::qzCamera());
    camera->SetName("deep camera");
    bottom->attachChild(camera);
    bottom->attachChild(new qz::qzLightNode(new qz::qzLight(qz::qzLight::LT_POINT)));
    bottom->attachChild(planes.createCutplane());
    bottom->AttachController(new qz::qzBillBoardController());
    // Runs after everything is attached, so that the world transforms and bounds are ready for the
    // walks, such as the picker's, that read them.
    scene->UpdateGS(true);
  }
  // Declared before the scene so that it is destroyed after it: members go in reverse order, and
  // the scene holds a cut plane that this manager created.
  qz::qzCutPlaneManager planes;
  qzPointer<qz::qzScene> scene{new qz::qzScene()};
  // A plain pointer, because the chain below scene keeps the node alive. It is valid only as long
  // as the scene is.
  qzNode* bottom = nullptr;
  qzPointer<qz::qzGeometry> mesh;
  qzPointer<qz::qzCameraNode> camera;
};

// What the sweep runs, in this order on one scene of each depth (the last
// two change it); a walk that recursed once per level would take the test
// program down with it.
struct Walk {
  const char* name;
  // The depth is passed along for the checks that count nodes. A failed ASSERT leaves only the
  // walk it stands in, so the sweep goes on with the next one.
  std::function<void(DeepScene&, int depth)> run;
};

const Walk kWalks[] = {
    {"picker",
     [](DeepScene& s, int) {
       qz::qzPicker picker;
       // The ray comes down the Z axis and meets the triangle's plane at (0.25, 0.25, 0), which is
       // inside because 0.25 + 0.25 is less than 1. That gives one record.
       picker.Execute(s.scene, tVec(0.25f, 0.25f, 5), tVec(0, 0, -1), 0.0f, Wm4::Math<float>::MAX_REAL);
       ASSERT_EQ(picker.getRecords().size(), 1u);
       EXPECT_EQ(picker.getRecords()[0].mIntersected, s.mesh.get());
     }},
    {"statistics",
     [](DeepScene& s, int depth) {
       FakeEngine engine;
       engine.setScene(s.scene);
       qz::qzStatisticsCollector statistics;
       statistics.setInfoLevel(qz::qzStatisticsCollector::LEVEL_FRAME);
       statistics.endDrawFrame(&engine);
       const std::vector<std::string> lines = statistics.getStatsResult();
       ASSERT_GE(lines.size(), 3u);
       // The scene, the levels and the bottom's four children: the plane,
       // light and camera are nodes too.
       EXPECT_NE(lines[2].find(" in " + std::to_string(depth + 4) + " nodes (1 geode"), std::string::npos) << lines[2];
       // The engine is local to this walk but the scene is shared with the later ones, so the
       // engine lets go of it before it is destroyed.
       engine.setScene(nullptr);
     }},
    {"merger",
     [](DeepScene& s, int depth) {
       int vertices = 0, indices = 0, nodes = 0;
       qz::qzSceneMerger::GetNbVerticesAndIndices(s.scene, vertices, indices, nodes);
       // One more than the statistics count, because the mesh is included here: the scene, the
       // levels and all four children of the bottom node, 1 + depth + 4.
       EXPECT_EQ(nodes, depth + 5);
       EXPECT_EQ(vertices, 3);
       qz::qzGeometry* fused = nullptr;
       ASSERT_TRUE(qz::qzSceneMerger::CreateFusionNode(fused, s.scene, false));
       // CreateFusionNode hands out a new mesh through a raw pointer. Holding it here releases it
       // at the end of the walk.
       qzPointer<qz::qzGeometry> held = fused;
       bool found = false;
       qz::qzSceneMerger::GetFirstMaterial(s.scene, nullptr, found);
       EXPECT_TRUE(found);
     }},
    {"camera list",
     [](DeepScene& s, int) {
       EXPECT_EQ(s.scene->getCameraNodes(true), std::vector<qz::qzCameraNode*>{s.camera.get()});
       FakeEngine engine;
       engine.setScene(s.scene);
       // The engine starts from a camera that is not in the scene, so gotoCamera has to search the
       // whole chain for the name.
       engine.setCameraNode(new qz::qzCameraNode(new qz::qzCamera()));
       EXPECT_TRUE(engine.gotoCamera("deep camera", false));
       engine.setScene(nullptr);
     }},
    {"billboards",
     [](DeepScene& s, int) {
       FakeEngine engine;
       engine.setScene(s.scene);
       qz::qzBillBoardManager manager(&engine);
       // No result is compared in this walk. Coming back from both updates at full depth is what
       // it tests, first without the scene's camera and then with it.
       manager.updateBillBoardObjects();
       engine.setCameraNode(s.camera);
       manager.updateController(nullptr);
       engine.setScene(nullptr);
     }},
    {"cut planes",
     [](DeepScene& s, int) {
       FakeEngine engine;
       engine.setScene(s.scene);
       // Marks the mesh as excluded from the plane with id 1. Removing that plane has to reach the
       // mesh at the bottom of the chain and clear the flag again.
       s.mesh->setExcludedCutPlaneFlags(1);
       s.planes.removeCutPlane(1, s.scene);
       EXPECT_EQ(s.mesh->getExcludedCutPlaneFlags(), 0);
       EXPECT_TRUE(s.planes.canInstanciate(16));
       // The plane found again takes its id back.
       s.scene->setDirtyUp(qz::qzCutPlaneManager::kPlanesChangedFlag);
       s.planes.updateController(engine.editRenderingContext());
       EXPECT_FALSE(s.planes.canInstanciate(16));
       engine.setScene(nullptr);
     }},
    {"principal axes, boxes and rotation systems",
     [](DeepScene& s, int) {
       qz::qzPCABuilder pca;
       pca.addSpatial(s.scene, true, false);
       tVec center, a0, a1, a2, values;
       EXPECT_TRUE(pca.computePCA(center, a0, a1, a2, values));
       const Wm4::Box3<float> box = qz::qzMeshSimplifierBox::GetAABBFromSceneGraph(s.scene, true);
       // Extent is half the length of a side. The triangle runs from x = 0 to x = 1, which gives
       // 0.5.
       EXPECT_NEAR(box.Extent[0], 0.5f, 1e-6f);
       qz::qzAutoRotationSystem rotation;
       qz::qzAutoRotationSystem::AddAutoRotationSystem(s.scene, rotation);
       qz::qzAutoRotationSystemMD::CheckAndInitMetadata(s.scene);
       EXPECT_NE(qz::qzAutoRotationSystemMD::Find(s.scene), nullptr);
     }},
    {"lights",
     [](DeepScene& s, int) {
       std::vector<qz::qzLight*> lights;
       qz::qzMaterialStateUtils::GetAllLights(s.scene, lights, false);
       EXPECT_EQ(lights.size(), 1u);
     }},
    {"mesh walks and searches",
     [](DeepScene& s, int depth) {
       std::vector<qzSpatial*> meshes;
       qz::qzMeshUtils::GetMeshes(meshes, s.scene, false);
       // Every spatial is collected here, not just the mesh: the scene, the levels and the
       // bottom's four children.
       EXPECT_EQ(meshes.size(), std::size_t(depth + 5));
       EXPECT_EQ(s.scene->GetObjectByName("mesh"), s.mesh.get());
       std::vector<qz::qzObject*> levels;
       s.scene->GetAllObjectsByName("level", levels);
       // Only the chain's nodes bear this name, so the count is the depth itself, without the
       // scene or the bottom's children.
       EXPECT_EQ(levels.size(), std::size_t(depth));
     }},
    {"updates, culling and cleaning",
     [](DeepScene& s, int) {
       // Moving the top of the chain must carry down to the mesh. It also brings the triangle into
       // view for the culler below, whose near plane is at distance 1 and would cut off a mesh
       // left at z = 0.
       s.scene->editLocalTransform(true).SetTranslate(tVec(0, 0, -10));
       s.scene->UpdateGS_Flags();
       EXPECT_EQ(s.mesh->getWorldTransform().GetTranslate()[2], -10.0f);
       qz::qzCamera camera;
       camera.SetFrame(tVec(0, 0, 0), tVec(0, 0, -1), tVec(0, 1, 0), tVec(1, 0, 0));
       camera.SetFrustum(-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 100.0f);
       qz::qzCuller culler;
       culler.SetCamera(&camera);
       culler.ComputeVisibleSet(s.scene, nullptr, false);
       std::vector<qz::qzRenderableSpatial*> visible;
       culler.GetVisibleSet(visible);
       EXPECT_FALSE(visible.empty());
       // Cleaning comes after the update and the culling, and the mesh shows that the flags are
       // cleared down to the last level.
       s.scene->Clean_Flags();
       EXPECT_EQ(s.mesh->getDirtinessFlags(), 0u);
     }},
    {"animations",
     [](DeepScene& s, int) {
       FakeEngine engine;
       engine.setScene(s.scene);
       qz::qzAnimationManager manager(&engine);
       std::vector<qz::qzAnimationInterface*> animations;
       engine.buildDefaultAnimations(animations, &manager);
       // The bottom's billboard is a controller too: its node is the
       // highest controlled spatial.
       ASSERT_EQ(animations.size(), 1u);
       auto* whole = static_cast<qz::qzAnimation*>(manager.getOrCreateAnimation(s.scene));
       // The track made by slide(2) gives 50 frames, so a unit is 25 frames. The file test below
       // uses slide(3) and expects 75.
       EXPECT_EQ(whole->frameCount(), 50u);
       engine.optimizeControllers();
       // What goes is the scene maintenance tests' (buffers read from a
       // file); here the walk under an ignored level.
       s.bottom->forceIgnore(true, false, false);
       engine.releaseUselessResources(s.scene);
       // The next walk runs on the same scene, so the level is made visible to walks again.
       s.bottom->forceIgnore(false, false, false);
       engine.setScene(nullptr);
     }},
    {"level-of-detail builder",
     [](DeepScene& s, int) {
       struct Keep : qz::qzLODBuilder::SimplifyFunctor {
         // Keeps the mesh as it is and makes it level 0 of the new node, so no simplification
         // takes part in the test.
         void operator()(qz::qzLODNode& node, qz::qzTriMesh& mesh) const override { node.attachLODChild(0, &mesh); }
       };
       qz::qzLODBuilder::BuildLOD(s.scene, Keep());
       // The mesh used to hang directly from the bottom node. The builder has put a
       // level-of-detail node between them, which changes the graph, so this walk comes last.
       EXPECT_TRUE(s.mesh->getParent()->IsDerived(qz::qzLODNode::TYPE));
     }},
};

class DepthSweep : public ::testing::Test {
protected:
  // A test fixture is built anew for each test and outlives its body, so the registry is in place
  // while the scenes are built, saved and loaded.
  ControllerRegistry mRegistry;
};

TEST_F(DepthSweep, EveryWalkGoesThroughEveryLevel) {
  for (const int depth : kDepths) {
    // One scene serves all the walks of a depth, so each walk finds what the earlier ones left
    // behind. The scene is destroyed before the next depth starts, which takes the whole chain
    // apart as well.
    DeepScene scene(depth);
    for (const Walk& walk : kWalks) {
      SCOPED_TRACE(std::string(walk.name) + " at " + std::to_string(depth) + " levels");
      walk.run(scene, depth);
    }
  }
}

TEST_F(DepthSweep, AnAnimationFileMatchesADeepTreeLevelByLevel) {
  ScopedIo io;
  TempFolder folder;
  for (const int depth : kDepths) {
    SCOPED_TRACE(std::to_string(depth) + " levels");
    // The file: root -> carrier -> a chain of the same names, whose last
    // level slides.
    std::string path = folder.file("deep" + std::to_string(depth) + ".qeb");
    {
      // The inner block ends the life of this tree once it is written, so only the file is left to
      // supply the track. The chain hangs from carrier just as the chain of DeepScene hangs from
      // its scene, which lets the names pair up level by level.
      qzPointer<qzNode> root = new qzNode();
      auto* carrier = new qzNode();
      root->attachChild(carrier);
      appendChain(carrier, depth)->AttachController(slide(3));
      writeFile(path, saveQeb({root.get()}));
    }
    DeepScene scene(depth);
    qz::qzAnimationManager manager(nullptr);
    auto* animation = static_cast<qz::qzAnimation*>(manager.getOrCreateAnimation(scene.scene));
    ASSERT_TRUE(animation->loadAnimationFromFile(path));
    // The subtree's own controllers make way for the file's.
    EXPECT_EQ(scene.bottom->GetControllerQuantity(), 1);
    // 75 frames come from the file's slide(3). The mesh's own slide(2) would have given 50.
    EXPECT_EQ(animation->frameCount(), 75u);
  }
}

TEST_F(DepthSweep, AChainOfBlendedTexturesSavesLoadsAndGoesInALoop) {
  for (const int depth : kDepths) {
    SCOPED_TRACE(std::to_string(depth) + " levels");
    qzPointer<qz::qzMixTexture> top = new qz::qzMixTexture();
    qz::qzMixTexture* level = top;
    // Each new texture is held by the slots of the one above it, so the raw pointer next needs no
    // owner of its own and top keeps the whole chain alive.
    for (int i = 0; i < depth; ++i) {
      auto* next = new qz::qzMixTexture();
      level->getMap1() = next;
      // The same map in a second slot: reached once, not twice per level.
      level->getMap2() = next;
      level = next;
    }
    qzPointer<qz::qzTexture> base = texture(1);
    level->getMixMap() = base;
    // The base texture at the far end decides the answer for the top, so the question has to
    // travel through all the levels both times.
    EXPECT_FALSE(top->isGPUResident());
    makeResident(*base);
    EXPECT_TRUE(top->isGPUResident());

    qz::qzBaseStream stream;
    stream.InsertTopLevel(top);
    const std::string saved = saveToString(stream);
    // The top, one texture for each pass of the loop and the base make depth + 2 objects. Were
    // shared maps stored twice, the count would be higher. It is read before RemoveAllToLevel
    // empties the stream.
    EXPECT_EQ(stream.GetOrderedQuantity(), depth + 2);
    stream.RemoveAllToLevel();
    qz::qzBaseStream loader;
    ASSERT_TRUE(loader.Load(saved.data(), saved.size()));
    ASSERT_EQ(loader.GetObjectCount(), 1);
    // Takes hold of the loaded chain before the loader lets go of its objects in the next
    // statement. Without this pointer the chain could be gone by the time it is walked.
    qzPointer<qz::qzRttiInterface> loaded = loader.GetObjectAt(0);
    loader.RemoveAllToLevel();
    int levels = 0;
    const qz::qzTexture* reached = static_cast<qz::qzTexture*>(loaded.get());
    for (; reached && reached->IsDerived(qz::qzMixTexture::TYPE); ++levels) {
      const auto* mix = static_cast<const qz::qzMixTexture*>(reached);
      // Both slots must lead to the same object again after loading, not to two equal copies.
      EXPECT_EQ(mix->getMap1().get(), mix->getMap2().get());
      // The last blended texture has no first map, so the walk steps to its mix map. That is the
      // base, which is not a qzMixTexture and ends the loop after depth + 1 levels.
      reached = mix->getMap1() ? mix->getMap1().get() : mix->getMixMap().get();
    }
    EXPECT_EQ(levels, depth + 1);
    // The loop also ends on null, so this shows that it stopped at the base texture and that the
    // base came through the file.
    ASSERT_NE(reached, nullptr);
  }
}

} // namespace
