/*
 * Saves geometry objects to in-memory streams at chosen versions, then checks record sizes, exact
 * trailing bytes and the state of what loads back. Each test builds its objects in code, turns
 * them into a byte string through the fixture's save and, for round trips, hands that string to
 * load under the same version. The layout tests drive a stream themselves, since they also need
 * its ordered objects and the GetDiskUsed result for that version. Object keys in the bytes are
 * the addresses of the saved objects, so tests that search for or compare keys must keep those
 * objects alive meanwhile.
 */
#include "GeometryTestSupport.h"
#include "QzLogCapture.h"
#include "SceneTestSupport.h"

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzLegacyBoundingVolume.h>
#include <qzSceneGraph/qzLine.h>
#include <qzSceneGraph/qzPoint.h>
#include <qzSceneGraph/qzSelectionCube.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

using namespace qztest;
using qz::qzBaseGeometry;
using qz::qzGenericGeometry;
using qz::qzGeometry;
using qz::qzPointer;
using qz::qzStreamVersion;

class GeometryStreamTest : public ::testing::Test {
protected:
  static std::string save(qz::qzObject* object, qzStreamVersion version) {
    qzBaseStream stream;
    stream.SetVersion(version);
    stream.InsertTopLevel(object);
    return saveToString(stream);
  }
  /// The first top-level object of the bytes, or null.
  template <class T> static qzPointer<T> load(const std::string& bytes, qzStreamVersion version) {
    // The result pointer is built before this local stream is destroyed, so the caller never
    // receives a pointer made after the stream is gone.
    qzBaseStream stream;
    stream.SetVersion(version);
    // GetObjectCount is asked only once Load has succeeded, and requiring exactly one object makes
    // index 0 valid below. A failed load, a wrong count and a wrong type all give the same null.
    if (!stream.Load(bytes.data(), bytes.size()) || stream.GetObjectCount() != 1) return nullptr;
    qzRttiInterface* object = stream.GetObjectAt(0);
    return object->IsDerived(T::TYPE) ? static_cast<T*>(object) : nullptr;
  }

  SceneRegistry mRegistry;
};

