/*
 * Checks the material manager through a small concrete subclass: how ids are given out, how names
 * and types become labels, how instances are linked to materials, and how materials are deleted,
 * looked up, copied and filed by hash. Each test builds its own manager, so the id counter, the
 * registered materials and the links start fresh. Deletion is the one path that runs both ways:
 * the manager calls back into the subclass to reassign linked instances, and a flag there decides
 * whether the links really move. Failures that the manager reports by a printed line are checked
 * by comparing the whole captured standard output, trailing newline included.
 */
#include "PrintedOutput.h"

#include <KalKernel/kalMaterialManagerInterface.h>

#include <qzSceneGraph/qzMixTexture.h>

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kal {
namespace {

using qz::qzPointer;

/// The plug-in's part, as small as the interface allows: it records the
/// reassignments and opens the protected members to the tests.
class TestManager : public kalMaterialManagerInterface {
public:
  // Registering the type with Qt's meta-object system lets QSignalSpy store MaterialId arguments;
  // the deletion test reads one back with value<MaterialId>().
  TestManager() : kalMaterialManagerInterface(nullptr, nullptr) { qRegisterMetaType<kal::MaterialId>(); }

  /// With `moves`, the instance leaves its material for the new one, as a
  /// display would; otherwise only recorded.
  void setDMInstanceMaterial(qzDMGeometricInstanceId instance, MaterialId material) override {
    // Recorded before the flag is looked at, so a test can see that a move was asked for even when
    // it is not carried out.
    reassigned.emplace_back(instance, material);
    if (!moves) return;
    // The material to leave is the one the lookup answers. For an instance with several links that
    // is the earliest remaining one, so the others stay in place.
    removeDMInstanceFromMaterial(instance, getMaterialIdFromGeometricInstance(instance));
    addDMInstanceToMaterial(instance, material);
  }
  bool changeMaterialFromMaterialLibrary(MaterialId, qz::qzMaterialState*, qz::qzTextureState*, int) override {
    return false;
  }

  // Registers a material with fresh states. Type -1 means no type, and a null id asks for the next
  // automatic one; the result is null when the manager refuses. Tests that must look at the state
  // objects themselves call instanciateMaterial directly instead.
  MaterialId add(const QString& name, int type = -1, MaterialId id = MaterialId::null) {
    qzPointer<qz::qzMaterialState> material = new qz::qzMaterialState();
    qzPointer<qz::qzTextureState> texture = new qz::qzTextureState();
    return instanciateMaterial(material.get(), texture.get(), name, type, id);
  }
  std::vector<MaterialId> ids() const {
    std::vector<MaterialId> out;
    getMaterialIds(out);
    return out;
  }

  using kalMaterialManagerInterface::AddMaterial;
  using kalMaterialManagerInterface::addDMInstanceToMaterial;
  using kalMaterialManagerInterface::incrementName;
  using kalMaterialManagerInterface::removeDMInstanceFromMaterial;

  std::vector<std::pair<qzDMGeometricInstanceId, MaterialId>> reassigned;
  // Off by default, which makes _deleteMaterial fail for a material that still has instances.
  bool moves = false;
};

using testing_support::printed;

const char kNotAdded[] = "kalMaterialManager::instanciateMaterial failed, could not add to map\n";

TEST(MaterialManagerIds, AutomaticIdsFollowTheCounter) {
  TestManager manager;
  EXPECT_TRUE(manager.ids().empty());
  EXPECT_EQ(manager.add("a"), MaterialId(2));
  // Asking for the next id uses it up: 3 is handed out here and never registered, so "b" gets 4
  // and the list has a gap.
  EXPECT_EQ(manager._getNextMaterialId(), MaterialId(3));
  EXPECT_EQ(manager.add("b"), MaterialId(4));
  EXPECT_EQ(manager.ids(), (std::vector<MaterialId>{2, 4}));
}

TEST(MaterialManagerIds, ExplicitIdCollidesWithALaterAutomaticOne) {
  TestManager manager;
  QSignalSpy added(&manager, &kalMaterialManagerInterface::materialInstanciated);
  manager.add("a");
  manager.add("b");
  // An explicit id does not advance the counter. After 2 and 3 the counter stands at 4, which "c"
  // takes; "d" then draws 5, finds it occupied and fails. The failed attempt still uses up the
  // number, so "e" gets 6 rather than hitting 5 again.
  EXPECT_EQ(manager.add("explicit", -1, 5), MaterialId(5));
  EXPECT_EQ(manager.add("c"), MaterialId(4));
  // Preset so that the null checked below has to come from the call.
  MaterialId collided = 1;
  EXPECT_EQ(printed([&] { collided = manager.add("d"); }), kNotAdded);
  EXPECT_EQ(collided, MaterialId::null);
  EXPECT_EQ(manager.add("e"), MaterialId(6));
  // One signal for each successful registration: a, b, explicit, c and e. The refused "d" sends
  // none.
  EXPECT_EQ(added.count(), 5);
  EXPECT_EQ(manager.ids(), (std::vector<MaterialId>{2, 3, 4, 5, 6}));

  // Clearing also restarts the counter, so ids from before the clear are given out again and must
  // not be kept across it.
  manager.clearMaterialManager();
  EXPECT_TRUE(manager.ids().empty());
  EXPECT_EQ(manager.add("again"), MaterialId(2));
}

TEST(MaterialManagerNames, LabelsFollowNameAndType) {
  TestManager manager;
  // A type is an index into this list: 0 is "Metal", 1 is "Plastic", and -1 stands for a material
  // without a type.
  manager.setMaterialTypes({"Metal", "Plastic"});
  qzPointer<qz::qzMaterialState> material = new qz::qzMaterialState();
  qzPointer<qz::qzTextureState> texture = new qz::qzTextureState();

  manager.instanciateDefaultMaterial(material.get(), texture.get(), "Base");
  EXPECT_EQ(material->GetName(), "Base-3DAvaviUnknown");
  EXPECT_EQ(texture->GetName(), "Base-3DAvaviUnknown_Texture");
  EXPECT_EQ(manager.getMaterialType(MaterialId::defaultMaterial), -1);
  // The default material has one fixed id, so a second registration is refused and the stored name
  // remains "Base".
  EXPECT_EQ(printed([&] { manager.instanciateDefaultMaterial(material.get(), nullptr, "Other"); }), kNotAdded);
  EXPECT_EQ(manager.getMaterialName(MaterialId::defaultMaterial), "Base");

  // The same two state objects are registered again under a new id, so their labels are
  // overwritten. The manager keeps the bare name "Steel"; only the label on the states carries the
  // type suffix.
  const MaterialId steel = manager.instanciateMaterial(material.get(), texture.get(), "Steel", 1, MaterialId::null);
  EXPECT_EQ(material->GetName(), "Steel-Plastic");
  EXPECT_EQ(texture->GetName(), "Steel-Plastic_Texture");
  EXPECT_EQ(manager.getMaterialName(steel), "Steel");

  QSignalSpy renamed(&manager, &kalMaterialManagerInterface::materialNameChanged);
  // Renaming writes the bare name to the states, without a type suffix. The suffix comes back when
  // the type is next set, which turns "Iron" into "Iron-Metal" below.
  manager._setMaterialName(steel, "Iron");
  manager._setMaterialName(steel, "Iron");  // unchanged: no second signal
  EXPECT_EQ(material->GetName(), "Iron");
  EXPECT_EQ(texture->GetName(), "Iron_Texture");
  ASSERT_EQ(renamed.count(), 1);
  EXPECT_EQ(renamed[0][0].toString(), "Iron");

  manager.setMaterialType(steel, 0);
  EXPECT_EQ(material->GetName(), "Iron-Metal");
  EXPECT_EQ(manager.getMaterialType(steel), 0);
  // An unknown id answers -2, which keeps it apart from the -1 of a registered material without a
  // type.
  EXPECT_EQ(manager.getMaterialType(99), -2);
  EXPECT_EQ(manager.getMaterialName(99), QString());
}

TEST(MaterialManagerNames, TypeOutsideTheNamesIsRefused) {
  TestManager manager;
  manager.setMaterialTypes({"Metal"});
  // With a single type name, index 1 is already one past the end. A refused type registers
  // nothing, and the later change to 7 leaves the stored type at 0.
  EXPECT_EQ(manager.add("x", 1), MaterialId::null);
  EXPECT_EQ(manager.add("x", -3), MaterialId::null);
  EXPECT_TRUE(manager.ids().empty());
  const MaterialId id = manager.add("x", 0);
  manager.setMaterialType(id, 7);
  EXPECT_EQ(manager.getMaterialType(id), 0);
}

// The expected rule: trailing digits are dropped from the asked name, and the result is one above
// the number found on a registered name with the same base, padded to two digits.
TEST(MaterialManagerNames, IncrementNameFindsAFreeNumber) {
  struct Case {
    std::vector<QString> registered;
    QString name;
    QString expected;
  };
  // "Steel3" is reduced to "Steel", so a registered "Steel07" gives "Steel08". A bare "Steel"
  // counts as zero and gives "Steel01". "Steel12" alone still leads to "Steel13", although "Steel"
  // itself is free. "SteelBlue" does not count, as its remainder is not a number. A name with
  // nothing left before its digits becomes "material".
  const std::vector<Case> cases = {
      {{"Steel", "Steel07"}, "Steel", "Steel08"},
      {{"Steel", "Steel07"}, "Steel3", "Steel08"},
      {{"Steel"}, "Steel", "Steel01"},
      {{"Steel"}, "Steel3", "Steel01"},
      {{"Steel12"}, "Steel", "Steel13"},
      {{"Iron"}, "Steel", "Steel"},
      {{"SteelBlue"}, "Steel", "Steel"},
      {{}, "", "material"},
      {{}, "42", "material"},
  };
  for (const Case& c : cases) {
    // A new manager for each case keeps the names of one case from affecting the next.
    TestManager manager;
    for (const QString& name : c.registered) manager.add(name);
    EXPECT_EQ(manager.incrementName(c.name), c.expected) << c.name.toStdString();
  }
}

TEST(MaterialManagerInstances, LinksByThirtyBitsAndOnlyToRegisteredMaterials) {
  TestManager manager;
  const MaterialId steel = manager.add("Steel"), glass = manager.add("Glass");
  // The tagged word is 7 with bit 30 set. The two ids differ as values, but their low 30 bits are
  // both 7, and those bits are the key for links.
  const qzDMGeometricInstanceId plain(7), tagged(0x40000007u);
  ASSERT_NE(plain, tagged);
  manager.addDMInstanceToMaterial(plain, steel);
  manager.addDMInstanceToMaterial(tagged, glass);
  manager.addDMInstanceToMaterial(plain, steel);  // already linked
  // Answers steel although the tagged word was linked to glass: both share key 7, and the first
  // link made wins. The lists per material still hold the full words as they were passed in.
  EXPECT_EQ(manager.getMaterialIdFromGeometricInstance(tagged), steel);
  // The repeated link above added no second entry.
  EXPECT_EQ(manager.getDMGeometricInstancesFromMaterial(steel), std::vector<qzDMGeometricInstanceId>{plain});
  EXPECT_EQ(manager.getDMGeometricInstancesFromMaterial(glass), std::vector<qzDMGeometricInstanceId>{tagged});

  // A link to an unregistered material is reported and dropped, leaving no trace in either
  // direction of the lookup.
  EXPECT_EQ(printed([&] { manager.addDMInstanceToMaterial(9, 77); }),
            "kalMaterialManager::addDMInstanceToMaterial material not found\n");
  EXPECT_EQ(manager.getMaterialIdFromGeometricInstance(9), MaterialId::null);
  EXPECT_TRUE(manager.getDMGeometricInstancesFromMaterial(77).empty());

  // Removes the links only; both materials stay registered.
  manager.clearMaterialInstances();
  EXPECT_EQ(manager.getMaterialIdFromGeometricInstance(plain), MaterialId::null);
  EXPECT_TRUE(manager.getDMGeometricInstancesFromMaterial(steel).empty());
  EXPECT_EQ(manager.ids().size(), 2u);
}

TEST(MaterialManagerDelete, EmptyMaterialGoesLinkedOneStays) {
  TestManager manager;
  QSignalSpy deleted(&manager, &kalMaterialManagerInterface::materialDeleted);
  const MaterialId lone = manager.add("Lone"), used = manager.add("Used");
  manager.addDMInstanceToMaterial(3, used);

  // Without linked instances no reassignment is requested, and the material goes at once. Deleting
  // the same id again fails because it is no longer registered.
  EXPECT_TRUE(manager._deleteMaterial(lone));
  EXPECT_TRUE(manager.reassigned.empty());
  ASSERT_EQ(deleted.count(), 1);
  EXPECT_EQ(deleted[0][0].value<MaterialId>(), lone);
  EXPECT_FALSE(manager._deleteMaterial(lone));

  // The test manager does not move the instance, so the material stays.
  EXPECT_EQ(printed([&] { EXPECT_FALSE(manager._deleteMaterial(used)); }),
            "kalMaterialManager::_deleteMaterial failed, instances are linked to material\n");
  // Deletion first asks for each linked instance to be moved to the default material, then checks
  // whether links remain. The request was made here, but the link stayed, so the deletion was
  // refused.
  ASSERT_EQ(manager.reassigned.size(), 1u);
  EXPECT_EQ(manager.reassigned[0].first, qzDMGeometricInstanceId(3));
  EXPECT_EQ(manager.reassigned[0].second, MaterialId::defaultMaterial);
  EXPECT_EQ(printed([&] { EXPECT_FALSE(manager._deleteEmptyMaterial(used)); }),
            "kalMaterialManager::_deleteEmptyMaterial failed, instances are linked to material\n");
  manager.clearMaterialInstances();
  // With the links gone the same call succeeds, and this way of deleting sends materialDeleted
  // too.
  EXPECT_TRUE(manager._deleteEmptyMaterial(used));
  EXPECT_EQ(deleted.count(), 2);

  QSignalSpy cleared(&manager, &kalMaterialManagerInterface::materialCleared);
  manager.clearMaterialManager();
  EXPECT_EQ(cleared.count(), 1);
}

TEST(MaterialManagerDelete, InstancesMovedByTheDisplayLetTheMaterialGo) {
  TestManager manager;
  manager.moves = true;
  // The default material has to be registered first: moved instances are linked to it, and a link
  // to an unregistered material is dropped.
  manager.instanciateDefaultMaterial(new qz::qzMaterialState(), nullptr, "Default");
  const MaterialId used = manager.add("Used"), other = manager.add("Other");
  // The low 30 bits of 0x80000003 are 3, so both ids share one key.
  const qzDMGeometricInstanceId plain(3), tagged(0x80000003u);
  manager.addDMInstanceToMaterial(plain, used);
  manager.addDMInstanceToMaterial(tagged, other);  // one key: a second link of instance 3
  manager.addDMInstanceToMaterial(5, used);
  EXPECT_TRUE(manager._deleteMaterial(used));
  // Moving instances 3 and 5 emptied "Used", so it could be deleted; "Other" is untouched.
  EXPECT_EQ(manager.ids(), (std::vector<MaterialId>{MaterialId::defaultMaterial, other}));
  EXPECT_EQ(manager.getMaterialIdFromGeometricInstance(5), MaterialId::defaultMaterial);
  // Instance 3 keeps its other link first; the default comes after it.
  EXPECT_EQ(manager.getMaterialIdFromGeometricInstance(plain), other);
  EXPECT_EQ(manager.getDMGeometricInstancesFromMaterial(MaterialId::defaultMaterial),
            (std::vector<qzDMGeometricInstanceId>{plain, 5}));
  // Unlinking by the tagged word finds the instance by its 30 bits.
  manager.moves = false;
  manager.removeDMInstanceFromMaterial(tagged, MaterialId::defaultMaterial);
  EXPECT_EQ(manager.getDMGeometricInstancesFromMaterial(MaterialId::defaultMaterial),
            std::vector<qzDMGeometricInstanceId>{5});
  // "Other" holds the tagged word, yet the plain id removes it because their keys match. That was
  // the last link of instance 3, and it leaves "Other" empty enough to delete.
  manager.removeDMInstanceFromMaterial(plain, other);
  EXPECT_EQ(manager.getMaterialIdFromGeometricInstance(plain), MaterialId::null);
  EXPECT_TRUE(manager._deleteEmptyMaterial(other));
}

TEST(MaterialManagerDelete, ManyInstancesMoveAwayInLinearTime) {
  // Deleting a material moves its instances to the default one by one;
  // each move unlinks one instance (80,000 took 2.8 s).
  TestManager manager;
  manager.moves = true;
  manager.instanciateDefaultMaterial(new qz::qzMaterialState(), nullptr, "Default");
  const MaterialId used = manager.add("Used");
  // Large enough for a quadratic unlink to show as a slow run; the assertions themselves check
  // only count and order.
  constexpr std::uint32_t kInstances = 200000;
  for (std::uint32_t i = 1; i <= kInstances; ++i) manager.addDMInstanceToMaterial(i, used);
  // One instance unlinked and linked again goes to the end of the order.
  manager.moves = false;
  manager.removeDMInstanceFromMaterial(7, used);
  manager.addDMInstanceToMaterial(7, used);
  manager.moves = true;
  std::vector<qzDMGeometricInstanceId> order = manager.getDMGeometricInstancesFromMaterial(used);
  ASSERT_EQ(order.size(), kInstances);
  // Unlinking 7 closes the gap without disturbing its neighbours: 1 to 6 fill indexes 0 to 5, 8
  // moves up to index 6, and 7 returns at the end.
  EXPECT_EQ(order[6], qzDMGeometricInstanceId(8));
  EXPECT_EQ(order.back(), qzDMGeometricInstanceId(7));
  EXPECT_TRUE(manager._deleteMaterial(used));
  order = manager.getDMGeometricInstancesFromMaterial(MaterialId::defaultMaterial);
  ASSERT_EQ(order.size(), kInstances);
  // The move to the default material keeps the order, including 7 in last place.
  EXPECT_EQ(order.front(), qzDMGeometricInstanceId(1));
  EXPECT_EQ(order.back(), qzDMGeometricInstanceId(7));
}

TEST(MaterialManagerQueries, UnknownIdsAnswerEmpty) {
  TestManager manager;
  // Deliberately non-null values that are never dereferenced; they prove that the failing lookup
  // resets both outputs to null.
  qz::qzMaterialState* material = reinterpret_cast<qz::qzMaterialState*>(1);
  qz::qzTextureState* texture = reinterpret_cast<qz::qzTextureState*>(1);
  EXPECT_FALSE(manager._getMaterialsFromId(5, material, texture));
  EXPECT_EQ(material, nullptr);
  EXPECT_EQ(texture, nullptr);
  EXPECT_EQ(printed([&] { EXPECT_EQ(manager.getMaterialState(5), nullptr); }),
            "kalMaterialManager::changeMaterialFromMaterialLibrary error, unknown material\n");
  EXPECT_EQ(manager.getDiffuseColor(5), Wm4::ColorRGB::BLACK);
  EXPECT_EQ(manager.getMaterialThumbnail(5), 0u);
  // The default state is available even though no default material was registered with this
  // manager.
  EXPECT_EQ(manager.getDefaultMaterialState()->GetName(), "DefaultMaterial");
  EXPECT_EQ(manager.getDefaultMaterialState()->getShininess(), 60.0f);
}

// A cloned texture state gets new objects for its plain textures, while their images and the mix
// texture are shared with the source. Positions are kept, so the mix texture is placed between two
// plain ones to show it.
TEST(MaterialManagerCopies, CloneTextureStateCopiesPlainTexturesInOrder) {
  qzPointer<qz::qzImage> imageA = new qz::qzImage(qz::qzImage::IT_RGBA8888, 1, 1, new unsigned char[4]{}, "a");
  qzPointer<qz::qzImage> imageB = new qz::qzImage(qz::qzImage::IT_RGBA8888, 1, 1, new unsigned char[4]{}, "b");
  qzPointer<qz::qzTexture> a = new qz::qzTexture("A", imageA.get()), b = new qz::qzTexture("B", imageB.get());
  qzPointer<qz::qzMixTexture> mix = new qz::qzMixTexture();
  qzPointer<qz::qzTextureState> state = new qz::qzTextureState();
  state->addTexture(a.get());
  state->addTexture(mix.get());
  state->addTexture(b.get());

  qz::qzRttiInterface* target = nullptr;
  // A null source is refused, and the target stays null.
  EXPECT_FALSE(kalMaterialManagerInterface::CloneTextureState(nullptr, target));
  EXPECT_EQ(target, nullptr);
  ASSERT_TRUE(kalMaterialManagerInterface::CloneTextureState(state.get(), target));
  qzPointer<qz::qzTextureState> copy = static_cast<qz::qzTextureState*>(target);
  ASSERT_EQ(copy->getNbTexture(), 3);
  EXPECT_NE(copy->getTexture(0), a.get());
  EXPECT_EQ(copy->getTexture(0)->GetName(), "A");
  EXPECT_EQ(copy->getTexture(0)->GetImage(), imageA.get());
  EXPECT_EQ(copy->getTexture(1), mix.get());
  EXPECT_NE(copy->getTexture(2), b.get());
  EXPECT_EQ(copy->getTexture(2)->GetImage(), imageB.get());
}

/// A plain texture whose copy fails, as one of a class that cannot be made
/// again would.
class UncopyableTexture : public qz::qzTexture {
public:
  bool Clone(qz::qzRttiInterface*&) const override { return false; }
};

TEST(MaterialManagerCopies, FailedTextureCopyIsNoCopy) {
  TestManager manager;
  qzPointer<qz::qzTextureState> state = new qz::qzTextureState();
  // The first texture can be copied and the second cannot, so the clone fails midway; the null
  // target shows that no partial state is handed out.
  state->addTexture(new qz::qzTexture("A", nullptr));
  state->addTexture(new UncopyableTexture());
  qz::qzRttiInterface* target = nullptr;
  EXPECT_FALSE(kalMaterialManagerInterface::CloneTextureState(state.get(), target));
  EXPECT_EQ(target, nullptr);
  const MaterialId source = manager.instanciateMaterial(new qz::qzMaterialState(), state.get(), "Steel", -1, 0);
  // The failed clone makes the whole duplication fail, and nothing is registered for it.
  EXPECT_EQ(manager._duplicateMaterial(source, MaterialId::null), MaterialId::null);
  EXPECT_EQ(manager.ids(), std::vector<MaterialId>{source});
}

TEST(MaterialManagerCopies, DuplicateRegistersACopyUnderAFreeName) {
  TestManager manager;
  const MaterialId steel = manager.add("Steel"), taken = manager.add("Other");
  // Refused because the wanted id is taken; the next call is refused because its source is
  // unknown. Neither uses up an automatic id, so the copy below gets 4, right after 2 and 3.
  EXPECT_EQ(manager._duplicateMaterial(steel, taken), MaterialId::null);
  EXPECT_EQ(manager._duplicateMaterial(42, MaterialId::null), MaterialId::null);
  EXPECT_EQ(manager.ids().size(), 2u);
  const MaterialId copy = manager._duplicateMaterial(steel, MaterialId::null);
  EXPECT_EQ(copy, MaterialId(4));
  EXPECT_EQ(manager.getMaterialName(copy), "Steel01");
  // The copy has its own material state, so labelling it "Steel01" leaves the source's label
  // alone.
  EXPECT_NE(manager.getMaterialState(copy), manager.getMaterialState(steel));
  EXPECT_EQ(manager.getMaterialState(copy)->GetName(), "Steel01-3DAvaviUnknown");
  EXPECT_EQ(manager.getMaterialState(steel)->GetName(), "Steel-3DAvaviUnknown");
}

TEST(MaterialManagerHash, AddMaterialFilesEachStateOnce) {
  // Both containers belong to the caller and carry over from call to call: the lists of materials
  // by hash, and the set of state objects already seen.
  std::map<int, std::vector<std::pair<MaterialId, kalMaterialInfo>>> byHash;
  std::set<qz::qzObject*> registered;
  qzPointer<qz::qzMaterialState> one = new qz::qzMaterialState(), twin = new qz::qzMaterialState();
  qzPointer<qz::qzTextureState> texture = new qz::qzTextureState();
  EXPECT_TRUE(TestManager::AddMaterial(2, one, texture, byHash, registered));
  // The material state is already in the set, so a new id does not get it filed a second time.
  EXPECT_FALSE(TestManager::AddMaterial(3, one, nullptr, byHash, registered));
  EXPECT_FALSE(TestManager::AddMaterial(4, twin, texture, byHash, registered));
  EXPECT_EQ(registered.count(twin.get()), 1u);  // kept, as the texture was the one already filed
  qzPointer<qz::qzMaterialState> third = new qz::qzMaterialState();
  // A texture state is optional; a new material state alone is enough to be filed.
  EXPECT_TRUE(TestManager::AddMaterial(5, third, nullptr, byHash, registered));
  ASSERT_EQ(byHash.size(), 1u);  // equal descriptions share one list
  const auto& list = byHash.begin()->second;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].first, MaterialId(2));
  EXPECT_EQ(list[1].first, MaterialId(5));

  // A description that is refused files nothing.
  qzPointer<qz::qzTextureState> shared = new qz::qzTextureState();
  qzPointer<qz::qzTexture> below = new qz::qzTexture();
  // Each level points both maps at the level below, so a walk meets 2n + 1 textures: 1, 3, 7 and
  // so on up to 2047 after ten levels, from only eleven objects.
  for (int level = 0; level < 10; ++level) { // 2047 records
    qzPointer<qz::qzMixTexture> mix = new qz::qzMixTexture();
    mix->getMap1() = mix->getMap2() = below;
    below = mix.get();
  }
  shared->addTexture(below.get());
  const qzPointer<qz::qzMaterialState> fourth = new qz::qzMaterialState();
  // The nested description is refused, and the list still holds just the two earlier entries.
  EXPECT_FALSE(TestManager::AddMaterial(6, fourth, shared, byHash, registered));
  EXPECT_EQ(byHash.begin()->second.size(), 2u);
}

} // namespace
} // namespace kal
