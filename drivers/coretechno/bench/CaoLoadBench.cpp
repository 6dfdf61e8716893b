// A generated STEP assembly (2,000 distinct parts, about 2 M triangles)
// loaded through the CAD mesh driver (the I/O manager, the kit interface
// over the CAD kit stand-in, the walk, geometry buffers), beside Open
// CASCADE alone doing the same work: the XCAF read, BRepMesh with the same
// deviation and angle on one thread, and a walk over every face's
// triangulation that copies its nodes and triangles out. One run each; the
// triangle counts of both sides are reported and must agree.

#include <qzCoreTechno/qzCoreTechnoInit.h>

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzMeshManager.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSystem/qzSystemInit.h>

#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRep_Tool.hxx>
#include <IMeshTools_Parameters.hxx>
#include <Poly_Triangulation.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <gp_Trsf.hxx>

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// At about a thousand triangles each, these make the 2 M triangles. The placement below sets them
// out in 40 rows of 50.
constexpr int kParts = 2000;
// The deviation and angle both sides mesh with: the CAD kit's defaults,
// which the driver leaves in force. Spheres of radius about 10 give about a
// thousand triangles each with these.
constexpr double kSag = 0.1;
// Only `OcctLoad` passes these two values on. The driver gets no options, so if its defaults
// changed, the two triangle counts would drift apart.
constexpr double kAngleDegrees = 20;

// Writes the assembly to a temporary folder and removes it again. An empty `path` means the file
// could not be written, and both benchmarks check for that first.
struct Fixture {
  std::string folder;
  std::string path;
  Fixture() {
    // A writable array, because mkdtemp replaces the X's in place with the name of the folder it
    // made.
    char pattern[] = "/tmp/qzcaobench.XXXXXX";
    folder = ::mkdtemp(pattern) ? pattern : "/tmp";
    path = folder + "/assembly.stp";
    Handle(TDocStd_Document) document;
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
    Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
    // An empty label that becomes the assembly: each part is stored once as a shape of its own,
    // then added under this label as a placed component.
    const TDF_Label root = shapes->NewShape();
    TDataStd_Name::Set(root, "Root");
    for (int i = 0; i < kParts; ++i) {
      // Distinct radii: every part is its own product and its own mesh.
      const TDF_Label part = shapes->AddShape(BRepPrimAPI_MakeSphere(10.0 + 0.001 * i).Shape(), false);
      TDataStd_Name::Set(part, ("Part" + std::to_string(i)).c_str());
      gp_Trsf move;
      // Part 123 goes to column 23, row 2, at (575, 50, 0). The largest sphere is just under 24
      // across, so at a spacing of 25 none touch.
      move.SetTranslation(gp_Vec(25.0 * (i % 50), 25.0 * (i / 50), 0));
      shapes->AddComponent(root, part, TopLoc_Location(move));
    }
    // Rebuilds the assembly's compound shape from the components just added, before the writer
    // reads it.
    shapes->UpdateAssemblies();
    STEPCAFControl_Writer writer;
    writer.SetNameMode(true);
    if (!writer.Transfer(document, STEPControl_AsIs) || writer.Write(path.c_str()) != IFSelect_RetDone)
      path.clear();
    XCAFApp_Application::GetApplication()->Close(document);
  }
  ~Fixture() {
    // The file goes first, since rmdir removes only an empty folder.
    if (!path.empty()) std::remove(path.c_str());
    ::rmdir(folder.c_str());
  }
};

const Fixture& fixture() {
  // Built on the first call and shared by both benchmarks, which call it ahead of their timed
  // loops, so writing the file isn't measured. It is destroyed when the program exits.
  static Fixture sFixture;
  return sFixture;
}

// Walks the tree with a stack of its own instead of recursion, so depth costs heap rather than
// call stack. The order of the visit doesn't matter for a sum. An object reached through two
// parents counts twice.
std::size_t countTriangles(const qz::qzSpatial* spatial) {
  std::size_t triangles = 0;
  std::vector<const qz::qzSpatial*> pending{spatial};
  while (!pending.empty()) {
    const qz::qzSpatial* next = pending.back();
    pending.pop_back();
    // Child slots may be null, and so may the pointer passed in.
    if (!next) continue;
    if (next->IsDerived(qz::qzGeometry::TYPE)) triangles += static_cast<const qz::qzGeometry*>(next)->GetTriangleQuantity();
    if (!next->IsDerived(qz::qzNode::TYPE)) continue;
    const auto* node = static_cast<const qz::qzNode*>(next);
    for (int i = 0; i < node->getNbChildren(); ++i) pending.push_back(node->getChild(i));
  }
  return triangles;
}

