/*
 * Writes the session's model as a STEP file by building an XCAF document from it. The components
 * are first put in an order where each comes after those it places; then each gets a label, as a
 * part or as an assembly of labels made before. Bodies are written as flat triangles from their
 * faces' meshes, sewn together by shared vertices and edges. mDocument, mShapes, mColors and
 * mLabels serve one call of write and are released at its end.
 */
#include "StepModelWriter.h"

#include "FaceTessellator.h"
#include "KitAttributeTable.h"
#include "OcctSupport.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRep_Builder.hxx>
#include <Quantity_Color.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <Standard_Failure.hxx>
#include <TCollection_ExtendedString.hxx>
#include <TDataStd_Name.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <gp_Pln.hxx>
#include <gp_Trsf.hxx>

#include <array>
#include <cstring>
#include <exception>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace cadkit {

namespace {

// Hashes the bit patterns of the three floats, so that corners can be found again by their exact
// coordinates, with no tolerance.
struct PositionHash {
  std::size_t operator()(const std::array<float, 3>& p) const {
    std::uint32_t bits[3];
    std::memcpy(bits, p.data(), sizeof(bits));
    return (static_cast<std::size_t>(bits[0]) * 73856093u) ^
           (static_cast<std::size_t>(bits[1]) * 19349663u) ^
           (static_cast<std::size_t>(bits[2]) * 83492791u);
  }
};

// Open CASCADE's XCAF update and STEP transfer take time and memory growing
// with the square of the nesting depth (1,000 levels: 4 s and 0.8 GB, twice
// as deep four times as much) and recurse per level: deeper models are
// refused rather than left to exhaust the machine.
constexpr std::size_t kMaxDepth = 1000;

// `uses` counts the triangle sides lying on the edge, which later decides whether the shell is
// closed.
struct SharedEdge {
  TopoDS_Edge edge;
  int uses = 0;
};

// The placement of an instance; an identity placement is an empty location,
// which the STEP writer needs to keep the instance's name.
TopLoc_Location placementOf(const KitObject& instance) {
  const auto& r = instance.rotation;
  const auto& t = instance.translation;
  const bool identity = r == std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1} &&
                        t == std::array<double, 3>{0, 0, 0} && instance.scale == 1;
  if (identity) return TopLoc_Location();
  const double s = instance.scale;
  gp_Trsf placement;
  // The matrix is given row by row, each row followed by its translation. The scale is multiplied
  // into the rotation: with scale 2 and no rotation the diagonal is 2, 2, 2, while the translation
  // stays unscaled.
  placement.SetValues(r[0] * s, r[1] * s, r[2] * s, t[0], r[3] * s, r[4] * s, r[5] * s, t[1],
                      r[6] * s, r[7] * s, r[8] * s, t[2]);
  return TopLoc_Location(placement);
}

void setName(const TDF_Label& label, const std::string& name) {
  // `true` makes the constructor decode the bytes as UTF-8 instead of taking each as one
  // character. An empty name leaves the label's name as it is.
  if (!name.empty()) TDataStd_Name::Set(label, TCollection_ExtendedString(name.c_str(), true));
}

} // namespace

CT_IO_ERROR StepModelWriter::write(const std::string& path) {
  const CT_OBJECT_ID main = mSession.mMainObject;
  const KitObject* root = mSession.find(main);
  if (!root || !isKindOf(root->type, CT_COMPONENT_TYPE)) return IO_ERROR_NO_MODEL;
  mDocument = newDocument();
  mShapes = XCAFDoc_DocumentTool::ShapeTool(mDocument->Main());
  mColors = XCAFDoc_DocumentTool::ColorTool(mDocument->Main());
  CT_IO_ERROR code = IO_OK;
  // writeDocument turns Open CASCADE and standard exceptions into codes itself, since none may
  // leave the thread it runs on.
  runOnLargeStack([&] { code = writeDocument(main, path); });
  // The labels and tools point into the document, so they are let go before it is closed.
  mLabels.clear();
  mShapes.Nullify();
  mColors.Nullify();
  closeDocument(mDocument);
  return code;
}

