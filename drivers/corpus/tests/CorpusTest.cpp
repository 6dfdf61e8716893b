// Our format drivers beside independent readers, on files that no one here
// wrote: every sample file of assimp-testmodels in a format a driver of ours
// reads, and STEP and IGES files written here by Open CASCADE. Each file is
// loaded through the I/O manager with the drivers registered as the review
// plug-in and the viewer register them, and through the other reader (assimp
// with its triangulation; Open CASCADE's reader and mesher with the CAD
// driver's deviation and angle). The triangle counts and the world boxes (the
// corners of the triangles through their nodes' transforms, within 1 % of the
// other reader's diagonal) must agree, or the file must be listed in
// differences.txt with what differs and why. A listed file that no longer
// differs so fails too, so the table stays true.
// Only the OBJ and glTF rows compare two parsers: the FBX driver (FBX, DAE,
// 3DS) reads through assimp in its reader program and the CAD kit
// stand-in through Open CASCADE, so those rows check our conversion
// (nodes, transforms, axes, instances, meshing parameters), not the parse;
// and this assimp reads no VRML 97, so the VRML files are only loaded.

#include "QzTestSupport.h"

#include <qzCoreTechno/qzCoreTechnoInit.h>
#include <qzFBX/qzFBXInit.h>
#include <qzGltf/qzGltfInit.h>
#include <qzImgDrivers/qzImgDriversInit.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzMeshManager.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzSystemInit.h>
#include <qzVrmlDriver/qzVrmlDriverInit.h>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRep_Tool.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <IGESCAFControl_Reader.hxx>
#include <IGESCAFControl_Writer.hxx>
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
#include <gp_Ax3.hxx>
#include <gp_Trsf.hxx>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// ------------------------------------------------------------ what a load gives

struct Box {
  double low[3] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                   std::numeric_limits<double>::max()};
  double high[3] = {std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest(),
                    std::numeric_limits<double>::lowest()};
  bool empty() const { return low[0] > high[0]; }
  void add(double x, double y, double z) {
    const double p[3] = {x, y, z};
    for (int a = 0; a < 3; ++a) low[a] = std::min(low[a], p[a]), high[a] = std::max(high[a], p[a]);
  }
  double diagonal() const {
    if (empty()) return 0.0;
    double sum = 0.0;
    for (int a = 0; a < 3; ++a) sum += (high[a] - low[a]) * (high[a] - low[a]);
    return std::sqrt(sum);
  }
};

struct Outcome {
  bool loaded = false;
  std::string message; // why a load failed
  std::uint64_t triangles = 0;
  Box box;
};

std::string describe(const Box& b) {
  if (b.empty()) return "empty";
  std::ostringstream out;
  out << "(" << b.low[0] << " " << b.low[1] << " " << b.low[2] << ")-(" << b.high[0] << " " << b.high[1] << " "
      << b.high[2] << ")";
  return out.str();
}

std::string describe(const Outcome& o) {
  if (!o.loaded) return "refused: " + o.message;
  return std::to_string(o.triangles) + " triangles, box " + describe(o.box);
}

bool sameBox(const Box& a, const Box& b) {
  if (a.empty() || b.empty()) return a.empty() == b.empty();
  // Infinite corners (a file's infinite coordinates) agree only exactly.
  if (!std::isfinite(a.diagonal()) || !std::isfinite(b.diagonal()))
    return std::equal(a.low, a.low + 3, b.low) && std::equal(a.high, a.high + 3, b.high);
  const double tolerance = 0.01 * std::max(a.diagonal(), b.diagonal());
  for (int k = 0; k < 3; ++k)
    if (!(std::fabs(a.low[k] - b.low[k]) <= tolerance && std::fabs(a.high[k] - b.high[k]) <= tolerance)) return false;
  return true;
}