void DriverLoad(benchmark::State& state) {
  const Fixture& input = fixture();
  if (input.path.empty()) {
    state.SkipWithError("the assembly could not be written");
    return;
  }
  // The system comes up before the CAD kit and goes down after it. Both stay outside the timed
  // loop.
  qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
  if (!qz::initializeCoreTechno(true)) {
    state.SkipWithError("the CAD kit implementation did not bind");
    qz::terminateCoreTechno();
    return;
  }
  qz::qzMeshManager& meshes = qz::qzIoManager::edit().editMeshManager();
  std::size_t triangles = 0;
  for (auto _ : state) {
    // Local to the iteration, so releasing the loaded objects is part of the measured time, as is
    // the count below.
    qz::qzMeshManager::tObjects out;
    qz::qzVariant::qzVariantMapImpl options;
    if (!meshes.loadMeshes(out, input.path, nullptr, options)) {
      state.SkipWithError("the driver refused the assembly");
      // SkipWithError doesn't leave the loop by itself.
      break;
    }
    // Reset for each load, so the counter reports one load and not a running sum.
    triangles = 0;
    for (const auto& object : out)
      if (object && object->IsDerived(qz::qzSpatial::TYPE))
        triangles += countTriangles(static_cast<const qz::qzSpatial*>(object.get()));
  }
  state.counters["triangles"] = double(triangles);
  qz::terminateCoreTechno();
  qz::terminateQzSystem();
}

void OcctLoad(benchmark::State& state) {
  const Fixture& input = fixture();
  if (input.path.empty()) {
    state.SkipWithError("the assembly could not be written");
    return;
  }
  std::size_t triangles = 0;
  for (auto _ : state) {
    Handle(TDocStd_Document) document;
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
    STEPCAFControl_Reader reader;
    reader.SetNameMode(true);
    reader.SetColorMode(true);
    if (reader.ReadFile(input.path.c_str()) != IFSelect_RetDone || !reader.Transfer(document)) {
      state.SkipWithError("Open CASCADE refused the assembly");
      break;
    }
    Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
    TDF_LabelSequence parts;
    // Lists every shape label in the document, the assembly as well as its parts.
    shapes->GetShapes(parts);
    IMeshTools_Parameters parameters;
    parameters.Deflection = kSag;
    // Open CASCADE takes the angle in radians: 20 degrees is about 0.349.
    parameters.Angle = kAngleDegrees * M_PI / 180.0;
    // The deflection is an absolute length, not a fraction of each edge's size.
    parameters.Relative = false;
    parameters.InParallel = false;
    // Shared by all faces: clearing them keeps their capacity, so later faces seldom allocate.
    std::vector<float> nodes;
    std::vector<std::uint32_t> indices;
    triangles = 0;
    for (Standard_Integer i = 1; i <= parts.Length(); ++i) {
      // The assembly's shape holds all its parts again, so meshing it too would count their
      // triangles twice.
      if (shapes->IsAssembly(parts.Value(i))) continue;
      const TopoDS_Shape shape = XCAFDoc_ShapeTool::GetShape(parts.Value(i));
      // The constructor does the meshing and stores each triangulation in its face, where the loop
      // below picks it up.
      BRepMesh_IncrementalMesh mesher(shape, parameters);
      for (TopExp_Explorer face(shape, TopAbs_FACE); face.More(); face.Next()) {
        TopLoc_Location location;
        const Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(TopoDS::Face(face.Current()), location);
        // A face that could not be meshed has no triangulation and adds nothing to the count.
        if (mesh.IsNull()) continue;
        nodes.clear();
        indices.clear();
        // Open CASCADE numbers nodes and triangles from 1, hence the loop bounds here and below.
        for (Standard_Integer n = 1; n <= mesh->NbNodes(); ++n) {
          const gp_Pnt p = mesh->Node(n);
          nodes.insert(nodes.end(), {float(p.X()), float(p.Y()), float(p.Z())});
        }
        for (Standard_Integer t = 1; t <= mesh->NbTriangles(); ++t) {
          Standard_Integer a = 0, b = 0, c = 0;
          mesh->Triangle(t).Get(a, b, c);
          // Shifted to count from 0, to match positions in `nodes`: triangle (1, 2, 3) becomes (0,
          // 1, 2).
          indices.insert(indices.end(), {std::uint32_t(a - 1), std::uint32_t(b - 1), std::uint32_t(c - 1)});
        }
        triangles += std::size_t(mesh->NbTriangles());
        // Nothing reads the buffers, so without these calls the compiler could drop the copying
        // that is to be measured.
        benchmark::DoNotOptimize(nodes.data());
        benchmark::DoNotOptimize(indices.data());
      }
    }
    // Inside the loop, so freeing the document is timed as well.
    XCAFApp_Application::GetApplication()->Close(document);
  }
  state.counters["triangles"] = double(triangles);
}

// Benchmarks run in the order they are registered, so this one normally triggers the writing of
// the assembly.
BENCHMARK(OcctLoad)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DriverLoad)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