CT_IO_ERROR StepModelWriter::writeDocument(CT_OBJECT_ID main, const std::string& path) {
  CT_IO_ERROR code = IO_OK;
  try {
    // Components after everything they place, without recursion; an
    // instance that would place one of its own ancestors is left out.
    std::vector<CT_OBJECT_ID> order;
    // `open` holds the components on the current path, `done` the finished ones. If 1 places 2 and
    // 3, and 2 places 3 as well, the path goes 1, 2, 3 and the order comes out as 3, 2, 1.
    std::set<CT_OBJECT_ID> done, open;
    std::vector<std::pair<CT_OBJECT_ID, std::size_t>> stack{{main, 0}};
    open.insert(main);
    while (!stack.empty()) {
      // The stack's size is the current depth: 1000 levels pass, the 1001st is refused.
      if (stack.size() > kMaxDepth) {
        warn("the model is nested more than " + std::to_string(kMaxDepth) +
             " levels deep: not written to " + path);
        return IO_ERROR_NOT_SUPPORTED;
      }
      // These are references into the stack, and emplace_back below may move its elements. That is
      // why `next` is advanced first and the loop continues right after the push.
      auto& [id, next] = stack.back();
      const KitObject& component = *mSession.find(id);
      if (next < component.children.size()) {
        const KitObject* child = mSession.find(component.children[next++]);
        if (!child || child->type != CT_INSTANCE_TYPE) continue;
        const KitObject* placed = mSession.find(child->child);
        if (!placed || !isKindOf(placed->type, CT_COMPONENT_TYPE)) continue;
        // A finished component is not visited twice, however many instances place it. One still
        // open would close a cycle.
        if (done.count(child->child) || open.count(child->child)) continue;
        open.insert(child->child);
        stack.emplace_back(child->child, 0);
        continue;
      }
      open.erase(id);
      done.insert(id);
      order.push_back(id);
      stack.pop_back();
    }
    // The right side is evaluated before mLabels[id] creates its entry, so during labelFor neither
    // the component itself nor an ancestor of it in a cycle has a label. labelFor leaves out
    // instances of components without one.
    for (CT_OBJECT_ID id : order) mLabels[id] = labelFor(id);
    // Rebuilds the assemblies' compound shapes from their components, which has to happen before
    // the transfer reads them.
    mShapes->UpdateAssemblies();
    STEPCAFControl_Writer writer;
    writer.SetNameMode(true);
    writer.SetColorMode(true);
    if (!writer.Transfer(mDocument, STEPControl_AsIs) ||
        writer.Write(path.c_str()) != IFSelect_RetDone)
      code = IO_ERROR_WRITING_FILE;
  } catch (const Standard_Failure& failure) {
    warn(std::string("Open CASCADE failed writing ") + path + ": " + failure.GetMessageString());
    code = IO_ERROR_WRITING_FILE;
  } catch (const std::exception& failure) {
    warn(std::string("writing ") + path + " failed: " + failure.what());
    code = IO_ERROR_WRITING_FILE;
  }
  return code;
}