// Returns a raw new object that the callers wrap in a qzPointer. The tests depend on these values:
// the material state comes first and the texture state second, and bone, discard and occluder are
// 1, 0, 1 in the expected bytes.
qzGeometry* sampleGeometry() {
  auto* geometry = new qzGeometry(vertexBuffer({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {.normals = true}),
                                  indexBuffer({0, 1, 2}));
  geometry->setGlobalState(new qz::qzMaterialState());
  geometry->setGlobalState(new qz::qzTextureState());
  geometry->SetCastShadow(true);
  geometry->setBone(true);
  // False is the opposite of what records without a usable discard switch load as, so a round trip
  // can tell a stored value from the fallback.
  geometry->setDiscard(false);
  geometry->setOccluder(true);
  geometry->SetName("part");
  return geometry;
}

// The stream compares every record's bytes with its GetDiskUsed, so a save
// that succeeds is a size check of every class at that version.
TEST_F(GeometryStreamTest, EveryClassWritesWhatItAnnouncesAtEveryVersion) {
  struct Case {
    const char* label;
    std::function<qz::qzObject*()> make;
    // The bytes a class adds to its base record, at 6.32.
    std::function<int(const qzBaseStream&, const qz::qzObject*)> own;
    int ownBytes;
  };
  const auto strips = [] {
    return qzGenericGeometry::NewQuadStrips(vertexBuffer(cubeCorners()),
                                            {indexBuffer({0, 1, 2, 3}), indexBuffer({4, 5, 6, 7})});
  };
  // Turns a function that measures the base record into one that returns only the derived class's
  // share. The base function is captured by copy because the returned lambda outlives this call.
  const auto over = [](auto base) {
    return [base](const qzBaseStream& s, const qz::qzObject* o) { return o->GetDiskUsed(s) - base(s, o); };
  };
  const Case cases[] = {
      {"tri-mesh", [] { return new qz::qzTriMesh(vertexBuffer({{0, 0, 0}}), indexBuffer({0, 0, 0})); },
       over([](const qzBaseStream& s, const qz::qzObject* o) {
         // The qualified name switches off virtual dispatch. A plain GetDiskUsed call would
         // measure the whole object again, and every difference would come out as 0.
         return static_cast<const qzBaseGeometry*>(o)->qzBaseGeometry::GetDiskUsed(s);
       }),
       0},
      {"geometry", sampleGeometry,
       over([](const qzBaseStream& s, const qz::qzObject* o) {
         // The three bytes expected here are the bone, discard and occluder switches, the same
         // three that end the 6.6 record in the layout test.
         return static_cast<const qz::qzTriMesh*>(o)->qz::qzTriMesh::GetDiskUsed(s);
       }),
       3},
      {"generic, two strips", strips,
       over([](const qzBaseStream& s, const qz::qzObject* o) {
         return static_cast<const qzGeometry*>(o)->qzGeometry::GetDiskUsed(s);
       }),
       12 + 16},
      {"line", [] { return new qz::qzLine(3u); },
       over([](const qzBaseStream& s, const qz::qzObject* o) {
         return static_cast<const qzBaseGeometry*>(o)->qzBaseGeometry::GetDiskUsed(s);
       }),
       20},
      {"point", [] { return new qz::qzPoint(3); },
       over([](const qzBaseStream& s, const qz::qzObject* o) {
         return static_cast<const qzBaseGeometry*>(o)->qzBaseGeometry::GetDiskUsed(s);
       }),
       28},
      {"selection cube", [] { return new qz::qzSelectionCube(); },
       over([](const qzBaseStream& s, const qz::qzObject* o) {
         return static_cast<const qzBaseGeometry*>(o)->qzBaseGeometry::GetDiskUsed(s);
       }),
       0},
  };
  // Neighbouring pairs straddle layout changes: 4.7 and 4.8 for the cast-shadow switch, 5.5 and
  // 5.6 for the 32-bit 1, 6.5 and 6.6 for the model bound. Six cases at twelve versions make 72
  // saves.
  const qzStreamVersion versions[] = {{4, 7},  {4, 8},  {5, 5},  {5, 6}, {5, 10}, {5, 19},
                                      {5, 20}, {5, 23}, {5, 25}, {6, 5}, {6, 6},  {6, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    qzPointer<qz::qzObject> object(c.make());
    for (qzStreamVersion version : versions) {
      SCOPED_TRACE(std::to_string(version.GetMajor()) + "." + std::to_string(version.GetMinor()));
      EXPECT_FALSE(save(object, version).empty());
    }
    // GetDiskUsed depends on the stream's version, so the version is set even though nothing is
    // saved to this stream.
    qzBaseStream stream;
    stream.SetVersion({6, 32});
    EXPECT_EQ(c.own(stream, object), c.ownBytes);
  }
}

TEST_F(GeometryStreamTest, TheModelBoundIsAnObjectBefore66AndInlineFrom66) {
  qzPointer<qz::qzTriMesh> mesh(new qz::qzTriMesh(vertexBuffer({{0, 0, 0}, {2, 0, 0}}), indexBuffer({0, 1, 1})));
  mesh->SetCastShadow(true);
  mesh->UpdateGS(true);
  // Saves the mesh and returns its record alone, cut to the length GetDiskUsed gives for this
  // version. The string therefore ends where the record ends, which lets the checks below count
  // back from its end. The full bytes and the number of legacy volumes go out through the
  // references.
  const auto record = [&](qzStreamVersion version, std::string& bytes, int& legacyVolumes) {
    qzBaseStream stream;
    stream.SetVersion(version);
    stream.InsertTopLevel(mesh);
    bytes = saveToString(stream);
    // The caller passes the same variable twice. Without this reset the second call would start
    // from the 2 counted at 6.5 and could not reach 0.
    legacyVolumes = 0;
    for (int i = 0; i < stream.GetOrderedQuantity(); ++i)
      legacyVolumes += stream.GetOrderedObject(i)->IsDerived(qz::qzLegacyBoundingVolume::TYPE);
    // The mesh's record follows the 13-byte top-level marker.
    return bytes.substr(13, std::size_t(mesh->GetDiskUsed(stream)));
  };
  // Builds the 8 bytes by which a record refers to an object: its address widened to 64 bits, in
  // the machine's own byte order.
  const auto key = [](const qzRttiInterface* object) {
    const auto value = std::uint64_t(reinterpret_cast<std::uintptr_t>(object));
    return std::string(reinterpret_cast<const char*>(&value), 8);
  };
  const std::string buffers = key(mesh->getVertexBuffer().get()) + key(mesh->getIndexBuffer().get());
  std::string bytes;
  int volumes = 0;
  // 6.5: the buffer keys, then the tri-mesh's zero and shadow switches.
  const std::string old = record({6, 5}, bytes, volumes);
  EXPECT_EQ(volumes, 2) << "world and model bounds";
  // 22 is two 8-byte keys, four zero bytes and two switches, cast on and receive off. The explicit
  // length 6 is needed because the literal starts with a NUL and would otherwise make an empty
  // string.
  EXPECT_EQ(old.substr(old.size() - 22), buffers + std::string("\0\0\0\0\1\0", 6));
  // 6.6: the shadow switches, then the buffer keys end the record.
  const std::string inlined = record({6, 6}, bytes, volumes);
  EXPECT_EQ(volumes, 0);
  // 18 is the two switches plus the 16 key bytes; the four zero bytes of the older layout no
  // longer stand between them.
  EXPECT_EQ(inlined.substr(inlined.size() - 18), std::string("\1\0", 2) + buffers);

  // The geometry's switches close its record, after the 32-bit 1 of the
  // records from 5.6 before 6.6.
  qzPointer<qzGeometry> geometry(sampleGeometry());
  // At 6.5 the tail is the 32-bit 1 (1 0 0 0) and then the switches 1 0 1; at 6.6 only the
  // switches remain. At 5.6 it reads as four zero bytes, the shadow pair 1 0 and the 32-bit 1,
  // with no switch bytes after it.
  for (const auto& [version, tail] : {std::pair{qzStreamVersion(6, 5), std::string("\1\0\0\0\1\0\1", 7)},
                                      std::pair{qzStreamVersion(6, 6), std::string("\1\0\1", 3)},
                                      std::pair{qzStreamVersion(5, 6), std::string("\0\0\0\0\1\0\1\0\0\0", 10)}}) {
    qzBaseStream stream;
    stream.SetVersion(version);
    stream.InsertTopLevel(geometry);
    const std::string written = saveToString(stream);
    const std::string own = written.substr(13, std::size_t(geometry->GetDiskUsed(stream)));
    EXPECT_EQ(own.substr(own.size() - tail.size()), tail) << version.GetMinor();
  }

  // One version on each side of the change, so both the separate bound objects and the inline
  // bound are read back.
  for (qzStreamVersion version : {qzStreamVersion(6, 5), qzStreamVersion(6, 32)}) {
    qzPointer<qz::qzTriMesh> loaded = load<qz::qzTriMesh>(save(mesh, version), version);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->GetCastShadow());
    EXPECT_FALSE(loaded->GetReceiveShadow());
    ASSERT_NE(loaded->getVertexBuffer(), nullptr);
    EXPECT_EQ(loaded->getVertexBuffer()->GetVertexQuantity(), 2);
    EXPECT_EQ(loaded->GetTriangleQuantity(), 1);
  }
}

TEST_F(GeometryStreamTest, GeometryRoundTripsItsStatesAndSwitches) {
  qzPointer<qzGeometry> geometry(sampleGeometry());
  // The switches expected after loading, which differ from the saved 1, 0, 1 where the version
  // cannot carry them.
  struct Case {
    qzStreamVersion version;
    bool bone, discard, occluder;
  };
  // 5.20 records carry a discard switch that is read back as on; 5.10 ones
  // have no discard or occluder switch; 4.7 ones not even a bone.
  for (const Case& c : {Case{{6, 32}, true, false, true}, Case{{6, 5}, true, false, true},
                        Case{{5, 23}, true, false, true}, Case{{5, 20}, true, true, false},
                        Case{{5, 10}, true, true, false}, Case{{4, 7}, false, true, false}}) {
    // Only the minor number is traced, which is enough because no two cases share one.
    SCOPED_TRACE(c.version.GetMinor());
    qzPointer<qzGeometry> loaded = load<qzGeometry>(save(geometry, c.version), c.version);
    ASSERT_NE(loaded, nullptr);
    // Equals does not cover these switches: at 5.20 discard loads as true against a saved false,
    // yet the objects are still expected to compare equal.
    EXPECT_EQ(loaded->isBone(), c.bone);
    EXPECT_EQ(loaded->isDiscard(), c.discard);
    EXPECT_EQ(loaded->isOccluder(), c.occluder);
    EXPECT_EQ(loaded->GetName(), "part");
    EXPECT_EQ(loaded->GetCastShadow(), c.version >= qzStreamVersion(4, 8));
    // Stops the test on a wrong count, so that indexes 0 and 1 are valid below.
    ASSERT_EQ(loaded->getGlobalStateQuantity(), 2);
    EXPECT_TRUE(loaded->getGlobalState(0)->IsDerived(qz::qzMaterialState::TYPE));
    EXPECT_TRUE(loaded->getGlobalState(1)->IsDerived(qz::qzTextureState::TYPE));
    // The cast-shadow switch is what a 4.7 record cannot carry.
    EXPECT_EQ(loaded->Equals(geometry), c.version >= qzStreamVersion(4, 8));
  }
}

TEST_F(GeometryStreamTest, GenericGeometryRoundTripsItsQuadsAndStrips) {
  qzPointer<qzGenericGeometry> geometry(qzGenericGeometry::NewTrianglesAndQuads(
      vertexBuffer(cubeCorners(), {.normals = true}), indexBuffer({0, 1, 2}), indexBuffer(cubeQuads())));
  // The null second strip is deliberate input: it must keep its place through a round trip, so the
  // loaded list still has two entries.
  qzPointer<qzGenericGeometry> strips(qzGenericGeometry::NewQuadStrips(
      vertexBuffer(cubeCorners()), {indexBuffer({0, 1, 2, 3, 4, 5}), nullptr}));
  for (qzStreamVersion version : {qzStreamVersion(6, 32), qzStreamVersion(5, 19)}) {
    qzPointer<qzGenericGeometry> loaded = load<qzGenericGeometry>(save(geometry, version), version);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetQuadQuantity(), 6);
    EXPECT_EQ(loaded->GetTriangleQuantity(), 1);
    // Recomputes the normals from the loaded indices. Corner 7 is not in the lone triangle 0, 1,
    // 2, so its result depends on the quads alone; (-k, k, k) with k about 0.577 has length 1.
    loaded->UpdateModelNormals();
    const float k = 1.0f / std::sqrt(3.0f);
    expectNear(loaded->getVertexBuffer()->Normal3(7), tVec(-k, k, k), 1e-4f);

    qzPointer<qzGenericGeometry> loadedStrips = load<qzGenericGeometry>(save(strips, version), version);
    ASSERT_NE(loadedStrips, nullptr);
    ASSERT_EQ(loadedStrips->getQuadStrips().size(), 2u);
    EXPECT_EQ(loadedStrips->getQuadStrips()[0]->GetIndexQuantity(), 6);
    EXPECT_EQ(loadedStrips->getQuadStrips()[1], nullptr);
  }
}

