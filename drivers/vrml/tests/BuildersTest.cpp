// What the node builders make of each node type, and the indexed face
// set's faces, checks and weld.

#include "IndexedFaceSetBuilder.h"
#include "VrmlLoadSupport.h"

#include <qzSceneGraph/qzLODNode.h>
#include <qzSceneGraph/qzMeshUtils.h>
#include <qzSceneGraph/qzXRefNode.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using qztest::kHeader;

// Loads the header followed by body and returns the first geometry found, or null when nothing was
// built. The load result goes to the caller's loaded, replacing what was there, so the messages
// read after a call belong to that call's text. The check of loaded.ok is an EXPECT because
// gtest's ASSERT macros need a function returning void.
qz::qzGeometry* geometryOf(const std::string& body, qztest::Loaded& loaded) {
  loaded = qztest::loadText(kHeader + body);
  EXPECT_TRUE(loaded.ok);
  return qztest::firstGeometry(qztest::rootOf(loaded));
}

// Axis-aligned bounds that start inside out, so that the first vertex replaces both ends. A
// geometry without vertices leaves low above high, which then fails the comparison instead of
// passing as a zero extent.
struct Extent {
  Wm4::Vector3<float> low{1e30f, 1e30f, 1e30f};
  Wm4::Vector3<float> high{-1e30f, -1e30f, -1e30f};
};

// Grows the bounds over the vertex positions, whether or not a triangle uses them. The vertex
// buffer is dereferenced without a test, so the geometry must have one.
Extent extentOf(const qz::qzGeometry& geometry) {
  Extent extent;
  const qz::qzVertexBuffer& vertices = *geometry.getVertexBuffer();
  for (int v = 0; v < vertices.GetVertexQuantity(); ++v)
    for (int i = 0; i < 3; ++i) {
      extent.low[i] = std::min(extent.low[i], vertices.Position3(v)[i]);
      extent.high[i] = std::max(extent.high[i], vertices.Position3(v)[i]);
    }
  return extent;
}