TDF_Label StepModelWriter::labelFor(CT_OBJECT_ID id) {
  const KitObject component = *mSession.find(id);
  std::vector<CT_OBJECT_ID> instances, bodies;
  for (CT_OBJECT_ID child : component.children) {
    const KitObject* object = mSession.find(child);
    if (!object) continue;
    if (object->type == CT_INSTANCE_TYPE && mLabels.count(object->child))
      instances.push_back(child);
    if (object->type == CT_BODY_TYPE) bodies.push_back(child);
  }
  // The bodies of a component make one part.
  auto makePart = [&]() {
    // Gathers all bodies into one compound, added with `false` so that it stays a single part and
    // is not split into an assembly. The colours wait in `made` because a body can get a label of
    // its own only once the part has one.
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    std::vector<std::pair<TopoDS_Shape, CT_COLOR_ID>> made;
    for (CT_OBJECT_ID body : bodies) {
      const TopoDS_Shape shape = facetedBody(body);
      if (shape.IsNull()) continue;
      builder.Add(compound, shape);
      made.emplace_back(shape, bodyColor(*mSession.find(body)));
    }
    const TDF_Label part = mShapes->AddShape(compound, false);
    for (const auto& [shape, color] : made)
      if (color != 0) setColor(mShapes->AddSubShape(part, shape), color);
    return part;
  };
  TDF_Label label;
  // Without instances the part itself stands for the component. Otherwise the component becomes an
  // assembly, and bodies lying beside its instances go into an extra part placed at the origin
  // under the component's name.
  if (instances.empty()) {
    label = makePart();
  } else {
    label = mShapes->NewShape();
    for (CT_OBJECT_ID id : instances) {
      const KitObject& instance = *mSession.find(id);
      const TDF_Label placed =
          mShapes->AddComponent(label, mLabels[instance.child], placementOf(instance));
      // An instance without a name of its own is called after what it places.
      const std::string instanceName = nameOf(instance);
      setName(placed, instanceName.empty() ? nameOf(*mSession.find(instance.child)) : instanceName);
      setColor(placed, colorIdOf(instance));
    }
    if (!bodies.empty()) {
      const TDF_Label part = makePart();
      setName(part, nameOf(component));
      mShapes->AddComponent(label, part, TopLoc_Location());
    }
  }
  setName(label, nameOf(component));
  setColor(label, colorIdOf(component));
  return label;
}

