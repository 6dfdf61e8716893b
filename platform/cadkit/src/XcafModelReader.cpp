/*
 * Turns a CAD file into session objects in two stages: the file is first transferred into a
 * temporary XCAF document, then the document's labels are walked to create components, instances,
 * bodies and faces. read drives both stages, closes the document whatever the outcome and clears
 * the session's model on failure. During the walk, componentFor creates an empty component and
 * queues it, and the loop in build fills queued components, which may queue more. mComponents
 * keeps one component per label, so shared parts are built once. mShapes and mColors are set at
 * the start of build, and the methods that walk labels depend on them.
 */
#include "XcafModelReader.h"

#include "KitAttributeTable.h"
#include "OcctSupport.h"

#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <IFSelect_WorkLibrary.hxx>
#include <IGESCAFControl_Reader.hxx>
#include <Interface_InterfaceModel.hxx>
#include <Quantity_Color.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <StepGeom_Curve.hxx>
#include <StepGeom_Direction.hxx>
#include <StepGeom_Pcurve.hxx>
#include <StepRepr_DefinitionalRepresentation.hxx>
#include <StepRepr_HArray1OfRepresentationItem.hxx>
#include <StepShape_Edge.hxx>
#include <StepShape_OrientedEdge.hxx>
#include <TColStd_HArray1OfReal.hxx>
#include <TCollection_AsciiString.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDF_Tool.hxx>
#include <TDataStd_Name.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Compound.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XSControl_Reader.hxx>
#include <XSControl_WorkSession.hxx>
#include <gp_Trsf.hxx>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <exception>