/// What differs between the two outcomes: "" (nothing), "ours refuses",
/// "peer refuses", "both refuse", "triangles" or "box".
std::string difference(const Outcome& ours, const Outcome& peer) {
  if (!ours.loaded || !peer.loaded)
    return ours.loaded ? "peer refuses" : (peer.loaded ? "ours refuses" : "both refuse");
  if (ours.triangles != peer.triangles) return "triangles";
  return sameBox(ours.box, peer.box) ? "" : "box";
}

// Our side: every triangle geometry under the loaded roots, through the
// transforms of the nodes above it (each instance counted).
Outcome loadOurs(const std::string& path) {
  Outcome out;
  qz::qzMeshManager::tObjects objects;
  std::vector<qz::qzErrorMessage> messages;
  out.loaded = qz::qzIoManager::get().getMeshManager().loadMeshes(objects, path, nullptr, {}, nullptr, &messages);
  if (!out.loaded) {
    for (const qz::qzErrorMessage& m : messages)
      out.message += (out.message.empty() ? "" : "; ") + ("(" + std::to_string(m.mCode) + ") " + m.mMessage);
    if (out.message.empty()) out.message = "no message";
    return out;
  }
  using tTransform = qz::qzGenericTransformation<float>;
  std::function<void(const qz::qzSpatial*, const tTransform&)> walk = [&](const qz::qzSpatial* spatial,
                                                                          const tTransform& parent) {
    if (!spatial) return;
    tTransform world;
    world.Product(parent, spatial->getLocalTransform());
    if (spatial->IsDerived(qz::qzGeometry::TYPE)) {
      const auto* geometry = static_cast<const qz::qzGeometry*>(spatial);
      const qz::qzIndexBuffer* indices = geometry->getIndexBuffer().get();
      const qz::qzVertexBuffer* vertices = geometry->getVertexBuffer().get();
      if (indices && vertices && vertices->GetAttributes().GetPositionChannels() >= 3) {
        const int count = indices->GetIndexQuantity() / 3 * 3;
        out.triangles += std::uint64_t(count / 3);
        for (int i = 0; i < count; ++i) {
          const int v = indices->GetIndexType() == qz::qzIndexBuffer::IBT_16 ? indices->GetShortData()[i] : (*indices)[i];
          if (v < 0 || v >= vertices->GetVertexQuantity()) continue;
          const Wm4::Vector3<float> p = world.ApplyForward(vertices->Position3(v), true);
          out.box.add(p[0], p[1], p[2]);
        }
      }
    }
    if (!spatial->IsDerived(qz::qzNode::TYPE)) return;
    const auto* node = static_cast<const qz::qzNode*>(spatial);
    for (int i = 0; i < node->getNbChildren(); ++i) walk(node->getChild(i), world);
  };
  for (const auto& object : objects)
    if (object && object->IsDerived(qz::qzSpatial::TYPE)) walk(static_cast<const qz::qzSpatial*>(object.get()), tTransform());
  return out;
}

// assimp's side: the triangles of every node's meshes after its
// triangulation, through the nodes' transforms.
Outcome loadAssimp(const std::string& path, bool toZUp) {
  Outcome out;
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate);
  if (!scene || !scene->mRootNode) {
    out.message = importer.GetErrorString();
    return out;
  }
  out.loaded = true;
  std::function<void(const aiNode*, const aiMatrix4x4&)> walk = [&](const aiNode* node, const aiMatrix4x4& parent) {
    const aiMatrix4x4 world = parent * node->mTransformation;
    for (unsigned m = 0; m < node->mNumMeshes; ++m) {
      const aiMesh* mesh = scene->mMeshes[node->mMeshes[m]];
      for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
        const aiFace& face = mesh->mFaces[f];
        if (face.mNumIndices != 3) continue;
        ++out.triangles;
        for (unsigned k = 0; k < 3; ++k) {
          if (face.mIndices[k] >= mesh->mNumVertices) continue;
          const aiVector3D p = world * mesh->mVertices[face.mIndices[k]];
          out.box.add(p.x, p.y, p.z);
        }
      }
    }
    for (unsigned c = 0; c < node->mNumChildren; ++c) walk(node->mChildren[c], world);
  };
  // The FBX driver turns a Y-up scene to Z up and a Z-up one to Y up (a
  // quarter turn about X either way). assimp gives COLLADA and 3DS scenes
  // Y up, and FBX ones as their file says (its "UpAxis").
  aiMatrix4x4 frame;
  if (toZUp) {
    std::int32_t up = 1;
    if (scene->mMetaData) scene->mMetaData->Get("UpAxis", up);
    aiMatrix4x4::RotationX(float(up == 2 ? -M_PI / 2 : M_PI / 2), frame);
  }
  walk(scene->mRootNode, frame);
  return out;
}