// Builds one shell from the triangles of all the body's faces, whether they hang on the body
// directly or on its shells. The result is a solid if the shell is closed, the bare shell if it is
// open, and a null shape if no triangle could be used.
TopoDS_Shape StepModelWriter::facetedBody(CT_OBJECT_ID bodyId) {
  std::vector<CT_OBJECT_ID> faces;
  for (CT_OBJECT_ID child : mSession.find(bodyId)->children) {
    const KitObject* object = mSession.find(child);
    if (!object) continue;
    if (object->type == CT_FACE_TYPE) faces.push_back(child);
    if (object->type == CT_SHELL_TYPE)
      for (CT_OBJECT_ID face : object->children) faces.push_back(face);
  }
  FaceTessellator tessellator(mSession);
  BRep_Builder builder;
  TopoDS_Shell shell;
  builder.MakeShell(shell);
  std::unordered_map<std::array<float, 3>, std::size_t, PositionHash> vertexIndex;
  std::vector<TopoDS_Vertex> vertices;
  std::vector<gp_Pnt> points;
  std::unordered_map<std::uint64_t, SharedEdge> edges;
  bool anyFace = false;
  auto vertexOf = [&](const float* p) {
    const std::array<float, 3> key{p[0], p[1], p[2]};
    // The index offered is the one a new vertex will have. For a known position emplace changes
    // nothing and `at` leads to the earlier vertex, so neighbouring triangles and faces share it.
    // `points` and `vertices` must grow together.
    const auto [at, added] = vertexIndex.emplace(key, vertices.size());
    if (added) {
      points.emplace_back(p[0], p[1], p[2]);
      TopoDS_Vertex vertex;
      builder.MakeVertex(vertex, points.back(), 1e-7);
      vertices.push_back(vertex);
    }
    return at->second;
  };
  auto edgeOf = [&](std::size_t a, std::size_t b) {
    // Both directions of a side give the same key. For a = 7 and b = 3 it is 3 in the upper half
    // and 7 in the lower; the edge is made from 3 to 7 and handed back reversed, so that it runs
    // from 7 to 3.
    const std::uint64_t key = (static_cast<std::uint64_t>(std::min(a, b)) << 32) | std::max(a, b);
    SharedEdge& shared = edges[key];
    if (shared.edge.IsNull())
      shared.edge =
          BRepBuilderAPI_MakeEdge(vertices[std::min(a, b)], vertices[std::max(a, b)]).Edge();
    ++shared.uses;
    return a < b ? shared.edge : TopoDS::Edge(shared.edge.Reversed());
  };
  for (CT_OBJECT_ID faceId : faces) {
    if (tessellator.tessellate(faceId) != IO_OK) continue;
    const KitMesh& mesh = mSession.find(faceId)->mesh;
    const std::uint32_t count = mesh.vertexCount();
    // Written as t + 2 < size because size - 2 would wrap round for an empty list. Of 7 indices,
    // two triangles are read and the last index is ignored.
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
      const std::uint32_t* corner = &mesh.indices[t];
      if (corner[0] >= count || corner[1] >= count || corner[2] >= count) continue;
      const std::size_t a = vertexOf(&mesh.positions[3 * corner[0]]);
      const std::size_t b = vertexOf(&mesh.positions[3 * corner[1]]);
      const std::size_t c = vertexOf(&mesh.positions[3 * corner[2]]);
      // Different mesh vertices can have the same position, as along the seam between two faces,
      // and then become one vertex here. A triangle that loses a corner this way has no area.
      if (a == b || b == c || a == c) continue;
      const gp_Vec normal = gp_Vec(points[a], points[b]).Crossed(gp_Vec(points[a], points[c]));
      // The length of the cross product is twice the triangle's area. Corners on one line give
      // nearly zero, from which gp_Dir cannot make a direction.
      if (normal.Magnitude() <= 1e-12) continue;
      TopoDS_Wire wire;
      builder.MakeWire(wire);
      builder.Add(wire, edgeOf(a, b));
      builder.Add(wire, edgeOf(b, c));
      builder.Add(wire, edgeOf(c, a));
      BRepBuilderAPI_MakeFace face(gp_Pln(points[a], gp_Dir(normal)), wire, true);
      if (!face.IsDone()) continue;
      builder.Add(shell, face.Face());
      anyFace = true;
    }
  }
  if (!anyFace) return TopoDS_Shape();
  bool closed = true;
  // In a closed shell each edge borders exactly two triangles. A tetrahedron has 4 triangles and 6
  // edges used twice; without one triangle, three edges are used once and the shell counts as
  // open.
  for (const auto& [key, shared] : edges) closed = closed && shared.uses == 2;
  if (!closed) return shell;
  shell.Closed(true);
  TopoDS_Solid solid;
  builder.MakeSolid(solid);
  builder.Add(solid, shell);
  return solid;
}

void StepModelWriter::setColor(const TDF_Label& label, CT_COLOR_ID colorId) {
  // Id 0 means no colour, and the others count from 1.
  if (label.IsNull() || colorId == 0 || colorId > mSession.mColors.size()) return;
  const CT_COLOR& color = mSession.mColors[colorId - 1];
  mColors->SetColor(
      label,
      Quantity_Color(color.red / 255.0, color.green / 255.0, color.blue / 255.0, Quantity_TOC_RGB),
      XCAFDoc_ColorSurf);
}

// A valid material's diffuse colour goes before the body's own colour. colorId may add that colour
// to the session's table, so writing a model can lengthen mColors.
CT_COLOR_ID StepModelWriter::bodyColor(const KitObject& body) const {
  for (const KitAttribute& attribute : body.attributes) {
    if (attribute.type != kMaterialAttribute || attribute.fields.empty()) continue;
    const auto* id = std::get_if<int>(&attribute.fields[0]);
    if (id && *id > 0 && static_cast<std::size_t>(*id) <= mSession.mMaterials.size())
      return mSession.colorId(mSession.mMaterials[*id - 1].diffuse);
  }
  return colorIdOf(body);
}

} // namespace cadkit
