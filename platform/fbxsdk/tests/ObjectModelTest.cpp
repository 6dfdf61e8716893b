// Classes, factories and overrides, properties, connections and the
// lifetime of objects.

#include "FbxTestSupport.h"

#include <cmath>
#include <new>

using namespace fbxtest;

namespace {

// A mesh subclass registered with a manager and made in place of FbxMesh,
// as the FBX driver does during an import.
class CountedMesh : public FbxMesh {
public:
  // Holds no valid id until the test registers the class. GetClassId returns this static, so a
  // mesh reports whatever id the latest registration gave.
  static FbxClassId sClassId;
  static int sCreated;

  FbxClassId GetClassId() const override { return sClassId; }

  // The factory handed to the manager at registration. The memory comes from FbxMalloc rather than
  // plain new, to match the SDK's own release of objects, and the constructor runs in place on it.
  // Construct comes afterwards, when the whole CountedMesh exists, so that virtual calls inside it
  // reach this class.
  static FbxObject* create(FbxManager& manager, const char* name, const FbxObject* from) {
    void* memory = FbxMalloc(sizeof(CountedMesh));
    auto* mesh = new (memory) CountedMesh(manager, name);
    mesh->Construct(from);
    // Nothing else in this factory marks the object as initialized, so it is set by hand after
    // Construct; the test reads the flag back from the mesh it gets.
    mesh->SetObjectFlags(eInitialized, true);
    ++sCreated;
    return mesh;
  }

private:
  using FbxMesh::FbxMesh;
};

FbxClassId CountedMesh::sClassId;
int CountedMesh::sCreated = 0;

} // namespace

TEST(FbxObjectModel, RegisteredClassOverridesMeshCreation) {
  ManagerPtr manager = makeManager();
  // The counter is static and outlives a manager, so a repeated run in the same process would
  // otherwise start from the old count.
  CountedMesh::sCreated = 0;
  CountedMesh::sClassId = manager->Internal_RegisterFbxClass("CountedMesh", FbxMesh::ClassId, &CountedMesh::create);
  ASSERT_TRUE(CountedMesh::sClassId.IsValid());
  // A name can be registered once per manager: the second attempt returns an invalid id, and the
  // FindClass check below shows that the first id stays in force.
  EXPECT_FALSE(manager->Internal_RegisterFbxClass("CountedMesh", FbxMesh::ClassId, &CountedMesh::create).IsValid());
  // A replacement has to derive from the class it replaces, because callers of Create use the
  // result through the replaced type.
  EXPECT_FALSE(manager->Internal_OverrideFbxClass(FbxNode::ClassId, CountedMesh::sClassId)) << "not derived";
  ASSERT_TRUE(manager->Internal_OverrideFbxClass(FbxMesh::ClassId, CountedMesh::sClassId));
  EXPECT_EQ(manager->FindClass("CountedMesh"), CountedMesh::sClassId);
  // The override changes what gets created, not the lookup by name: "FbxMesh" still finds the
  // original class id.
  EXPECT_EQ(manager->FindClass("FbxMesh"), FbxMesh::ClassId);

  FbxScene* scene = FbxScene::Create(manager.get(), "scene");
  // Asks for a plain FbxMesh; the override sends the request to CountedMesh::create, which the
  // counter and the cast below confirm.
  FbxMesh* mesh = FbxMesh::Create(scene, "m");
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(CountedMesh::sCreated, 1);
  EXPECT_NE(FbxCast<CountedMesh>(mesh), nullptr);
  EXPECT_TRUE(mesh->GetClassId().Is(FbxMesh::ClassId));
  EXPECT_TRUE(mesh->GetClassId().Is(FbxNodeAttribute::ClassId));
  // Is() goes from derived to base, so the base id is not a CountedMesh.
  EXPECT_FALSE(FbxMesh::ClassId.Is(mesh->GetClassId()));
  EXPECT_TRUE(mesh->GetObjectFlags(FbxObject::eInitialized));
  EXPECT_EQ(mesh->GetScene(), scene);
  EXPECT_STREQ(mesh->GetClassId().GetName(), "CountedMesh");
}