// ------------------------------------------------------------ the table

struct Listed {
  std::string what;
  std::string reason;
  bool seen = false;
};

// Lines "<file> | <what differs> | <reason>"; "#" starts a comment line.
std::map<std::string, Listed> readTable(const std::string& path) {
  std::map<std::string, Listed> table;
  std::ifstream in(path);
  EXPECT_TRUE(in) << "cannot open " << path;
  const auto trim = [](std::string s) {
    const auto first = s.find_first_not_of(" \t"), last = s.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
  };
  std::string line;
  while (std::getline(in, line)) {
    if (trim(line).empty() || trim(line)[0] == '#') continue;
    const auto a = line.find('|'), b = a == std::string::npos ? a : line.find('|', a + 1);
    EXPECT_NE(b, std::string::npos) << "bad table line: " << line;
    if (b == std::string::npos) continue;
    Listed entry{trim(line.substr(a + 1, b - a - 1)), trim(line.substr(b + 1))};
    EXPECT_FALSE(entry.reason.empty()) << "no reason for " << line;
    EXPECT_TRUE(table.emplace(trim(line.substr(0, a)), entry).second) << "listed twice: " << line;
  }
  return table;
}

/// Compares one file's outcomes with the table; counts go to `tally`.
void check(const std::string& name, const Outcome& ours, const Outcome& peer, std::map<std::string, Listed>& table,
           std::map<std::string, int>& tally) {
  const std::string what = difference(ours, peer);
  std::cout << name << ": " << (what.empty() ? "equal" : what) << "\n  ours: " << describe(ours)
            << "\n  peer: " << describe(peer) << "\n";
  const auto listed = table.find(name);
  if (listed != table.end()) listed->second.seen = true;
  if (what.empty()) {
    ++tally["equal"];
    EXPECT_TRUE(listed == table.end()) << name << " is listed (" << listed->second.what << ") but now agrees: "
                                   << describe(ours);
    return;
  }
  ++tally[what + (listed != table.end() ? ": " + listed->second.reason : std::string(": NOT LISTED"))];
  ASSERT_TRUE(listed != table.end()) << name << ": " << what << " not listed\n  ours: " << describe(ours)
                                 << "\n  peer: " << describe(peer);
  EXPECT_EQ(listed->second.what, what) << name << "\n  ours: " << describe(ours) << "\n  peer: " << describe(peer);
}

void printTally(const char* title, const std::map<std::string, int>& tally, int tried) {
  std::cout << title << ": " << tried << " files tried\n";
  for (const auto& [key, count] : tally) std::cout << "  " << count << "  " << key << "\n";
}

// ------------------------------------------------------------ the drivers

class CorpusEnvironment : public ::testing::Environment {
public:
  // As the programs start them: the scene graph (OBJ), the viewer's image
  // and VRML drivers, the plug-in's FBX, glTF and CAD drivers.
  void SetUp() override {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::initializeQzSceneGraph();
    qz::initializeQzImgDrivers();
    qz::initializeVrmlMeshDrivers();
    qz::initializeFBXLibrary();
    qz::initializeGltfLibrary();
    mCad = qz::initializeCoreTechno(true);
  }
  void TearDown() override {
    qz::terminateCoreTechno();
    qz::terminateGltfLibrary();
    qz::terminateFBXLibrary();
    qz::terminateVrmlMeshDrivers();
    qz::terminateQzImgDrivers();
    qz::terminateQzSceneGraph();
    qz::terminateQzSystem();
  }
  static bool cadBound() { return mCad; }

private:
  static inline bool mCad = false;
};

