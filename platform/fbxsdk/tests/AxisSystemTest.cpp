// Axis systems: axes by parity, and the conversion of scenes.

#include "FbxTestSupport.h"

#include <cmath>

using namespace fbxtest;

namespace {

FbxAxisSystem axes(int up, int front, FbxAxisSystem::ECoordSystem coordinates) {
  return FbxAxisSystem(static_cast<FbxAxisSystem::EUpVector>(up), static_cast<FbxAxisSystem::EFrontVector>(front),
                       coordinates);
}

} // namespace

TEST(FbxAxisSystem, AxesFollowParityAndHandedness) {
  struct Case {
    int up, front;
    FbxAxisSystem::ECoordSystem coordinates;
    double u[3], f[3], s[3];
  };
  const Case cases[] = {
      {2, 2, FbxAxisSystem::eRightHanded, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},   // Y up, +Z front
      {3, -2, FbxAxisSystem::eRightHanded, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}}, // Z up, -Y front
      {2, 1, FbxAxisSystem::eLeftHanded, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}},    // Y up, +X front, left
      {-3, 1, FbxAxisSystem::eRightHanded, {0, 0, -1}, {1, 0, 0}, {0, -1, 0}},
      {1, 2, FbxAxisSystem::eRightHanded, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
  };
  for (const Case& c : cases) {
    double u[3], f[3], s[3];
    axes(c.up, c.front, c.coordinates).GetAxes(u, f, s);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(u[i], c.u[i]) << c.up << "/" << c.front;
      EXPECT_EQ(f[i], c.f[i]) << c.up << "/" << c.front;
      EXPECT_EQ(s[i], c.s[i]) << c.up << "/" << c.front;
    }
  }
  EXPECT_EQ(axes(7, 2, FbxAxisSystem::eRightHanded), FbxAxisSystem()) << "out of range gives the default";
}

TEST(FbxAxisSystem, ConvertSceneMovesTheRootsChildrenOrTheRoot) {
  ManagerPtr manager = makeManager();
  FbxScene* scene = FbxScene::Create(manager.get(), "scene");
  scene->GetGlobalSettings().SetAxisSystem(axes(3, -2, FbxAxisSystem::eRightHanded)); // Z up
  FbxNode* child = FbxNode::Create(scene, "child");
  child->LclTranslation.Set(FbxDouble3(0, 0, 5)); // 5 up
  scene->GetRootNode()->AddChild(child);

  const FbxAxisSystem yUp = axes(2, 2, FbxAxisSystem::eRightHanded);
  yUp.ConvertScene(scene);
  EXPECT_EQ(scene->GetGlobalSettings().GetAxisSystem(), yUp);
  const FbxVector4 up = child->EvaluateGlobalTransform().MultT(FbxVector4(0, 0, 0));
  EXPECT_NEAR(up[1], 5, 1e-12) << "still 5 up";
  // The point that was front (-Y) is front (+Z) now.
  const FbxVector4 front = child->EvaluateGlobalTransform().MultT(FbxVector4(0, -1, 0));
  EXPECT_NEAR(front[2], 1, 1e-12);
  EXPECT_TRUE(scene->GetRootNode()->EvaluateLocalTransform().IsIdentity(0.0));

  // A root with its own transformation takes the conversion itself.
  scene->GetRootNode()->LclScaling.Set(FbxDouble3(2, 1, 1));
  const FbxAMatrix before = child->EvaluateGlobalTransform();
  const FbxAxisSystem left = axes(2, 1, FbxAxisSystem::eLeftHanded);
  left.ConvertScene(scene);
  const FbxAMatrix after = child->EvaluateGlobalTransform();
  const FbxVector4 a = before.MultT(FbxVector4(1, 1, 1)), b = after.MultT(FbxVector4(1, 1, 1));
  // Y up, +Z front, right-handed to Y up, +X front, left-handed: up stays,
  // front Z goes to X, side X goes to Z.
  EXPECT_NEAR(b[1], a[1], 1e-12);
  EXPECT_NEAR(b[0], a[2], 1e-12);
  EXPECT_NEAR(b[2], a[0], 1e-12);
}