TEST(VrmlBuilders, PrimitivesTakeTheirSizesAndDefaults) {
  struct Case {
    const char* body;
    Wm4::Vector3<float> halfExtent; // zero: nothing built
  };
  // The missing field takes its default: "radius 3" gives a half extent of 1 in y, so the default
  // height is 2 and the axis is y, and "height 5" gives 2.5 with a default radius of 1. An unknown
  // field leaves the box at its default size of 2 2 2. One zero side is enough for a box not to be
  // built, and a Sphere without a radius builds nothing either.
  const Case cases[] = {
      {"Shape { geometry Box { size 2 4 6 } }", {1, 2, 3}},
      {"Shape { geometry Box { unknown 1 } }", {1, 1, 1}},
      {"Shape { geometry Box { size 2 0 2 } }", {0, 0, 0}},
      {"Shape { geometry Cylinder { radius 3 } }", {3, 1, 3}},
      {"Shape { geometry Cylinder { height 5 } }", {1, 2.5f, 1}},
      {"Shape { geometry Cylinder { radius 0 } }", {0, 0, 0}},
      {"Shape { geometry Sphere { radius 1 } }", {1, 1, 1}},
      {"Shape { geometry Sphere { radius -1 } }", {0, 0, 0}},
      {"Shape { geometry Sphere { } }", {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    qztest::Loaded loaded;
    qz::qzGeometry* geometry = geometryOf(c.body, loaded);
    // Zero is the table's mark for "no geometry", so the exact comparison of floats is fine: the
    // value is a literal and was never computed. The continue keeps a null geometry from reaching
    // extentOf.
    if (c.halfExtent == Wm4::Vector3<float>(0, 0, 0)) {
      EXPECT_EQ(geometry, nullptr);
      continue;
    }
    ASSERT_NE(geometry, nullptr);
    const Extent extent = extentOf(*geometry);
    // Both ends are compared, which checks the centre as well as the size: a box of the right size
    // shifted by 1 would fail here. For the sphere it also demands that the tessellation reaches
    // its full radius along all three axes.
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(extent.high[i], c.halfExtent[i], 1e-4f) << i;
      EXPECT_NEAR(extent.low[i], -c.halfExtent[i], 1e-4f) << i;
    }
  }
}

// Reads four top-level nodes, three Materials and an Appearance, and looks at the reader's own
// result list without building a scene graph file around them. The count is asserted first because
// the lines below index the list and cast its first entry without a type check.
TEST(VrmlBuilders, MaterialsStartFromTheDefaultMaterial) {
  const qztest::ReaderRun run = qztest::readText(kHeader + R"(
    Material { transparency 0.25 shininess 0.2 specularColor 1 0 0 diffuseColor 0.1 0.2 }
    Material { unknown 1 }
    Material { unknown 2 }
    Appearance { material Material { diffuseColor 1 1 1 } }
  )");
  ASSERT_TRUE(run.ok);
  // The top-level Appearance is not a result.
  ASSERT_EQ(run.objects.size(), 3u);
  const auto& changed = static_cast<const qz::qzMaterialState&>(*run.objects[0]);
  // Alpha is one minus the transparency, 1 - 0.25 = 0.75, and the shininess is scaled by 100, so
  // 0.2 becomes 20.
  EXPECT_FLOAT_EQ(changed.getAlpha(), 0.75f);
  EXPECT_FLOAT_EQ(changed.getShininess(), 20.0f);
  EXPECT_EQ(changed.getSpecular(), Wm4::ColorRGB(1, 0, 0));
  EXPECT_FLOAT_EQ(changed.getSpecularLevel(), 1.0f);
  // Two numbers are no colour: the default's stays.
  EXPECT_EQ(changed.getDiffuse(), qz::qzMaterialState().getDiffuse());
  // Nodes that change nothing share the clone of the default.
  EXPECT_EQ(run.objects[1].get(), run.objects[2].get());
  // A Material that sets fields must get an object of its own; writing them into the shared clone
  // would change the look of the nodes that use it.
  EXPECT_NE(run.objects[1].get(), run.objects[0].get());
}

// The load has to work with no default material to clone. The field that the file gives is still
// applied, 0.5 x 100 = 50, and the diffuse colour, which the file leaves out, is that of a newly
// constructed material state.
TEST(VrmlBuilders, WithoutADefaultMaterialMaterialsStartFresh) {
  qztest::ScopedTempDir dir;
  qztest::writeFile(dir.file("scene.wrl"),
                    kHeader + "Shape { appearance Appearance { material Material { shininess 0.5 } }"
                              " geometry Box { size 1 1 1 } }");
  qz::qzVrmlMeshDriver driver;
  driver.setDefaultMaterial(nullptr);
  const qztest::Loaded loaded = qztest::loadPath(driver, dir.file("scene.wrl"));
  ASSERT_TRUE(loaded.ok);
  qz::qzGeometry* box = qztest::firstGeometry(qztest::rootOf(loaded));
  ASSERT_NE(box, nullptr);
  ASSERT_NE(box->editMaterialState(false), nullptr);
  EXPECT_FLOAT_EQ(box->editMaterialState(false)->getShininess(), 50.0f);
  EXPECT_EQ(box->editMaterialState(false)->getDiffuse(), qz::qzMaterialState().getDiffuse());
}

// Pins the order in which the fields act on a point: move the centre to the origin, undo the scale
// orientation, scale, redo the orientation, rotate, move the centre back, translate. Cases that
// combine two fields give a different result when the order is changed.
TEST(VrmlBuilders, TransformsComposeTheirFields) {
  struct Case {
    const char* fields;
    Wm4::Vector3<float> moved; // where the node puts (1, 0, 0)
  };
  // Traced for (1, 0, 0): in "scale 2 3 4 translation 0 0 1" the scale comes first, giving (2, 0,
  // 0) and then (2, 0, 1); a scaled translation would end at z = 4. With the centre at 1 0 0 the
  // point is its own pivot and stays. With the scale orientation turned by 90 degrees the point is
  // taken to (0, -1, 0), where a scale along x does nothing, and is then turned back to (1, 0, 0).
  const Case cases[] = {
      {"translation 1 0 0 center 0 1 0", {2, 0, 0}},
      {"rotation 0 0 1 1.5707963", {0, 1, 0}},
      // The axis need not be of unit length; a zero axis turns nothing.
      {"rotation 0 0 3 1.5707963", {0, 1, 0}},
      {"rotation 0 0 0 1.5707963", {1, 0, 0}},
      {"scale 2 2 2", {2, 0, 0}},
      {"scale 2 3 4 translation 0 0 1", {2, 0, 1}},
      {"rotation 0 0 1 1.5707963 center 1 0 0", {1, 0, 0}},
      {"scale 2 1 1 scaleOrientation 0 0 1 1.5707963", {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    const qztest::Loaded loaded = qztest::loadText(
        kHeader + "Transform { " + c.fields + " children [ Shape { geometry Box { size 1 1 1 } } ] }");
    ASSERT_TRUE(loaded.ok);
    qz::qzSpatial* root = qztest::rootOf(loaded);
    ASSERT_NE(root, nullptr);
    // The single top-level Transform is itself the root, so the root's local transform is the
    // composition under test. The Shape below it is there to give the node content and plays no
    // part in the numbers.
    const Wm4::Vector3<float> moved = root->getLocalTransform().ApplyForward(Wm4::Vector3<float>(1, 0, 0), true);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(moved[i], c.moved[i], 1e-5f) << i;
  }
}

// Checks which grouping nodes become children of the root and how the urls of an Inline are
// resolved. The scene is loaded from a path, not from text, because relative urls are looked up
// beside the scene file.
TEST(VrmlBuilders, GroupsLevelsSwitchesAndInlines) {
  qztest::ScopedTempDir dir;
  // The part holds nothing but the header. Its content does not matter, since the reference to it
  // is not loaded with the scene; that the file exists does, because it decides the path stored
  // below.
  qztest::writeFile(dir.file("part.wrl"), kHeader);
  const std::string text = kHeader + R"(
    Anchor { url "elsewhere" children [ Shape { geometry Box { size 1 1 1 } } Shape { geometry Sphere { radius 1 } } ] }
    LOD { range [ 10 20 ] level [ Shape { geometry Box { size 1 1 1 } } Group { children [] } Shape { geometry Box { size 1 1 1 } } ] }
    Switch { whichChoice 0 choice [ Shape { geometry Box { size 1 1 1 } } ] }
    Inline { url "part.wrl" }
    Inline { url "absent.wrl" }
    Inline { url [ "part.wrl" "/abs/other.wrl" ] }
  )";
  qztest::writeFile(dir.file("scene.wrl"), text);
  qz::qzVrmlMeshDriver driver;
  const qztest::Loaded loaded = qztest::loadPath(driver, dir.file("scene.wrl"));
  ASSERT_TRUE(loaded.ok);
  qz::qzSpatial* root = qztest::rootOf(loaded);
  ASSERT_NE(root, nullptr);
  // Six top-level nodes give five children: the Switch adds none, although its whichChoice names
  // an existing entry. The indices below count without it, so the three Inlines are children 2, 3
  // and 4.
  ASSERT_EQ(static_cast<qz::qzNode*>(root)->getNbChildren(), 5);

  EXPECT_EQ(static_cast<qz::qzNode*>(qztest::childOf(root, 0))->getNbChildren(), 2);
  qz::qzSpatial* levels = qztest::childOf(root, 1);
  ASSERT_TRUE(levels->IsDerived(qz::qzLODNode::TYPE));
  ASSERT_EQ(static_cast<qz::qzNode*>(levels)->getNbChildren(), 3);
  // The empty Group in the middle must still give a child. If it were dropped, the third level
  // would move to index 1 and no longer line up with the ranges 10 and 20.
  for (int i = 0; i < 3; ++i) EXPECT_NE(qztest::childOf(levels, i), nullptr) << i;

  const auto referenceOf = [](qz::qzSpatial* spatial) {
    EXPECT_TRUE(spatial && spatial->IsDerived(qz::qzXRefNode::TYPE));
    return static_cast<qz::qzXRefNode*>(spatial);
  };
  // A relative url that names an existing file is stored with the scene's folder in front, one
  // that does not is kept as written, and an absolute one is unchanged. An Inline with two urls
  // becomes a node with one reference for each, in the order of the list.
  EXPECT_EQ(referenceOf(qztest::childOf(root, 2))->getUtf8FilePath(), dir.file("part.wrl"));
  EXPECT_FALSE(referenceOf(qztest::childOf(root, 2))->isLoaded());
  EXPECT_EQ(referenceOf(qztest::childOf(root, 3))->getUtf8FilePath(), "absent.wrl");
  qz::qzSpatial* both = qztest::childOf(root, 4);
  EXPECT_EQ(referenceOf(qztest::childOf(both, 0))->getUtf8FilePath(), dir.file("part.wrl"));
  EXPECT_EQ(referenceOf(qztest::childOf(both, 1))->getUtf8FilePath(), "/abs/other.wrl");
}

// Covers the sharing of materials through DEF and USE, the sharing of one image between two
// textures, and the fall through a url list to the first image that loads.
TEST(VrmlBuilders, ShapesCarryTheirAppearanceAndImagesLoadOnce) {
  qztest::ScopedTempDir dir;
  std::filesystem::copy_file(QZ_VRML_FIXTURES "/checker_0.png", dir.file("checker.png"));
  const std::string text = kHeader + R"(
    Shape { appearance Appearance { material DEF Red Material { diffuseColor 1 0 0 }
                                    texture ImageTexture { url "checker.png" repeatS FALSE } }
            geometry Box { size 1 1 1 } }
    Shape { appearance Appearance { material USE Red
                                    texture ImageTexture { url [ "gone.png" "checker.png" ] } }
            geometry Sphere { radius 1 } }
  )";
  qztest::writeFile(dir.file("scene.wrl"), text);
  qz::qzVrmlMeshDriver driver;
  const qztest::Loaded loaded = qztest::loadPath(driver, dir.file("scene.wrl"));
  ASSERT_TRUE(loaded.ok);
  EXPECT_EQ(loaded.messages, (std::vector<qztest::Message>{{3, 7, "gone.png"}}));
  qz::qzSpatial* root = qztest::rootOf(loaded);
  auto* box = static_cast<qz::qzGeometry*>(qztest::childOf(root, 0));
  auto* sphere = static_cast<qz::qzGeometry*>(qztest::childOf(root, 1));
  ASSERT_NE(box, nullptr);
  ASSERT_NE(sphere, nullptr);
  qz::qzMaterialState* red = box->editMaterialState(false);
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(red->getDiffuse(), Wm4::ColorRGB(1, 0, 0));
  // Compares pointers, not colours: USE must give the very object that DEF made, so that a later
  // change of the material shows on both shapes.
  EXPECT_EQ(sphere->editMaterialState(false), red);
  qz::qzTextureState* boxTextures = box->editTextureState(false);
  qz::qzTextureState* sphereTextures = sphere->editTextureState(false);
  ASSERT_NE(boxTextures, nullptr);
  ASSERT_NE(sphereTextures, nullptr);
  ASSERT_EQ(boxTextures->getNbTexture(), 1);
  // One texture, not two: the url list offers alternatives for the same image and does not stack
  // textures.
  ASSERT_EQ(sphereTextures->getNbTexture(), 1);
  const qz::qzTexture* first = boxTextures->getTexture(0);
  // Index 0 is the S direction, clamped by repeatS FALSE; index 1 is T, which the file does not
  // mention and which therefore repeats.
  EXPECT_EQ(first->GetWrapType(0), qz::qzTexture::CLAMP);
  EXPECT_EQ(first->GetWrapType(1), qz::qzTexture::REPEAT);
  // One image for the two references of one file.
  EXPECT_EQ(first->GetImage(), sphereTextures->getTexture(0)->GetImage());
}

// One row of the face table below. The fields are pasted into the braces of an IndexedFaceSet, and
// vertices is the count after the weld.
struct FaceCase {
  const char* name;
  std::string fields;
  int triangles; // 0: nothing built
  int vertices;
};

// Checks how the flat index list is cut into faces, which faces are dropped and what rejects the
// whole set. A face with too few distinct corners costs that face alone, while an index that is
// out of range or not an integer costs the whole geometry, even when an earlier face was good.
TEST(VrmlFaceSets, FacesBecomeWeldedTriangles) {
  const std::string square = "coord Coordinate { point [0 0 0, 1 0 0, 1 1 0, 0 1 0, 0 0 1, 1 0 1] }\n";
  const std::string cube =
      "coord Coordinate { point [0 0 0, 1 0 0, 1 1 0, 0 1 0, 0 0 1, 1 0 1, 1 1 1, 0 1 1] }\n"
      "coordIndex [0 3 2 1 -1, 4 5 6 7 -1, 0 1 5 4 -1, 1 2 6 5 -1, 2 3 7 6 -1, 3 0 4 7 -1]";
  // In the discarded-face case, 0 1 0 1 0 has five corners but two distinct points, so it goes and
  // the faces 0 1 2 and 2 3 0 remain: 2 triangles on 4 points. Points that no kept face uses give
  // no vertex, which is why one triangle of the six-point list has 3 vertices. The cube's 6
  // quadrilaterals give 12 triangles on 8 welded points.
  const FaceCase cases[] = {
      {"one triangle", square + "coordIndex [0 1 2 -1]", 1, 3},
      {"a quadrilateral", square + "coordIndex [0 1 2 3 -1]", 2, 4},
      {"the last face without a final -1", square + "coordIndex [0 1 2 -1 0 2 3]", 2, 4},
      {"only one face, no -1", square + "coordIndex [0 1 2 3]", 2, 4},
      {"two corners, then a triangle", square + "coordIndex [0 1 -1 3 4 5 -1]", 1, 3},
      {"a discarded face between kept ones", square + "coordIndex [0 1 2 -1 0 1 0 1 0 -1 2 3 0 -1]", 2, 4},
      {"a cube", cube, 12, 8},
      {"an index below -1", square + "coordIndex [0 1 2 -1 0 -2 3 -1]", 0, 0},
      {"an index equal to the point count", square + "coordIndex [0 1 6 -1]", 0, 0},
      {"only -1", square + "coordIndex [-1 -1]", 0, 0},
      {"only a two-corner face", square + "coordIndex [0 1 -1]", 0, 0},
      {"float indices", square + "coordIndex [0 1 2.0 -1]", 0, 0},
      {"no points", "coordIndex [0 1 2 -1]", 0, 0},
  };
  for (const FaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    qztest::Loaded loaded;
    qz::qzGeometry* geometry = geometryOf("Shape { geometry IndexedFaceSet {\n" + c.fields + "\n} }", loaded);
    if (c.triangles == 0) {
      EXPECT_EQ(geometry, nullptr);
      continue;
    }
    ASSERT_NE(geometry, nullptr);
    // The index buffer is a plain triangle list, three indices for each triangle with no
    // separators, so its length gives the triangle count.
    EXPECT_EQ(geometry->getIndexBuffer()->GetIndexQuantity(), 3 * c.triangles);
    EXPECT_EQ(geometry->getVertexBuffer()->GetVertexQuantity(), c.vertices);
  }
}

// The summed unsigned area of a geometry's triangles (in the z = 0 plane)
// and whether they all turn the same way: a cut of a simple polygon covers
// it once, a fan from a corner that does not see the others overlaps.
struct Cover {
  double area = 0.0;
  bool oneWay = true;
};

// Takes the cross product of two edges of each triangle, which is twice its signed area. For the
// notched polygon below, a fan from corner 0 gives +4, +4 and -2, so the area is 2 + 2 + 1 = 5 and
// the last triangle turns the other way. The z coordinates are ignored.
Cover coverOf(const qz::qzGeometry& geometry) {
  const qz::qzVertexBuffer& vertices = *geometry.getVertexBuffer();
  const qz::qzIndexBuffer& indices = *geometry.getIndexBuffer();
  Cover cover;
  int sign = 0;
  for (int t = 0; t + 2 < indices.GetIndexQuantity(); t += 3) {
    const Wm4::Vector3<float> a = vertices.Position3(indices[t]),
                              b = vertices.Position3(indices[t + 1]),
                              c = vertices.Position3(indices[t + 2]);
    const double twice = double(b[0] - a[0]) * (c[1] - a[1]) - double(b[1] - a[1]) * (c[0] - a[0]);
    cover.area += std::fabs(twice) / 2.0;
    const int s = twice > 0 ? 1 : twice < 0 ? -1 : 0;
    // A triangle of no area has no direction, so it neither breaks the run nor sets the sign that
    // later ones are compared with.
    if (sign != 0 && s != 0 && s != sign) cover.oneWay = false;
    if (s != 0) sign = s;
  }
  return cover;
}

// The fields of a regular polygon on the unit circle, counter-clockwise in z = 0. With close false
// the index list ends without its -1. std::to_string keeps six decimals, which is well within the
// area tolerance used by the caller.
std::string ring(int corners, bool close) {
  std::string points = "coord Coordinate { point [", index = "coordIndex [";
  for (int k = 0; k < corners; ++k) {
    const double angle = 2.0 * M_PI * k / corners;
    points += std::to_string(std::cos(angle)) + " " + std::to_string(std::sin(angle)) + " 0,";
    index += std::to_string(k) + " ";
  }
  return points + "] }\n" + index + (close ? "-1]" : "]");
}

// Faces of more than four corners, cut either as a fan or by clipping. A face of n corners gives n
// - 2 triangles both ways, so the count cannot tell the two apart; the area and the turning
// direction do.
TEST(VrmlFaceSets, PolygonsOfAnySizeBecomeTheirTriangles) {
  // A square of side 2 with a notch to (1 1) at its top; corner 0 does not
  // see corner 3, so its fan overlaps (area 5, not 3).
  const std::string notched = "coord Coordinate { point [0 2 0, 0 0 0, 2 0 0, 2 2 0, 1 1 0] }\n"
                              "coordIndex [0 1 2 3 4 -1]\n";
  // Convex, with an area of 7: the shoelace terms are 0, 2, 8, 4 and 0, and half their sum of 14
  // is 7. Its first three points alone make a triangle of area 1, the figure for the kept triangle
  // below.
  const std::string pentagon = "coord Coordinate { point [0 0 0, 2 0 0, 3 1 0, 1 3 0, -1 1 0] }\n";
  const double dodecagonArea = 3.0; // 12 corners on the unit circle: 3 sin(30) x 2
  struct Case {
    const char* name;
    std::string fields;
    int triangles; // 0: nothing built
    double area;
    bool oneWay;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"a convex pentagon", pentagon + "coordIndex [0 1 2 3 4 -1]", 3, 7.0, true, {}},
      {"a convex pentagon clipped",
       pentagon + "coordIndex [0 1 2 3 4 -1] convex FALSE",
       3,
       7.0,
       true,
       {}},
      {"a regular 12-gon", ring(12, true), 10, dodecagonArea, true, {}},
      {"a regular 12-gon without its final -1", ring(12, false), 10, dodecagonArea, true, {}},
      {"a non-convex pentagon", notched + "convex FALSE", 3, 3.0, true, {}},
      {"a non-convex pentagon said to be convex is a fan", notched, 3, 5.0, false, {}},
      {"five coincident corners",
       pentagon + "coordIndex [1 1 1 1 1 -1]",
       0,
       0.0,
       true,
       {"Face discarded  between lines 2 and 5 (5 corners)"}},
      {"two distinct corners",
       pentagon + "coordIndex [0 1 0 1 0 1 -1] convex FALSE",
       0,
       0.0,
       true,
       {"Face discarded  between lines 2 and 5 (6 corners)"}},
      {"corners on one line",
       "coord Coordinate { point [0 0 0, 1 1 1, 2 2 2, 3 3 3, 4 4 4] } coordIndex [0 1 2 3 4 -1]",
       0,
       0.0,
       true,
       {"Face discarded  between lines 2 and 4 (5 corners)"}},
      {"a dropped polygon beside a kept triangle",
       pentagon + "coordIndex [0 1 2 -1 3 3 3 3 3 -1]",
       1,
       1.0,
       true,
       {"Face discarded  between lines 2 and 5 (5 corners)"}},
      {"an infinite coordinate",
       "coord Coordinate { point [0 0 0, 1 0 0, 1 1 0, 1e400 1 0, 0 1 0] } coordIndex [0 1 2 3 4] "
       "convex FALSE",
       3,
       -1.0,
       true,
       {"Face with a non-finite coordinate kept as a fan  between lines 2 and 4 (5 corners)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qztest::Loaded loaded;
    qz::qzGeometry* geometry =
        geometryOf("Shape { geometry IndexedFaceSet {\n" + c.fields + "\n} }", loaded);
    std::vector<std::string> messages;
    for (const qztest::Message& m : loaded.messages) messages.push_back(m.text);
    // Compared before the early exit below, so that a set which builds nothing must still say why.
    // The whole text has to match, including the two spaces before "between".
    EXPECT_EQ(messages, c.messages);
    if (c.triangles == 0) {
      EXPECT_EQ(geometry, nullptr);
      continue;
    }
    ASSERT_NE(geometry, nullptr);
    EXPECT_EQ(geometry->getIndexBuffer()->GetIndexQuantity(), 3 * c.triangles);
    // With an infinite coordinate the area is not a finite number and no tolerance could be
    // applied to it. The triangle count has been checked by then.
    if (c.area < 0) continue;
    const Cover cover = coverOf(*geometry);
    // The tolerance is relative to the expected area. The rows with an area of 0 build nothing and
    // have left the loop already.
    EXPECT_NEAR(cover.area, c.area, 1e-4 * c.area);
    EXPECT_EQ(cover.oneWay, c.oneWay);
  }
}

// Attributes have to follow their corners through the clipping of a large face, and the index
// lists of the attributes may end with or without a final -1 whatever the coordinate list does.
TEST(VrmlFaceSets, APolygonKeepsItsAttributesAndItsLastFaceItsIndexLists) {
  // A hexagon and a triangle, the last without its final -1 in the
  // coordinate list or in the attribute lists.
  const std::string points =
      "coord Coordinate { point [0 0 0, 2 0 0, 3 1 0, 2 2 0, 0 2 0, -1 1 0, 5 5 0] }\n"
      "coordIndex [0 1 2 3 4 5 -1, 1 6 2]\n";
  struct Case {
    const char* name;
    std::string fields;
    bool colors;
    bool texCoords;
    int vertices; // points 1 and 2 split where the two faces give them different entries
  };
  // The hexagon gives points 1 and 2 entry 0 and the triangle gives them entry 1, so both points
  // split and 7 points become 9 vertices. Colours per face split nothing. An attribute list that
  // does not cover both faces is left out, and the geometry is built without it.
  const Case cases[] = {
      {"colours by index, final -1 in neither",
       "color Color { color [1 0 0, 0 1 0] } colorIndex [0 0 0 1 1 1 -1 1 1 1]", true, false, 9},
      {"colours by index, final -1 in the colours only",
       "color Color { color [1 0 0, 0 1 0] } colorIndex [0 0 0 1 1 1 -1 1 1 1 -1]", true, false, 9},
      {"colours per face", "colorPerVertex FALSE color Color { color [1 0 0, 0 1 0] }", true, false,
       7},
      {"too few colours per face", "colorPerVertex FALSE color Color { color [1 0 0] }", false,
       false, 7},
      {"texture coordinates by index",
       "texCoord TextureCoordinate { point [0 0, 1 1] } texCoordIndex [0 0 0 1 1 1 -1 1 1 1 -1]",
       false, true, 9},
      {"a texture index list one face short",
       "texCoord TextureCoordinate { point [0 0, 1 1] } texCoordIndex [0 0 0 1 1 1 -1]", false,
       false, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qztest::Loaded loaded;
    qz::qzGeometry* geometry = geometryOf(
        "Shape { geometry IndexedFaceSet {\n" + points + c.fields + "\nconvex FALSE } }", loaded);
    ASSERT_NE(geometry, nullptr);
    // Four triangles from the hexagon and one from the triangle.
    EXPECT_EQ(geometry->getIndexBuffer()->GetIndexQuantity(), 3 * 5);
    const qz::qzVertexBuffer& vertices = *geometry->getVertexBuffer();
    EXPECT_EQ(vertices.GetAttributes().HasColor(0), c.colors);
    EXPECT_EQ(vertices.GetAttributes().HasTCoord(0), c.texCoords);
    EXPECT_EQ(vertices.GetVertexQuantity(), c.vertices);
  }
}

// Guards the time taken by very large faces in three loads: far past the clipping limit, large but
// without any area, and exactly at the limit.
TEST(VrmlFaceSets, HugePolygonsStayBounded) {
  // A million corners zigzagging round a circle (every other one reflex),
  // not said to be convex: past the clipping limit the face stays a fan,
  // with a message, in linear time (clipping it would take hours).
  constexpr int kCorners = 1000000;
  std::string text = "Shape { geometry IndexedFaceSet { convex FALSE coord Coordinate { point [";
  // A point line takes at most 22 characters and its index at most 7, so 40 for each corner holds
  // the whole text without growing it on the way.
  text.reserve(40u * kCorners);
  for (int k = 0; k < kCorners; ++k) {
    const double angle = 2.0 * M_PI * k / kCorners, radius = k % 2 ? 0.5 : 1.0;
    text += std::to_string(radius * std::cos(angle)) + " " + std::to_string(radius * std::sin(angle)) + " 0\n";
  }
  text += "] } coordIndex [";
  // No -1 is written: the end of the list has to close the face.
  for (int k = 0; k < kCorners; ++k) text += std::to_string(k) + " ";
  text += "] } }";
  qztest::Loaded loaded;
  qz::qzGeometry* geometry = geometryOf(text, loaded);
  ASSERT_NE(geometry, nullptr);
  EXPECT_EQ(geometry->getIndexBuffer()->GetIndexQuantity(), 3 * (kCorners - 2));
  ASSERT_EQ(loaded.messages.size(), 1u);
  EXPECT_NE(loaded.messages[0].text.find("too large to clip kept as a fan"), std::string::npos);

  // All corners coincide: dropped after one linear look.
  text = "Shape { geometry IndexedFaceSet { convex FALSE coord Coordinate { point [1 1 1] } "
         "coordIndex [";
  // One point named a million times, so the size of the face comes from its corners and not from
  // its points.
  for (int k = 0; k < kCorners; ++k) text += "0 ";
  text += "] } }";
  EXPECT_EQ(geometryOf(text, loaded), nullptr);
  ASSERT_EQ(loaded.messages.size(), 1u);
  // rfind with position 0 can match at the start of the text alone, which makes this a test of the
  // prefix.
  EXPECT_EQ(loaded.messages[0].text.rfind("Face discarded", 0), 0u);

  // At the limit, a zigzag ring is clipped, still quickly.
  const int n = int(qz::qzMeshUtils::kPolygonClipLimit);
  text = "Shape { geometry IndexedFaceSet { convex FALSE coord Coordinate { point [";
  for (int k = 0; k < n; ++k) {
    const double angle = 2.0 * M_PI * k / n, radius = k % 2 ? 0.5 : 1.0;
    text += std::to_string(radius * std::cos(angle)) + " " +
            std::to_string(radius * std::sin(angle)) + " 0\n";
  }
  text += "] } coordIndex [";
  for (int k = 0; k < n; ++k) text += std::to_string(k) + " ";
  text += "] } }";
  geometry = geometryOf(text, loaded);
  ASSERT_NE(geometry, nullptr);
  // A face kept as a fan for its size would leave a message here, and the in-and-out ring would
  // give it triangles that turn both ways, so these two checks together show that the clipping
  // took place.
  EXPECT_TRUE(loaded.messages.empty());
  EXPECT_TRUE(coverOf(*geometry).oneWay);
}

// The set has no Normal node, so the normals are computed from the faces. Each corner of the cube
// is shared by three faces and stays one vertex, so its normal blends three directions and is
// tested by length and side, not by exact value.
TEST(VrmlFaceSets, TheCubeGetsComputedUnitNormalsAndItsOwnTriangles) {
  qztest::Loaded loaded;
  qz::qzGeometry* cube = geometryOf(R"(Shape { geometry IndexedFaceSet {
      coord Coordinate { point [0 0 0, 1 0 0, 1 1 0, 0 1 0, 0 0 1, 1 0 1, 1 1 1, 0 1 1] }
      coordIndex [0 3 2 1 -1, 4 5 6 7 -1, 0 1 5 4 -1, 1 2 6 5 -1, 2 3 7 6 -1, 3 0 4 7 -1] } })",
                                    loaded);
  ASSERT_NE(cube, nullptr);
  const qz::qzVertexBuffer& vertices = *cube->getVertexBuffer();
  const qz::qzIndexBuffer& indices = *cube->getIndexBuffer();
  // Vertices are numbered in the order of their points; the first face's
  // two triangles keep their corners.
  for (int v = 0; v < 8; ++v) {
    EXPECT_NEAR(vertices.Normal3(v).Length(), 1.0f, 1e-5f) << v;
    // Outward: the normal points away from the cube's centre.
    EXPECT_GT(vertices.Normal3(v).Dot(vertices.Position3(v) - Wm4::Vector3<float>(0.5f, 0.5f, 0.5f)), 0.0f);
  }
  // The first face, 0 3 2 1, cut as a fan from its first corner. Had the vertices been numbered in
  // the order of their first use, the indices would read 0 1 2 0 2 3.
  const int first[6] = {0, 3, 2, 0, 2, 1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(indices[i], first[i]) << i;
  EXPECT_FALSE(vertices.GetAttributes().HasColor(0));
  EXPECT_FALSE(vertices.GetAttributes().HasTCoord(0));
}

// An attribute whose lists do not match the faces is dropped without a message being checked and
// without losing the geometry. The two triangles share points 1 and 2, so 4 vertices mean that
// nothing split.
TEST(VrmlFaceSets, AttributesAreUsedOnlyWhenTheyFitTheFaces) {
  const std::string points =
      "coord Coordinate { point [0 0 0, 1 0 0, 0 1 0, 1 1 0] }\ncoordIndex [0 1 2 -1, 1 3 2 -1]\n";
  struct Case {
    const char* name;
    std::string fields;
    bool colors;
    bool texCoords;
    int vertices;
  };
  // In "colours by index", point 1 gets colour 1 from the first face and 0 from the second and
  // splits, while point 2 gets 0 from both and stays whole: 5 vertices. The misplaced -1 keeps the
  // list at 8 entries, so comparing lengths would not catch it. The longer texture list matches
  // for 8 entries and is refused for its ninth.
  const Case cases[] = {
      {"colours per vertex", "color Color { color [1 0 0, 0 1 0, 0 0 1, 1 1 1] }", true, false, 4},
      {"colours by index", "color Color { color [1 0 0, 0 1 0] } colorIndex [0 1 0 -1, 0 1 0 -1]", true, false, 5},
      {"misplaced colour -1", "color Color { color [1 0 0, 0 1 0] } colorIndex [0 1 0 1 -1 1 0 -1]", false, false, 4},
      {"colour index past the colours", "color Color { color [1 0 0] } colorIndex [0 0 1 -1, 0 0 0 -1]", false, false, 4},
      {"too few colours per vertex", "color Color { color [1 0 0, 0 1 0] }", false, false, 4},
      {"colours per face", "colorPerVertex FALSE color Color { color [1 0 0, 0 1 0] }", true, false, 4},
      {"too few colours per face", "colorPerVertex FALSE color Color { color [1 0 0] }", false, false, 4},
      {"a short per-face colour list", "colorPerVertex FALSE color Color { color [1 0 0, 0 1 0] } colorIndex [1]", false, false, 4},
      {"texture coordinates", "texCoord TextureCoordinate { point [0 0, 1 0, 0 1, 1 1] }", false, true, 4},
      {"a longer texture index list", "texCoord TextureCoordinate { point [0 0, 1 0, 0 1, 1 1] } texCoordIndex [0 1 2 -1 1 3 2 -1 0]", false, false, 4},
      {"a texture coordinate per corner", "texCoord TextureCoordinate { point [0 0, 1 0, 0 1, 1 1, 0.5 0.5] } texCoordIndex [0 1 2 -1, 4 3 2 -1]", false, true, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qztest::Loaded loaded;
    qz::qzGeometry* geometry =
        geometryOf("Shape { geometry IndexedFaceSet {\n" + points + c.fields + "\n} }", loaded);
    ASSERT_NE(geometry, nullptr);
    const qz::qzVertexBuffer& vertices = *geometry->getVertexBuffer();
    EXPECT_EQ(vertices.GetAttributes().HasColor(0), c.colors);
    EXPECT_EQ(vertices.GetAttributes().HasTCoord(0), c.texCoords);
    EXPECT_EQ(vertices.GetVertexQuantity(), c.vertices);
  }
}

// A value given per face is averaged over the faces that meet at a vertex, so it never splits one.
// The second half checks that a normal list which is too short gives way to computed normals.
TEST(VrmlFaceSets, PerFaceColoursAndNormalsAreMeanedOverTheirVertices) {
  const std::string points =
      "coord Coordinate { point [0 0 0, 1 0 0, 0 1 0, 1 1 0] }\ncoordIndex [0 1 2 -1, 1 3 2 -1]\n";
  qztest::Loaded loaded;
  qz::qzGeometry* geometry = geometryOf(
      "Shape { geometry IndexedFaceSet {\n" + points +
          "colorPerVertex FALSE color Color { color [1 0 0, 0 1 0] }\n"
          "normalPerVertex FALSE normal Normal { vector [0 0 1, 0 1 0] } } }",
      loaded);
  ASSERT_NE(geometry, nullptr);
  const qz::qzVertexBuffer& vertices = *geometry->getVertexBuffer();
  ASSERT_EQ(vertices.GetVertexQuantity(), 4);
  // Vertex 1 and 2 are on both faces, 0 only on the first, 3 on the second.
  EXPECT_EQ(vertices.Color3(0, 0), Wm4::ColorRGB(1, 0, 0));
  // The mean of (1, 0, 0) and (0, 1, 0); halves are exact in a float, so equality can be asked
  // for.
  EXPECT_EQ(vertices.Color3(0, 1), Wm4::ColorRGB(0.5f, 0.5f, 0));
  EXPECT_EQ(vertices.Color3(0, 3), Wm4::ColorRGB(0, 1, 0));
  EXPECT_EQ(vertices.Normal3(0), Wm4::Vector3<float>(0, 0, 1));
  // The mean is not brought back to unit length: (0, 0.5, 0.5) is about 0.707 long, unlike the
  // computed normals of the cube.
  EXPECT_EQ(vertices.Normal3(2), Wm4::Vector3<float>(0, 0.5f, 0.5f));

  // A per-face normal list shorter than the faces is not used: the normals
  // are computed (the square faces +Z).
  geometry = geometryOf("Shape { geometry IndexedFaceSet {\n" + points +
                            "normalPerVertex FALSE normal Normal { vector [0 1 0, 1 0 0] }"
                            " normalIndex [1] } }",
                        loaded);
  ASSERT_NE(geometry, nullptr);
  // The unused vectors point along +Y and +X, so a normal of +Z cannot have come from them or from
  // their mean.
  for (int v = 0; v < 4; ++v)
    EXPECT_EQ(geometry->getVertexBuffer()->Normal3(v), Wm4::Vector3<float>(0, 0, 1)) << v;
}

} // namespace
