/*
 * Writes small STEP and IGES files for the tests to load. The STEP writers build an XCAF document,
 * pass it to writeStep and close it whatever the outcome. writeRootIges builds the same assembly
 * directly from IGES entities: two placements of a red bracket and one of a pin under a named
 * root. writeSingleSurfaceIges writes one green cylindrical face in several file layouts. The
 * functions return false when the transfer or the writing fails.
 */
#include "CadFixtures.h"

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepToIGESBRep_Entity.hxx>
#include <BRepToIGES_BREntity.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <IGESBasic_Group.hxx>
#include <IGESBasic_Name.hxx>
#include <IGESBasic_SingularSubfigure.hxx>
#include <IGESBasic_SubfigureDef.hxx>
#include <IGESCAFControl_Writer.hxx>
#include <IGESControl_Controller.hxx>
#include <IGESControl_Writer.hxx>
#include <IGESData_ColorEntity.hxx>
#include <IGESData_HArray1OfIGESEntity.hxx>
#include <IGESData_IGESModel.hxx>
#include <IGESGraph_Color.hxx>
#include <Quantity_Color.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <TCollection_HAsciiString.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <gp_Ax3.hxx>
#include <gp_Trsf.hxx>

namespace qzcttest {

namespace {

// The box spans 50 by 20 by 10 from the origin; the pin below has radius 3 and height 30 along z.
TopoDS_Shape bracketShape() { return BRepPrimAPI_MakeBox(50, 20, 10).Shape(); }
TopoDS_Shape pinShape() { return BRepPrimAPI_MakeCylinder(3, 30).Shape(); }

// An empty location for the identity: Open CASCADE's STEP writer drops the
// name of an instance whose location is a (non-empty) identity.
TopLoc_Location at(double x, double y, double z) {
  if (x == 0 && y == 0 && z == 0) return TopLoc_Location();
  gp_Trsf move;
  move.SetTranslation(gp_Vec(x, y, z));
  return TopLoc_Location(move);
}

// Name and colour modes must be set before Transfer, which is where they are read. If Transfer
// fails, nothing is written.
bool writeStep(const Handle(TDocStd_Document) & document, const std::string& path) {
  STEPCAFControl_Writer writer;
  writer.SetNameMode(true);
  writer.SetColorMode(true);
  return writer.Transfer(document, STEPControl_AsIs) &&
         writer.Write(path.c_str()) == IFSelect_RetDone;
}

// The application keeps track of the document it opens, so each one made here needs a
// closeDocument.
Handle(TDocStd_Document) newDocument() {
  Handle(TDocStd_Document) document;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
  return document;
}

void closeDocument(Handle(TDocStd_Document) & document) {
  XCAFApp_Application::GetApplication()->Close(document);
}

} // namespace

bool writeRootStep(const std::string& path) {
  Handle(TDocStd_Document) document = newDocument();
  Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
  Handle(XCAFDoc_ColorTool) colors = XCAFDoc_DocumentTool::ColorTool(document->Main());
  // An empty shape label; it becomes an assembly once components are added to it.
  const TDF_Label root = shapes->NewShape();
  TDataStd_Name::Set(root, "Root");
  // False keeps the shape as one part instead of letting it be expanded into an assembly.
  const TDF_Label bracket = shapes->AddShape(bracketShape(), false);
  TDataStd_Name::Set(bracket, "Bracket");
  // Set on the shared part, not on an instance, so both placed brackets are red.
  colors->SetColor(bracket, Quantity_Color(1, 0, 0, Quantity_TOC_RGB), XCAFDoc_ColorGen);
  const TDF_Label pin = shapes->AddShape(pinShape(), false);
  TDataStd_Name::Set(pin, "Pin");
  // AddComponent returns the label of the new instance, so this name belongs to the placement and
  // leaves the part's own "Bracket" alone.
  TDataStd_Name::Set(shapes->AddComponent(root, bracket, at(0, 0, 0)), "Bracket:1");
  TDataStd_Name::Set(shapes->AddComponent(root, bracket, at(100, 0, 0)), "Bracket:2");
  TDataStd_Name::Set(shapes->AddComponent(root, pin, at(50, 50, 0)), "Pin:1");
  // Rebuilds the assembly's compound shape from the components just added; without it the root's
  // shape would be out of date when written.
  shapes->UpdateAssemblies();
  // Kept in a variable so that the document is closed after a failed write as well.
  const bool written = writeStep(document, path);
  closeDocument(document);
  return written;
}

// The root gets a name but no components, which gives a file with a product and no geometry.
bool writeEmptyAssemblyStep(const std::string& path) {
  Handle(TDocStd_Document) document = newDocument();
  Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
  const TDF_Label root = shapes->NewShape();
  TDataStd_Name::Set(root, "Empty");
  const bool written = writeStep(document, path);
  closeDocument(document);
  return written;
}

bool writeRootIges(const std::string& path) {
  // Sets up the IGES norm and its parameters, which the writer relies on, so it comes first.
  IGESControl_Controller::Init();
  IGESControl_Writer writer("MM", 1);
  // In IGES a name is a property entity attached to the thing it names; the 1 is the count of
  // property values.
  auto named = [&](const Handle(IGESData_IGESEntity) & entity, const char* name) {
    Handle(IGESBasic_Name) property = new IGESBasic_Name();
    property->Init(1, new TCollection_HAsciiString(name));
    entity->AddProperty(property);
  };
  auto definition = [&](const char* name, const TopoDS_Shape& shape, bool red) {
    BRepToIGESBRep_Entity converter;
    // The converter takes the length unit from the model, so the model must be set before the
    // shape is transferred.
    converter.SetModel(writer.Model());
    Handle(IGESData_IGESEntity) solid = converter.TransferShape(shape);
    // With no colour entity given, the number counts: 2 is red among the predefined IGES colours.
    // Without this call the entity has no colour set.
    if (red) solid->InitColor(Handle(IGESData_ColorEntity)(), 2);
    Handle(IGESData_HArray1OfIGESEntity) members = new IGESData_HArray1OfIGESEntity(1, 1);
    members->SetValue(1, solid);
    Handle(IGESBasic_SubfigureDef) made = new IGESBasic_SubfigureDef();
    made->Init(1, new TCollection_HAsciiString(name), members);
    return made;
  };
  // Places a definition at height 0 and unscaled: false says that no scale factor is given, and
  // 1.0 is the neutral value. The name goes on the placement, not the definition.
  auto instance = [&](const Handle(IGESBasic_SubfigureDef) & placed, double x, double y,
                      const char* name) {
    Handle(IGESBasic_SingularSubfigure) made = new IGESBasic_SingularSubfigure();
    made->Init(placed, gp_XYZ(x, y, 0), false, 1.0);
    named(made, name);
    return made;
  };
  const Handle(IGESBasic_SubfigureDef) bracket = definition("Bracket", bracketShape(), true);
  const Handle(IGESBasic_SubfigureDef) pin = definition("Pin", pinShape(), false);
  // IGES arrays carry their own bounds, here 1 to 3, so filling starts at 1.
  Handle(IGESData_HArray1OfIGESEntity) members = new IGESData_HArray1OfIGESEntity(1, 3);
  members->SetValue(1, instance(bracket, 0, 0, "Bracket:1"));
  members->SetValue(2, instance(bracket, 100, 0, "Bracket:2"));
  members->SetValue(3, instance(pin, 50, 50, "Pin:1"));
  Handle(IGESBasic_Group) root = new IGESBasic_Group();
  root->Init(members);
  named(root, "Root");
  // Adding the group also brings in what it refers to: the placements, their definitions and the
  // solids.
  writer.AddEntity(root);
  writer.ComputeModel();
  return writer.Write(path.c_str());
}

// The layout picks the file's structure: 1 puts the surface in a group, 2 goes through an XCAF
// document, 3 adds a separate group holding the colour, and other values write the bare surface.
bool writeSingleSurfaceIges(const std::string& path, int layout) {
  IGESControl_Controller::Init();
  const Handle(Geom_CylindricalSurface) side = new Geom_CylindricalSurface(gp_Ax3(), 10.0);
  // A quarter of a cylinder of radius 10: the angle runs from 0 to a right angle and the height
  // from 0 to 10, so the curved edge is about 15.7 long.
  const TopoDS_Face face = BRepBuilderAPI_MakeFace(side, 0.0, M_PI / 2, 0.0, 10.0, 1e-7).Face();
  if (layout == 2) {
    Handle(TDocStd_Document) document = newDocument();
    Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
    Handle(XCAFDoc_ColorTool) colors = XCAFDoc_DocumentTool::ColorTool(document->Main());
    const TDF_Label label = shapes->AddShape(face, false);
    colors->SetColor(label, Quantity_Color(0, 1, 0, Quantity_TOC_RGB), XCAFDoc_ColorSurf);
    IGESCAFControl_Writer writer; // faces mode, the default
    writer.SetColorMode(true);
    const bool written = writer.Transfer(document) && writer.Write(path.c_str());
    closeDocument(document);
    return written;
  }
  const bool grouped = layout == 1;
  // Mode 0 writes faces, not BRep solids as the 1 in writeRootIges does; a lone face has no solid
  // to write.
  IGESControl_Writer writer("MM", 0);
  BRepToIGES_BREntity converter;
  converter.SetModel(writer.Model());
  const Handle(IGESData_IGESEntity) surface = converter.TransferShape(face);
  const Handle(IGESGraph_Color) green = new IGESGraph_Color();
  // IGES gives colour shares in percent, so 100.0 is full green, where Quantity_Color above uses
  // 1.
  green->Init(0.0, 100.0, 0.0, new TCollection_HAsciiString("GREEN"));
  // Here the colour entity decides and the number is left at 0.
  surface->InitColor(green, 0);
  if (layout == 3) {
    // The colour in a group of its own beside the surface.
    Handle(IGESData_HArray1OfIGESEntity) members = new IGESData_HArray1OfIGESEntity(1, 1);
    // The group's member is the colour entity itself, which the surface also refers to as its
    // colour.
    members->SetValue(1, green);
    Handle(IGESBasic_Group) group = new IGESBasic_Group();
    group->Init(members);
    writer.AddEntity(surface);
    writer.AddEntity(group);
  } else if (grouped) {
    Handle(IGESData_HArray1OfIGESEntity) members = new IGESData_HArray1OfIGESEntity(1, 1);
    // The surface is reached through the group here, so it is not added to the writer on its own.
    members->SetValue(1, surface);
    Handle(IGESBasic_Group) group = new IGESBasic_Group();
    group->Init(members);
    writer.AddEntity(group);
  } else {
    writer.AddEntity(surface);
  }
  writer.ComputeModel();
  return writer.Write(path.c_str());
}

} // namespace qzcttest
