#pragma once

#include "KitSession.h"

#include <TDF_Label.hxx>
#include <TDocStd_Document.hxx>
#include <TopoDS_Shape.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <map>
#include <string>

namespace cadkit {

/// Writes the model under the main object as a STEP file through XCAF:
/// components become assemblies (with instances) or parts (with bodies),
/// every body a faceted B-rep made of its faces' triangles (meshed first
/// under the session's settings where needed), with the names of the
/// components and instances and the colours of components, instances and
/// bodies (a body's material gives its diffuse colour). Open CASCADE's
/// failures come back as codes. Single thread.
class StepModelWriter {
public:
  explicit StepModelWriter(KitSession& session) : mSession(session) {}

  CT_IO_ERROR write(const std::string& path);

private:
  CT_IO_ERROR writeDocument(CT_OBJECT_ID main, const std::string& path);
  TDF_Label labelFor(CT_OBJECT_ID component);
  TopoDS_Shape facetedBody(CT_OBJECT_ID body);
  void setColor(const TDF_Label& label, CT_COLOR_ID color);
  CT_COLOR_ID bodyColor(const KitObject& body) const;

  KitSession& mSession;
  Handle(TDocStd_Document) mDocument;
  Handle(XCAFDoc_ShapeTool) mShapes;
  Handle(XCAFDoc_ColorTool) mColors;
  std::map<CT_OBJECT_ID, TDF_Label> mLabels;
};

} // namespace cadkit
