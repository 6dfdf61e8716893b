// Product manufacturing information and attribute trees. The stand-in's
// readers make no views, annotations or trees, so every id is answered as
// one these calls do not know.

#include <cadkit/CtApi.h>

#include "KitSession.h"

namespace {

// Tells a known object, which is of some other type, from an id the session does not hold. Neither
// result is IO_OK, so a caller that checks the code never reads the output arguments, which the
// calls below leave unset.
CT_IO_ERROR notAnnotation(CT_OBJECT_ID id) {
  return cadkit::KitSession::Edit().find(id) ? IO_ERROR_WRONG_TYPE : IO_ERROR_UNKNOWN_OBJECT;
}

} // namespace

// The list is not cleared here, so entries from an earlier query stay in it.
// CT_COMPONENT_IO::AskViews differs: it empties its list and succeeds for a component.
CT_IO_ERROR CT_VIEW_IO::AskAnnotations(CT_OBJECT_ID view, CT_LIST_IO&) {
  return notAnnotation(view);
}
CT_IO_ERROR CT_VIEW_IO::AskPlane(CT_OBJECT_ID view, CT_OBJECT_ID&) { return notAnnotation(view); }
CT_IO_ERROR CT_PLANE_IO::AskParameters(CT_OBJECT_ID plane, double[3], double[3], double[3]) {
  return notAnnotation(plane);
}
CT_IO_ERROR CT_ANNOTATION_IO::AskReferencedGeometry(CT_OBJECT_ID annotation, CT_LIST_IO&) {
  return notAnnotation(annotation);
}
CT_IO_ERROR CT_HBRANCH_IO::AskNodesCount(CT_OBJECT_ID branch, int&) {
  return notAnnotation(branch);
}
// The index is not looked at: the answer depends on the branch id alone, and a negative index
// gives the same code as 0.
CT_IO_ERROR CT_HBRANCH_IO::AskIthNode(CT_OBJECT_ID branch, int, CT_OBJECT_ID&) {
  return notAnnotation(branch);
}
CT_IO_ERROR CT_HBRANCH_IO::AskIthFieldName(CT_OBJECT_ID branch, int, CT_STR&) {
  return notAnnotation(branch);
}
CT_IO_ERROR CT_HNODE_IO::AskFieldName(CT_OBJECT_ID node, CT_STR&) { return notAnnotation(node); }
CT_IO_ERROR CT_HNODE_IO::AskTypeName(CT_OBJECT_ID node, CT_STR&) { return notAnnotation(node); }
// There is no error code to return, so an unknown id and an object of another type both read as
// CT_FALSE.
CT_LOGICAL CT_HNODE_IO::IsOfType(CT_OBJECT_ID, const CT_STR&) { return CT_FALSE; }
CT_IO_ERROR CT_HLEAF_IO::AskMatrix(CT_OBJECT_ID leaf, double[16]) { return notAnnotation(leaf); }
CT_IO_ERROR CT_HLEAF_IO::AskString(CT_OBJECT_ID leaf, CT_STR&) { return notAnnotation(leaf); }
CT_IO_ERROR CT_HLEAF_IO::AskDouble(CT_OBJECT_ID leaf, double&) { return notAnnotation(leaf); }
CT_IO_ERROR CT_HLEAF_IO::AskInteger(CT_OBJECT_ID leaf, int&) { return notAnnotation(leaf); }
CT_IO_ERROR CT_HLEAF_IO::AskChar(CT_OBJECT_ID leaf, char&) { return notAnnotation(leaf); }
CT_IO_ERROR CT_HLEAF_IO::AskBool(CT_OBJECT_ID leaf, int&) { return notAnnotation(leaf); }
CT_IO_ERROR CT_HLEAF_IO::AskGeometry(CT_OBJECT_ID leaf, CT_OBJECT_ID&) {
  return notAnnotation(leaf);
}