const auto* const sEnvironment = ::testing::AddGlobalTestEnvironment(new CorpusEnvironment);

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

TEST(DriverCorpus, SampleFilesAgreeWithAssimpOrAreListed) {
  const std::vector<std::string> formats = {".obj", ".gltf", ".glb", ".fbx", ".dae", ".3ds", ".wrl"};
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(QZ_CORPUS_MODELS))
    if (entry.is_regular_file() &&
        std::find(formats.begin(), formats.end(), lower(entry.path().extension().string())) != formats.end())
      files.push_back(fs::relative(entry.path(), QZ_CORPUS_MODELS).string());
  std::sort(files.begin(), files.end());
  ASSERT_GT(files.size(), 100u);

  std::map<std::string, Listed> table = readTable(QZ_CORPUS_TABLE);
  std::map<std::string, int> tally;
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    const std::string path = std::string(QZ_CORPUS_MODELS) + "/" + name;
    const std::string extension = lower(fs::path(name).extension().string());
    const bool fbxDriver = extension == ".fbx" || extension == ".dae" || extension == ".3ds";
    check(name, loadOurs(path), loadAssimp(path, fbxDriver), table, tally);
  }
  printTally("assimp-testmodels", tally, int(files.size()));
  for (const auto& [name, entry] : table)
    if (name.rfind("cad/", 0) != 0) EXPECT_TRUE(entry.seen) << name << " is listed but not in the package";
}

// ------------------------------------------------------------ STEP and IGES

// The CAD driver's deviation and angle, which it leaves to the kit's
// defaults.
constexpr double kSag = 0.1;
constexpr double kAngleDegrees = 20;

Outcome loadOpenCascade(const std::string& path, bool iges) {
  Outcome out;
  Handle(TDocStd_Document) document;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
  bool read = false;
  if (iges) {
    IGESCAFControl_Reader reader;
    read = reader.ReadFile(path.c_str()) == IFSelect_RetDone && reader.Transfer(document);
  } else {
    STEPCAFControl_Reader reader;
    read = reader.ReadFile(path.c_str()) == IFSelect_RetDone && reader.Transfer(document);
  }
  if (!read) {
    out.message = "Open CASCADE could not read the file";
    XCAFApp_Application::GetApplication()->Close(document);
    return out;
  }
  out.loaded = true;
  IMeshTools_Parameters parameters;
  parameters.Deflection = kSag;
  parameters.Angle = kAngleDegrees * M_PI / 180.0;
  parameters.Relative = false;
  parameters.InParallel = false;
  Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
  TDF_LabelSequence roots;
  shapes->GetFreeShapes(roots);
  for (Standard_Integer r = 1; r <= roots.Length(); ++r) {
    const TopoDS_Shape shape = XCAFDoc_ShapeTool::GetShape(roots.Value(r));
    BRepMesh_IncrementalMesh mesher(shape, parameters);
    for (TopExp_Explorer face(shape, TopAbs_FACE); face.More(); face.Next()) {
      TopLoc_Location location;
      const Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(TopoDS::Face(face.Current()), location);
      if (mesh.IsNull()) continue;
      out.triangles += std::uint64_t(mesh->NbTriangles());
      const gp_Trsf move = location.Transformation();
      for (Standard_Integer n = 1; n <= mesh->NbNodes(); ++n) {
        const gp_Pnt p = mesh->Node(n).Transformed(move);
        out.box.add(p.X(), p.Y(), p.Z());
      }
    }
  }
  XCAFApp_Application::GetApplication()->Close(document);
  return out;
}

// One document of named parts, each placed once or more under a root
// assembly (a single part without an assembly when there is one placement).
struct Placed {
  const char* name;
  TopoDS_Shape shape;
  std::vector<gp_Vec> moves;
};