namespace cadkit {

namespace {

// The entry is the label's path of tags as text, such as "0:1:1:2". It is unique within one
// document, which makes it usable as the key of mComponents.
std::string entryOf(const TDF_Label& label) {
  TCollection_AsciiString entry;
  TDF_Tool::Entry(label, entry);
  return entry.ToCString();
}

// The negated test also sends NaN to 0, which a plain value <= 0 would let through to the
// rounding. In between, 0.5 gives 127.5 and rounds to 128.
std::uint8_t toByte(double value) {
  if (!(value > 0)) return 0;
  if (value >= 1) return 255;
  return static_cast<std::uint8_t>(std::lround(value * 255));
}

// A surface colour wins over a generic one. A curve colour is not consulted, so a label that has
// only that counts as uncoloured.
bool labelColor(const Handle(XCAFDoc_ColorTool) & colors, const TDF_Label& label,
                Quantity_Color& color) {
  return colors->GetColor(label, XCAFDoc_ColorSurf, color) ||
         colors->GetColor(label, XCAFDoc_ColorGen, color);
}

bool shapeColor(const Handle(XCAFDoc_ColorTool) & colors, const TopoDS_Shape& shape,
                Quantity_Color& color) {
  return colors->GetColor(shape, XCAFDoc_ColorSurf, color) ||
         colors->GetColor(shape, XCAFDoc_ColorGen, color);
}

// Entities that parse but lack what Open CASCADE's checks and STEP transfer
// dereference without looking: a direction without ratios, an oriented edge
// without its edge or placed on an oriented edge (which the schema forbids;
// placed on itself it recurses without end), a parameter-space curve whose
// definition does not start with a curve.
bool isUnsoundStepEntity(const Handle(Standard_Transient) & entity) {
  // DownCast gives a null handle for another type, so each test applies to its own kind of entity
  // and IGES entities pass through to the final false.
  if (const auto direction = Handle(StepGeom_Direction)::DownCast(entity))
    return direction->DirectionRatios().IsNull() || direction->DirectionRatios()->Length() == 0;
  if (const auto edge = Handle(StepShape_OrientedEdge)::DownCast(entity))
    return edge->EdgeElement().IsNull() ||
           edge->EdgeElement()->IsKind(STANDARD_TYPE(StepShape_OrientedEdge));
  if (const auto pcurve = Handle(StepGeom_Pcurve)::DownCast(entity)) {
    const Handle(StepRepr_DefinitionalRepresentation) definition = pcurve->ReferenceToCurve();
    if (definition.IsNull()) return false; // the transfer skips such a curve
    const Handle(StepRepr_HArray1OfRepresentationItem) items = definition->Items();
    return items.IsNull() || items->Length() == 0 || items->First().IsNull() ||
           !items->First()->IsKind(STANDARD_TYPE(StepGeom_Curve));
  }
  return false;
}

// An oriented edge placed on an oriented edge can be placed on itself and
// would then keep itself alive through its own handle when the refused
// model is dropped.
void breakOrientedEdgeCycles(const Interface_InterfaceModel& model) {
  // Entities of an interface model are numbered from 1 to NbEntities inclusive. Clearing the link
  // on each such edge also undoes longer loops, such as A placed on B placed on A.
  for (Standard_Integer entity = 1; entity <= model.NbEntities(); ++entity) {
    const auto edge = Handle(StepShape_OrientedEdge)::DownCast(model.Value(entity));
    if (!edge.IsNull() && !edge->EdgeElement().IsNull() &&
        edge->EdgeElement()->IsKind(STANDARD_TYPE(StepShape_OrientedEdge)))
      edge->SetEdgeElement(Handle(StepShape_Edge)());
  }
}

// Reads the file into the reader's session, refusing a file that holds an
// entity Open CASCADE could not parse (kept with null parameters) or an
// unsound STEP entity. The session's own ReadFile would run Open CASCADE's
// entity checks as it takes the model, and those already dereference what
// is missing, so the model is read and screened first and handed over after.
bool readWithoutErrors(XSControl_Reader& reader, const std::string& path) {
  const Handle(XSControl_WorkSession) session = reader.WS();
  if (session.IsNull() || session->WorkLibrary().IsNull() || session->Protocol().IsNull())
    return false;
  Handle(Interface_InterfaceModel) model;
  // The work library reports success as 0, so any other value is a failed read.
  if (session->WorkLibrary()->ReadFile(path.c_str(), model, session->Protocol()) != 0 ||
      model.IsNull())
    return false;
  for (Standard_Integer entity = 1; entity <= model->NbEntities(); ++entity) {
    if (model->IsErrorEntity(entity) || isUnsoundStepEntity(model->Value(entity))) {
      // The cycles are cut over the whole model, not just at the entity that was refused, because
      // the local handle is about to let go of all of it.
      breakOrientedEdgeCycles(*model);
      return false;
    }
  }
  // The session sees the model only after every entity has passed. SetModel comes before
  // InitTransferReader because the transfer works on the session's current model.
  session->SetModel(model);
  session->SetLoadedFile(path.c_str());
  session->InitTransferReader(4);
  return true;
}

} // namespace

// The format is judged before the disk is touched, so a missing file with an unknown extension
// answers IO_ERROR_UNSUPPORTED_FORMAT. A directory named "a.step" passes the extension test but is
// no regular file, and answers IO_ERROR_FILE_NOT_FOUND.
CT_IO_ERROR XcafModelReader::checkFile(const std::string& path) {
  const std::string extension = lowerExtension(path);
  if (extension != "stp" && extension != "step" && extension != "igs" && extension != "iges" &&
      extension != "brep") {
    warn("the stand-in reads STEP, IGES and BREP files, not the format \"" + extension + "\" of " +
         path);
    return IO_ERROR_UNSUPPORTED_FORMAT;
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return IO_ERROR_FILE_NOT_FOUND;
  return IO_OK;
}

CT_IO_ERROR XcafModelReader::read(const std::string& path, CT_OBJECT_ID& mainObject) {
  if (const CT_IO_ERROR checked = checkFile(path); checked != IO_OK) return checked;
  const std::string extension = lowerExtension(path);
  Handle(TDocStd_Document) document = newDocument();
  CT_IO_ERROR code = IO_ERROR_READING_FILE;
  runOnLargeStack([&] {
    // Exceptions are caught inside the callback, so these two kinds never have to pass through
    // runOnLargeStack; they come out as a code in the captured variable.
    try {
      code = readDocument(path, extension, document);
      if (code == IO_OK) code = build(document, baseName(path), mainObject);
    } catch (const Standard_Failure& failure) {
      warn(std::string("Open CASCADE failed on ") + path + ": " + failure.GetMessageString());
      code = IO_ERROR_READING_FILE;
    } catch (const std::exception& failure) {
      warn(std::string("reading ") + path + " failed: " + failure.what());
      code = IO_ERROR_READING_FILE;
    }
  });
  closeDocument(document);
  // build can fail after it has added objects, for instance when the root turns out to be empty,
  // so the partial model has to be removed here.
  if (code != IO_OK) mSession.clearModel();
  return code;
}

CT_IO_ERROR XcafModelReader::readDocument(const std::string& path, const std::string& extension,
                                          Handle(TDocStd_Document) & document) {
  if (extension == "stp" || extension == "step") {
    STEPCAFControl_Reader reader;
    reader.SetNameMode(true);
    reader.SetColorMode(true);
    // Only names and colours are requested, since build looks at none of the kinds of data
    // switched off here.
    reader.SetLayerMode(false);
    reader.SetPropsMode(false);
    reader.SetGDTMode(false);
    reader.SetMatMode(false);
    reader.SetViewMode(false);
    // The STEP reader wraps the basic reader that owns the session, hence ChangeReader; the IGES
    // reader is itself such a reader and is passed directly. In both cases Transfer uses the model
    // that readWithoutErrors left in the session.
    if (!readWithoutErrors(reader.ChangeReader(), path)) return IO_ERROR_READING_FILE;
    return reader.Transfer(document) ? IO_OK : IO_ERROR_READING_FILE;
  }
  if (extension == "igs" || extension == "iges") {
    IGESCAFControl_Reader reader;
    reader.SetNameMode(true);
    reader.SetColorMode(true);
    reader.SetLayerMode(false);
    if (!readWithoutErrors(reader, path)) return IO_ERROR_READING_FILE;
    return reader.Transfer(document) ? IO_OK : IO_ERROR_READING_FILE;
  }
  TopoDS_Shape shape;
  BRep_Builder builder;
  if (!BRepTools::Read(shape, path.c_str(), builder)) return IO_ERROR_READING_FILE;
  if (shape.IsNull()) return IO_ERROR_EMPTY_ASSEMBLY;
  // Compounds become assemblies, located copies of one shape instances of one part.
  Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
  const TDF_Label root = shapes->AddShape(shape, true);
  // The shape is named after the file, and describe later turns that into the root's "Name"
  // attribute. The true flag makes the string be decoded as UTF-8 rather than byte by byte.
  TDataStd_Name::Set(root, TCollection_ExtendedString(baseName(path).c_str(), true));
  return IO_OK;
}

CT_IO_ERROR XcafModelReader::build(Handle(TDocStd_Document) & document, const std::string& baseName,
                                   CT_OBJECT_ID& mainObject) {
  mShapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
  mColors = XCAFDoc_DocumentTool::ColorTool(document->Main());
  TDF_LabelSequence roots;
  // Free shapes are those no assembly refers to, so they are the tops of the trees. With three of
  // them and one hidden, two are left in shown and the assembly below gets two instances.
  mShapes->GetFreeShapes(roots);
  std::vector<TDF_Label> shown;
  for (Standard_Integer i = 1; i <= roots.Length(); ++i)
    if (shownInFile(roots(i))) shown.push_back(roots(i));
  if (shown.empty()) return IO_ERROR_EMPTY_ASSEMBLY;

  CT_OBJECT_ID main = 0;
  if (shown.size() == 1) {
    main = componentFor(shown.front());
  } else {
    // Several top shapes: one assembly, named after the file, places them all.
    main = mSession.add(CT_ASSEMBLY_TYPE);
    // No label stands behind this assembly, so describe cannot name it and the attribute is made
    // by hand.
    KitAttribute name = makeAttribute(*findAttributeDefinition(kNameAttribute));
    name.fields[0] = baseName;
    mSession.find(main)->attributes.push_back(name);
    for (const TDF_Label& root : shown) {
      const CT_OBJECT_ID child = componentFor(root);
      const CT_OBJECT_ID instance = mSession.add(CT_INSTANCE_TYPE);
      mSession.find(instance)->child = child;
      mSession.find(main)->children.push_back(instance);
    }
  }
  while (!mPending.empty()) {
    // The pair is copied, not bound by reference, because pop_back destroys the element and the
    // fill methods may push new ones. Taking the last entry first does not disturb the order of
    // children, since each fill call appends only to its own component.
    const auto [label, component] = mPending.back();
    mPending.pop_back();
    if (mShapes->IsAssembly(label))
      fillAssembly(label, component);
    else
      fillPart(label, component);
  }
  const KitObject* root = mSession.find(main);
  // A root that places nothing and holds no body (an assembly without
  // components reads as an empty part) is an empty assembly.
  if (root->children.empty()) return IO_ERROR_EMPTY_ASSEMBLY;

  // The unit is the length of one model unit in metres, 0.001 for millimetres. If the document
  // states none, the session keeps the value it had.
  Standard_Real unit = 0;
  if (XCAFDoc_DocumentTool::GetLengthUnit(document, unit, UnitsMethods_LengthUnit_Meter) &&
      unit > 0)
    mSession.mUnit = unit;
  mSession.mMainObject = main;
  mainObject = main;
  return IO_OK;
}

// Returns the component of a label, creating it on first sight. A bolt placed 100 times is
// therefore created, described and queued once, and the other 99 calls return the same id. The new
// component is still empty on return; the loop in build gives it its children.
CT_OBJECT_ID XcafModelReader::componentFor(const TDF_Label& label) {
  const std::string entry = entryOf(label);
  const auto known = mComponents.find(entry);
  if (known != mComponents.end()) return known->second;
  const CT_OBJECT_ID id =
      mSession.add(mShapes->IsAssembly(label) ? CT_ASSEMBLY_TYPE : CT_PART_TYPE);
  mComponents.emplace(entry, id);
  describe(id, label);
  mPending.emplace_back(label, id);
  return id;
}

void XcafModelReader::fillAssembly(const TDF_Label& label, CT_OBJECT_ID component) {
  TDF_LabelSequence parts;
  mShapes->GetComponents(label, parts);
  for (Standard_Integer i = 1; i <= parts.Length(); ++i) {
    const TDF_Label& part = parts(i);
    TDF_Label referred;
    // A component is dropped if either its placement or the shape it refers to is hidden. The test
    // comes before componentFor, so a shape reached only through dropped placements never enters
    // the model.
    if (!mShapes->GetReferredShape(part, referred) || !shownInFile(part) || !shownInFile(referred))
      continue;
    const CT_OBJECT_ID child = componentFor(referred);
    const CT_OBJECT_ID instance = mSession.add(CT_INSTANCE_TYPE);
    // The instance takes the name, colour and visibility of the placement's label; those of the
    // shared shape were given to the child by componentFor.
    describe(instance, part);
    KitObject& placed = *mSession.find(instance);
    placed.child = child;
    const gp_Trsf placement = mShapes->GetLocation(part).Transformation();
    // HVectorialPart leaves out the scale factor, which is why the scale is stored separately
    // below. The matrix counts from 1 and the array is row by row from 0, so Value(2, 3) lands at
    // index 5.
    const gp_Mat rotation = placement.HVectorialPart();
    for (int row = 0; row < 3; ++row)
      for (int column = 0; column < 3; ++column)
        placed.rotation[row * 3 + column] = rotation.Value(row + 1, column + 1);
    const gp_XYZ translation = placement.TranslationPart();
    placed.translation = {translation.X(), translation.Y(), translation.Z()};
    placed.scale = placement.ScaleFactor();
    mSession.find(component)->children.push_back(instance);
  }
}

void XcafModelReader::fillPart(const TDF_Label& label, CT_OBJECT_ID component) {
  const TopoDS_Shape shape = mShapes->GetShape(label);
  if (shape.IsNull()) return;
  std::vector<CT_OBJECT_ID> bodies;
  // The explorer descends through nested compounds, so each solid becomes a body of its own
  // however deeply it lies.
  for (TopExp_Explorer solids(shape, TopAbs_SOLID); solids.More(); solids.Next())
    bodies.push_back(addBody(solids.Current()));
  // Faces outside any solid (surface models) make one more body.
  TopoDS_Compound loose;
  BRep_Builder builder;
  builder.MakeCompound(loose);
  bool anyLoose = false;
  // The third argument makes the explorer skip everything inside solids. A shape with two solids
  // and three free faces thus gives three bodies, the last holding the three faces.
  for (TopExp_Explorer faces(shape, TopAbs_FACE, TopAbs_SOLID); faces.More(); faces.Next()) {
    builder.Add(loose, faces.Current());
    anyLoose = true;
  }
  if (anyLoose) bodies.push_back(addBody(loose));
  // The part is looked up only after every addBody call, so no reference to it is held while
  // objects are being added to the session.
  KitObject& part = *mSession.find(component);
  part.children.insert(part.children.end(), bodies.begin(), bodies.end());
}

// Creates a body and one face object per face found. The faces point back to the body through
// made.body, and the body lists them as children in the explorer's order.
CT_OBJECT_ID XcafModelReader::addBody(const TopoDS_Shape& shape) {
  const CT_OBJECT_ID body = mSession.add(CT_BODY_TYPE);
  mSession.find(body)->shape = shape;
  Quantity_Color color;
  if (shapeColor(mColors, shape, color)) addColor(body, color.Red(), color.Green(), color.Blue());
  std::vector<CT_OBJECT_ID> faces;
  for (TopExp_Explorer explorer(shape, TopAbs_FACE); explorer.More(); explorer.Next()) {
    const CT_OBJECT_ID face = mSession.add(CT_FACE_TYPE);
    KitObject& made = *mSession.find(face);
    made.shape = explorer.Current();
    made.body = body;
    TDF_Label faceLabel;
    // The colour variable is shared with the body, but it is used only when this face's own lookup
    // succeeds. A face without a colour of its own gets no attribute, and the body's colour is not
    // copied to it.
    if (mShapes->FindShape(explorer.Current(), faceLabel) && labelColor(mColors, faceLabel, color))
      addColor(face, color.Red(), color.Green(), color.Blue());
    faces.push_back(face);
  }
  mSession.find(body)->children = std::move(faces);
  return body;
}

void XcafModelReader::describe(CT_OBJECT_ID id, const TDF_Label& label) {
  Handle(TDataStd_Name) name;
  if (label.FindAttribute(TDataStd_Name::GetID(), name)) {
    const std::string text = toUtf8(name->Get());
    // An empty name adds no attribute, the same as a label without a name.
    if (!text.empty()) {
      KitAttribute attribute = makeAttribute(*findAttributeDefinition(kNameAttribute));
      attribute.fields[0] = text;
      mSession.find(id)->attributes.push_back(attribute);
    }
  }
  Quantity_Color color;
  if (labelColor(mColors, label, color)) addColor(id, color.Red(), color.Green(), color.Blue());
  // Every label that gets here has passed shownInFile, so 0 can occur only when hidden objects are
  // being loaded.
  mSession.find(id)->show = mColors->IsVisible(label) ? 1 : 0;
}

void XcafModelReader::addColor(CT_OBJECT_ID id, double red, double green, double blue) {
  // The attribute holds the session's index for the colour, not its components. Red 1, green 0.5,
  // blue 0 is looked up as 255, 128, 0.
  const CT_COLOR_ID color = mSession.colorId({toByte(red), toByte(green), toByte(blue)});
  KitAttribute attribute = makeAttribute(*findAttributeDefinition(kColorAttribute));
  attribute.fields[0] = static_cast<int>(color);
  mSession.find(id)->attributes.push_back(attribute);
}

// Only the label's own flag is tested. What lies below a hidden label is left out because the walk
// never goes past it.
bool XcafModelReader::shownInFile(const TDF_Label& label) const {
  return mLoadHidden || mColors->IsVisible(label);
}

} // namespace cadkit