TEST(FbxObjectModel, PropertiesConvertTheirValuesAndWalkInCreationOrder) {
  ManagerPtr manager = makeManager();
  FbxObject* object = FbxObject::Create(manager.get(), "o");
  FbxProperty a = FbxProperty::Create(object, FbxIntDT, "a");
  FbxProperty b = FbxProperty::Create(object, FbxFloatDT, "b");
  FbxProperty c = FbxProperty::Create(object, FbxStringDT, "c");
  ASSERT_TRUE(a.IsValid() && b.IsValid() && c.IsValid());
  EXPECT_TRUE(a.GetFlag(FbxProperty::eUserDefined));
  // Same name and same type give back the existing property; with another type the result is
  // invalid. Neither call adds a property, which the walk further down relies on when it expects
  // three names.
  EXPECT_EQ(FbxProperty::Create(object, FbxIntDT, "a"), a) << "duplicate check returns the existing one";
  EXPECT_FALSE(FbxProperty::Create(object, FbxStringDT, "a").IsValid()) << "same name, other type";

  // 1e12 is far above the largest 32-bit int, so Set succeeds but stores 2147483647 instead of a
  // wrapped value.
  EXPECT_TRUE(a.Set(1e12)) << "numbers convert";
  EXPECT_EQ(a.Get<int>(), 2147483647) << "and are clamped to the property's type";
  // NaN has no integer counterpart, and a bare C++ cast of it would be undefined; the property
  // takes it as 0.
  EXPECT_TRUE(a.Set(std::nan("")));
  EXPECT_EQ(a.Get<int>(), 0);
  EXPECT_TRUE(b.Set(0.1));
  // 0.1 rounded to float and widened again differs from the double 0.1, so the expected value has
  // to take the same way through float.
  EXPECT_EQ(b.Get<double>(), double(0.1f)) << "a float property keeps float values";
  EXPECT_FALSE(c.Set(3)) << "numbers do not become strings";
  EXPECT_TRUE(c.Set("text"));
  EXPECT_EQ(c.Get<FbxDouble3>(), FbxDouble3()) << "a value that does not convert gives the default";
  EXPECT_STREQ(c.Get<FbxString>().Buffer(), "text");

  std::vector<std::string> names;
  for (FbxProperty p = object->GetFirstProperty(); p.IsValid(); p = object->GetNextProperty(p))
    names.push_back(p.GetNameAsCStr());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
  // Passing false turns case sensitivity off, so "B" finds "b"; the default on the next line is
  // case-sensitive and finds nothing.
  EXPECT_EQ(object->FindProperty("B", false), b);
  EXPECT_FALSE(object->FindProperty("B").IsValid());
}

TEST(FbxObjectModel, ConnectionsKeepOrderAndDisappearWithTheirObjects) {
  ManagerPtr manager = makeManager();
  FbxScene* scene = FbxScene::Create(manager.get(), "scene");
  FbxNode* node = FbxNode::Create(scene, "node");
  FbxSurfacePhong* first = FbxSurfacePhong::Create(scene, "first");
  FbxSurfaceLambert* second = FbxSurfaceLambert::Create(scene, "second");
  FbxObjectMetaData* metadata = FbxObjectMetaData::Create(scene, "md");
  EXPECT_EQ(node->AddMaterial(first), 0);
  // The metadata is connected between the two materials on purpose: AddMaterial must return an
  // index among the materials (0, then 1), not a position among all sources, where the second
  // material would be 2.
  node->ConnectSrcObject(metadata);
  EXPECT_EQ(node->AddMaterial(second), 1);
  EXPECT_TRUE(node->ConnectSrcObject(metadata)) << "a second connect changes nothing";
  EXPECT_EQ(node->GetSrcObjectCount(), 3);
  EXPECT_EQ(node->GetMaterialCount(), 2);
  EXPECT_EQ(node->GetMaterial(1), second);
  EXPECT_EQ(node->GetSrcObjectCount(FbxCriteria::ObjectType(FbxObjectMetaData::ClassId)), 1);
  EXPECT_EQ(first->GetDstObject(0), node);

  FbxFileTexture* texture = FbxFileTexture::Create(scene, "t");
  // The texture is connected to the Diffuse property, not to the material object. The lookup by
  // channel name must therefore reach that same property and find the texture there.
  first->Diffuse.ConnectSrcObject(texture);
  EXPECT_EQ(first->FindProperty(FbxLayerElement::sTextureChannelNames[0]).GetSrcObjectCount(
                FbxCriteria::ObjectType(FbxTexture::ClassId)),
            1);
  EXPECT_EQ(texture->GetDstProperty(0), first->Diffuse);

  // Destroying a connected object removes its connections on both sides: the node's list closes
  // up, so second moves from index 1 to 0, and the texture is left without a destination object.
  first->Destroy();
  EXPECT_EQ(node->GetMaterialCount(), 1);
  EXPECT_EQ(node->GetMaterial(0), second);
  EXPECT_EQ(texture->GetDstObjectCount(), 0);
  // Taken after the first material is gone, so the node's destruction must lower it by exactly
  // one: the material and metadata connected to the node stay in the scene.
  const int members = scene->GetMemberCount();
  node->Destroy();
  EXPECT_EQ(scene->GetMemberCount(), members - 1);
  EXPECT_EQ(metadata->GetDstObjectCount(), 0);
}