TEST_F(GeometryStreamTest, ClassesBuiltInCodeHaveNoFactory) {
  qzPointer<qz::qzSelectionCube> cube(new qz::qzSelectionCube());
  LogCapture quiet;
  // Loading as qzObject, the base of both classes, keeps a type mismatch from causing the null.
  // The size test already shows that both classes save non-empty bytes at 6.32.
  EXPECT_EQ(load<qz::qzObject>(save(cube, {6, 32}), {6, 32}), nullptr);
  qzPointer<qz::qzLine> line(new qz::qzLine(2u));
  EXPECT_EQ(load<qz::qzObject>(save(line, {6, 32}), {6, 32}), nullptr);
}

TEST_F(GeometryStreamTest, ADamagedStreamCannotPutForeignObjectsInStateSlots) {
  // Swap the material key for the vertex buffer's: the slot stays empty.
  qzPointer<qzGeometry> geometry(sampleGeometry());
  std::string bytes = save(geometry, {6, 32});
  const auto key = [](const qzRttiInterface* object) {
    const auto value = std::uint64_t(reinterpret_cast<std::uintptr_t>(object));
    return std::string(reinterpret_cast<const char*>(&value), 8);
  };
  const std::string material = key(geometry->getGlobalState(0));
  const std::size_t at = bytes.find(material);
  ASSERT_NE(at, std::string::npos);
  // The replacement is also 8 bytes, so nothing after it shifts, and it names a real object in the
  // stream, only of the wrong kind for a state. Only the first occurrence of the key changes.
  bytes.replace(at, 8, key(geometry->getVertexBuffer().get()));
  LogCapture quiet;
  qzPointer<qzGeometry> loaded = load<qzGeometry>(bytes, {6, 32});
  ASSERT_NE(loaded, nullptr);
  // The rest of the geometry still loads. The rejected state leaves no gap, so the texture state
  // moves from index 1 to index 0.
  EXPECT_EQ(loaded->getGlobalStateQuantity(), 1);
  EXPECT_TRUE(loaded->getGlobalState(0)->IsDerived(qz::qzTextureState::TYPE));
}

} // namespace