bool writeDocument(const std::string& path, const std::vector<Placed>& parts, bool iges) {
  Handle(TDocStd_Document) document;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
  Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
  const bool assembly = parts.size() > 1 || parts[0].moves.size() > 1;
  const TDF_Label root = assembly ? shapes->NewShape() : TDF_Label();
  if (assembly) TDataStd_Name::Set(root, "Root");
  for (const Placed& part : parts) {
    const TDF_Label label = shapes->AddShape(part.shape, false);
    TDataStd_Name::Set(label, part.name);
    if (!assembly) continue;
    for (const gp_Vec& move : part.moves) {
      gp_Trsf placement;
      placement.SetTranslation(move);
      shapes->AddComponent(root, label, TopLoc_Location(placement));
    }
  }
  shapes->UpdateAssemblies();
  bool written = false;
  if (iges) {
    IGESCAFControl_Writer writer;
    written = writer.Transfer(document) && writer.Write(path.c_str());
  } else {
    STEPCAFControl_Writer writer;
    writer.SetNameMode(true);
    written = writer.Transfer(document, STEPControl_AsIs) && writer.Write(path.c_str()) == IFSelect_RetDone;
  }
  XCAFApp_Application::GetApplication()->Close(document);
  return written;
}

// A quarter of a cylinder's side, trimmed by its two arcs and two lines: a
// surface alone, not under a solid.
TopoDS_Shape trimmedSurface() {
  const Handle(Geom_CylindricalSurface) surface = new Geom_CylindricalSurface(gp_Ax3(gp::XOY()), 5.0);
  return BRepBuilderAPI_MakeFace(surface, 0.0, M_PI / 2, 0.0, 8.0, 1e-7).Face();
}

TEST(DriverCorpus, CadFilesAgreeWithOpenCascadeOrAreListed) {
  ASSERT_TRUE(CorpusEnvironment::cadBound()) << "the CAD kit implementation did not bind";
  const TopoDS_Shape box = BRepPrimAPI_MakeBox(10, 20, 30).Shape();
  const TopoDS_Shape sphere = BRepPrimAPI_MakeSphere(12).Shape();
  const TopoDS_Shape cylinder = BRepPrimAPI_MakeCylinder(4, 25).Shape();
  const TopoDS_Shape torus = BRepPrimAPI_MakeTorus(15, 3).Shape();
  struct Case {
    const char* name;
    std::vector<Placed> parts;
  };
  const Case cases[] = {
      {"box", {{"Box", box, {gp_Vec()}}}},
      {"sphere", {{"Sphere", sphere, {gp_Vec()}}}},
      {"cylinder", {{"Cylinder", cylinder, {gp_Vec()}}}},
      {"torus", {{"Torus", torus, {gp_Vec()}}}},
      {"trimmed-surface", {{"Surface", trimmedSurface(), {gp_Vec()}}}},
      {"assembly",
       {{"Box", box, {gp_Vec(0, 0, 0), gp_Vec(100, 0, 0)}},
        {"Sphere", sphere, {gp_Vec(0, 50, 0)}},
        {"Cylinder", cylinder, {gp_Vec(0, 0, -40), gp_Vec(-30, -30, 10), gp_Vec(0, 0, 200)}}}},
  };
  qztest::ScopedTempDir folder;
  std::map<std::string, Listed> table = readTable(QZ_CORPUS_TABLE);
  std::map<std::string, int> tally;
  int tried = 0;
  for (const Case& c : cases) {
    for (const bool iges : {false, true}) {
      const std::string name = std::string("cad/") + c.name + (iges ? ".igs" : ".stp");
      SCOPED_TRACE(name);
      const std::string path = folder.file(name.substr(4));
      ASSERT_TRUE(writeDocument(path, c.parts, iges));
      ++tried;
      check(name, loadOurs(path), loadOpenCascade(path, iges), table, tally);
    }
  }
  printTally("Open CASCADE files", tally, tried);
  for (const auto& [name, entry] : table)
    if (name.rfind("cad/", 0) == 0) EXPECT_TRUE(entry.seen) << name << " is listed but not written";
}

} // namespace