TEST(FbxObjectModel, NodeTreeRefusesCyclesAndDestroysDeepChainsWithoutRecursion) {
  ManagerPtr manager = makeManager();
  FbxScene* scene = FbxScene::Create(manager.get(), "scene");
  FbxNode* top = FbxNode::Create(scene, "top");
  scene->GetRootNode()->AddChild(top);
  FbxNode* parent = top;
  // Deep enough that one stack frame per level could exhaust the stack, both when the tree is
  // evaluated or counted and when it is destroyed.
  constexpr int kDepth = 100000;
  for (int i = 0; i < kDepth; ++i) {
    FbxNode* child = FbxNode::Create(scene, "n");
    ASSERT_TRUE(parent->AddChild(child));
    parent = child;
  }
  // After the loop parent is the deepest node, so this would close a cycle through the whole
  // chain.
  EXPECT_FALSE(parent->AddChild(top)) << "an ancestor cannot become a child";
  EXPECT_FALSE(top->AddChild(top));
  // With true the count covers all descendants but not top itself.
  EXPECT_EQ(top->GetChildCount(true), kDepth);
  EXPECT_TRUE(parent->EvaluateGlobalTransform().IsIdentity(0.0));

  FbxNode* other = FbxNode::Create(scene, "other");
  scene->GetRootNode()->AddChild(other);
  // Moves the whole chain of 100000 nodes in one step by giving its first node a new parent, so
  // destroying other recursively takes the chain along and leaves top alone under the root.
  other->AddChild(top->GetChild(0));
  EXPECT_EQ(top->GetChildCount(), 0) << "a child has one parent";
  other->Destroy(true);
  EXPECT_EQ(scene->GetRootNode()->GetChildCount(), 1);
  EXPECT_EQ(scene->GetRootNode()->GetChild(0), top);
  // Even a recursive destroy leaves the root's child in place; the root goes with the scene in the
  // step below, after which the manager must hold no objects.
  scene->GetRootNode()->Destroy(true);
  EXPECT_EQ(scene->GetRootNode()->GetChildCount(), 1) << "the root lives as long as its scene";
  scene->Destroy(true);
  EXPECT_EQ(manager->GetObjectCount(), 0);
}

TEST(FbxObjectModel, UserDataByIdAndSettings) {
  ManagerPtr manager = makeManager();
  FbxIOSettings* settings = FbxIOSettings::Create(manager.get(), "IOSRoot");
  manager->SetIOSettings(settings);
  int payload = 7;
  // User data is kept per id, so the neighbouring id below finds nothing.
  settings->SetUserDataPtr(settings->GetUniqueID(), &payload);
  EXPECT_EQ(manager->GetIOSettings()->GetUserDataPtr(settings->GetUniqueID()), &payload);
  EXPECT_EQ(settings->GetUserDataPtr(settings->GetUniqueID() + 1), nullptr);
  // The second argument is the value to fall back on. It is true in both reads, so the false
  // further down can come only from the stored setting.
  EXPECT_TRUE(settings->GetBoolProp("Export|AdvOptGrp|Fbx|Material", true));
  settings->SetBoolProp("Export|AdvOptGrp|Fbx|Material", false);
  EXPECT_FALSE(settings->GetBoolProp("Export|AdvOptGrp|Fbx|Material", true));
  // The manager must forget settings that are destroyed on their own, or GetIOSettings would
  // return a dangling pointer.
  settings->Destroy();
  EXPECT_EQ(manager->GetIOSettings(), nullptr);
}
