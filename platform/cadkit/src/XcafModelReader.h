#pragma once

#include "KitSession.h"

#include <TDF_Label.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace cadkit {

/// Reads one STEP, IGES or BREP file through Open CASCADE's XCAF document
/// into the session's model: assemblies and parts become components,
/// assembly components become instances with their placements, the solids
/// of a part (and its faces outside solids) become bodies with their faces;
/// names become "Name" attributes, colours indexed "Color" attributes.
/// Objects hidden in the file are left out unless `loadHidden`.
///
/// The tree is built with a work list, not by recursion, so an assembly of
/// any depth costs no stack. Open CASCADE's own failures (exceptions) come
/// back as IO_ERROR_READING_FILE. Single thread.
class XcafModelReader {
public:
  XcafModelReader(KitSession& session, bool loadHidden)
      : mSession(session), mLoadHidden(loadHidden) {}

  /// Fills the session's empty model; on failure leaves it empty.
  CT_IO_ERROR read(const std::string& path, CT_OBJECT_ID& mainObject);

  /// What read answers before it looks inside the file: IO_OK for a
  /// regular file of a format it reads, else the code (an unknown format
  /// with its warning).
  static CT_IO_ERROR checkFile(const std::string& path);

private:
  CT_IO_ERROR readDocument(const std::string& path, const std::string& extension,
                           Handle(TDocStd_Document) & document);
  CT_IO_ERROR build(Handle(TDocStd_Document) & document, const std::string& baseName,
                    CT_OBJECT_ID& mainObject);
  CT_OBJECT_ID componentFor(const TDF_Label& label);
  void fillAssembly(const TDF_Label& label, CT_OBJECT_ID component);
  void fillPart(const TDF_Label& label, CT_OBJECT_ID component);
  CT_OBJECT_ID addBody(const TopoDS_Shape& shape);
  void describe(CT_OBJECT_ID id, const TDF_Label& label);
  void addColor(CT_OBJECT_ID id, double red, double green, double blue);
  bool shownInFile(const TDF_Label& label) const;

  KitSession& mSession;
  bool mLoadHidden;
  Handle(XCAFDoc_ShapeTool) mShapes;
  Handle(XCAFDoc_ColorTool) mColors;
  std::map<std::string, CT_OBJECT_ID> mComponents;
  std::vector<std::pair<TDF_Label, CT_OBJECT_ID>> mPending;
};

} // namespace cadkit
