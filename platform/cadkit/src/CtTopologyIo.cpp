// Components, instances, bodies, shells, faces and curves: queries and the
// build calls that make a model for saving.

#include <cadkit/CtApi.h>

#include "FaceTessellator.h"
#include "KitSession.h"

#include <cmath>

using cadkit::KitObject;
using cadkit::KitSession;

namespace {

// Accepts null, so the result of find can be passed in directly. It tests by kind, so types that
// isKindOf places under the component type pass too.
bool isComponent(const KitObject* object) {
  return object && cadkit::isKindOf(object->type, CT_COMPONENT_TYPE);
}

// Copies the children of the given type into the list.
CT_IO_ERROR listChildren(CT_OBJECT_ID id, bool (*accept)(const KitObject*), CT_LIST_IO& list) {
  KitSession& session = KitSession::Edit();
  const KitObject* object = session.find(id);
  // The test is applied to the object asked about, not to its children, which are copied
  // unfiltered. It runs before the null check, so any function passed as accept has to cope with
  // null. On an error the list is not cleared.
  if (!accept(object)) return object ? IO_ERROR_WRONG_TYPE : IO_ERROR_UNKNOWN_OBJECT;
  list.Clear();
  for (CT_OBJECT_ID child : object->children) list.PushBack(child);
  return IO_OK;
}

// Row-by-row 4 x 4 matrix (translation in 12 to 14) into the instance.
bool setPlacement(KitObject& instance, const double* m) {
  // All 16 values are checked before the first write, so a refused matrix leaves the instance as
  // it was.
  for (int i = 0; i < 16; ++i)
    if (!std::isfinite(m[i])) return false;
  // The matrix holds the images of the axes one after another, while the instance stores rows, so
  // the 3 x 3 part is transposed: rotation[1] comes from m[4] and rotation[3] from m[1].
  // AskTransformation undoes this, and the two have to change together.
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column)
      instance.rotation[row * 3 + column] = m[column * 4 + row];
  instance.translation = {m[12], m[13], m[14]};
  // Any scaling in the matrix stays inside the nine rotation values, so a separate factor other
  // than 1 would apply it twice.
  instance.scale = 1;
  return true;
}

// The body that a face or shell of that type belongs to.
CT_IO_ERROR askOwnerBody(CT_OBJECT_ID id, int type, CT_OBJECT_ID& body) {
  const KitObject* object = KitSession::Edit().find(id);
  if (!object) return IO_ERROR_UNKNOWN_OBJECT;
  // Body 0 means not owned yet. A face or shell that has just been created therefore gives
  // IO_ERROR_WRONG_TYPE until CreateFromShells puts it into a body.
  if (object->type != type || object->body == 0) return IO_ERROR_WRONG_TYPE;
  body = object->body;
  return IO_OK;
}

} // namespace

CT_IO_ERROR CT_COMPONENT_IO::AskChildren(CT_OBJECT_ID component, CT_LIST_IO& children) {
  return listChildren(component, isComponent, children);
}

CT_IO_ERROR CT_COMPONENT_IO::AskViews(CT_OBJECT_ID component, CT_LIST_IO& views) {
  // An object that exists but is no component is reported as unknown here, whereas AskChildren
  // reports it as the wrong type.
  if (!isComponent(KitSession::Edit().find(component))) return IO_ERROR_UNKNOWN_OBJECT;
  views.Clear();
  return IO_OK;
}

CT_IO_ERROR CT_COMPONENT_IO::GetCaptures(CT_OBJECT_ID component, CT_LIST_IO& captures) {
  return AskViews(component, captures);
}

CT_IO_ERROR CT_COMPONENT_IO::AskExternalDefinition(CT_OBJECT_ID component, CT_STR&, CT_STR&) {
  // The stand-in's readers make no unloaded components.
  return isComponent(KitSession::Edit().find(component)) ? IO_ERROR_WRONG_TYPE
                                                         : IO_ERROR_UNKNOWN_OBJECT;
}

CT_IO_ERROR CT_COMPONENT_IO::LoadUnloadedComponent(CT_OBJECT_ID component, std::uint32_t, int,
                                                   const CT_STR&, const CT_STR&, const CT_STR&) {
  return isComponent(KitSession::Edit().find(component)) ? IO_ERROR_WRONG_TYPE
                                                         : IO_ERROR_UNKNOWN_OBJECT;
}

// Makes two objects: the component and an instance that places it. With parent 0 the component
// becomes the main object, which is allowed only while there is none, and its instance is listed
// under no parent. Otherwise the instance, not the component, is added to the parent's children.
CT_IO_ERROR CT_COMPONENT_IO::Create(CT_OBJECT_ID& component, CT_OBJECT_ID& instance,
                                    const double* matrix, CT_OBJECT_ID parent) {
  KitSession& session = KitSession::Edit();
  if (!session.mStarted) return IO_ERROR_NOT_STARTED;
  if (!matrix) return IO_ERROR_BAD_ARGUMENT;
  if (parent == 0 && session.mMainObject != 0) return IO_ERROR_MODEL_LOADED;
  if (parent != 0 && !isComponent(session.find(parent))) return IO_ERROR_UNKNOWN_OBJECT;
  // The matrix is tried on a temporary object first, so a bad one is refused before anything has
  // been added to the session.
  KitObject placement;
  if (!setPlacement(placement, matrix)) return IO_ERROR_BAD_ARGUMENT;
  const CT_OBJECT_ID made = session.add(CT_COMPONENT_TYPE);
  const CT_OBJECT_ID placing = session.add(CT_INSTANCE_TYPE);
  // Looked up only after both objects have been added, so nothing here depends on a reference
  // staying valid while the session grows.
  KitObject& madeInstance = *session.find(placing);
  madeInstance.rotation = placement.rotation;
  madeInstance.translation = placement.translation;
  madeInstance.child = made;
  if (parent == 0)
    session.mMainObject = made;
  else
    session.find(parent)->children.push_back(placing);
  component = made;
  instance = placing;
  return IO_OK;
}

CT_IO_ERROR CT_COMPONENT_IO::AddChildren(CT_OBJECT_ID component, const CT_LIST_IO& children) {
  KitSession& session = KitSession::Edit();
  if (!isComponent(session.find(component))) return IO_ERROR_UNKNOWN_OBJECT;
  // The whole list is checked before the first child is added, so one bad id leaves the component
  // unchanged. Only bodies and instances may be children; a component is placed through an
  // instance.
  for (CT_OBJECT_ID child : children.ids()) {
    const KitObject* object = session.find(child);
    if (!object || (object->type != CT_BODY_TYPE && object->type != CT_INSTANCE_TYPE))
      return IO_ERROR_WRONG_TYPE;
  }
  for (CT_OBJECT_ID child : children.ids()) session.find(component)->children.push_back(child);
  return IO_OK;
}

// The form picks the part wanted: 0 gives rotation times scale with translation, 1 the same
// without the scale, 2 the scale alone and 3 the translation alone. With scale 2 and no rotation,
// matrix[0] is 2 for forms 0 and 2 and 1 for forms 1 and 3.
CT_IO_ERROR CT_INSTANCE_IO::AskTransformation(CT_OBJECT_ID instance, double* matrix, int form) {
  const KitObject* object = KitSession::Edit().find(instance);
  if (!object) return IO_ERROR_UNKNOWN_OBJECT;
  if (object->type != CT_INSTANCE_TYPE) return IO_ERROR_WRONG_TYPE;
  if (!matrix || form < 0 || form > 3) return IO_ERROR_BAD_ARGUMENT;
  // Starts from the identity, whose diagonal sits at 0, 5, 10 and 15, so each form needs to write
  // only its own entries.
  for (int i = 0; i < 16; ++i) matrix[i] = (i % 5 == 0) ? 1.0 : 0.0;
  if (form == 0 || form == 1) {
    const double scale = form == 0 ? object->scale : 1.0;
    // Transposes back into the layout that setPlacement reads: rotation[1] goes to matrix[4].
    for (int row = 0; row < 3; ++row)
      for (int column = 0; column < 3; ++column)
        matrix[column * 4 + row] = object->rotation[row * 3 + column] * scale;
  }
  if (form == 2) matrix[0] = matrix[5] = matrix[10] = object->scale;
  if (form != 2) {
    matrix[12] = object->translation[0];
    matrix[13] = object->translation[1];
    matrix[14] = object->translation[2];
  }
  return IO_OK;
}

CT_IO_ERROR CT_INSTANCE_IO::AskChild(CT_OBJECT_ID instance, CT_OBJECT_ID& child) {
  const KitObject* object = KitSession::Edit().find(instance);
  if (!object) return IO_ERROR_UNKNOWN_OBJECT;
  if (object->type != CT_INSTANCE_TYPE) return IO_ERROR_WRONG_TYPE;
  child = object->child;
  return IO_OK;
}

// Places a component that already exists once more. Only the id of the prototype is stored, so
// several instances share one component and a change to it shows in all of them.
CT_IO_ERROR CT_INSTANCE_IO::Create(CT_OBJECT_ID& instance, CT_OBJECT_ID parent,
                                   CT_OBJECT_ID prototype, const double* matrix) {
  KitSession& session = KitSession::Edit();
  if (!isComponent(session.find(parent)) || !isComponent(session.find(prototype)))
    return IO_ERROR_UNKNOWN_OBJECT;
  if (!matrix) return IO_ERROR_BAD_ARGUMENT;
  KitObject placement;
  if (!setPlacement(placement, matrix)) return IO_ERROR_BAD_ARGUMENT;
  const CT_OBJECT_ID made = session.add(CT_INSTANCE_TYPE);
  KitObject& madeInstance = *session.find(made);
  madeInstance.rotation = placement.rotation;
  madeInstance.translation = placement.translation;
  madeInstance.child = prototype;
  session.find(parent)->children.push_back(made);
  instance = made;
  return IO_OK;
}

CT_IO_ERROR CT_BODY_IO::AskFaces(CT_OBJECT_ID body, CT_LIST_IO& faces) {
  KitSession& session = KitSession::Edit();
  const KitObject* object = session.find(body);
  if (!object) return IO_ERROR_UNKNOWN_OBJECT;
  if (object->type != CT_BODY_TYPE) return IO_ERROR_WRONG_TYPE;
  faces.Clear();
  // Flattens the body: faces directly below it and faces inside its shells come out as one list in
  // stored order. Other children are passed over.
  for (CT_OBJECT_ID child : object->children) {
    const KitObject* part = session.find(child);
    if (part && part->type == CT_FACE_TYPE) faces.PushBack(child);
    if (part && part->type == CT_SHELL_TYPE)
      for (CT_OBJECT_ID face : part->children) faces.PushBack(face);
  }
  return IO_OK;
}

CT_IO_ERROR CT_BODY_IO::CreateFromShells(CT_OBJECT_ID& body, int, const CT_LIST_IO& shells) {
  KitSession& session = KitSession::Edit();
  if (!session.mStarted) return IO_ERROR_NOT_STARTED;
  // Each shell must exist and be free, since a shell records just one body. The check runs over
  // the full list before the body is made, so a refusal changes nothing.
  for (CT_OBJECT_ID shell : shells.ids()) {
    const KitObject* object = session.find(shell);
    if (!object || object->type != CT_SHELL_TYPE || object->body != 0) return IO_ERROR_BAD_ARGUMENT;
  }
  const CT_OBJECT_ID made = session.add(CT_BODY_TYPE);
  for (CT_OBJECT_ID shell : shells.ids()) {
    KitObject& object = *session.find(shell);
    object.body = made;
    // The owner is written to the faces as well, so CT_FACE_IO::AskBody can answer without
    // searching the shells. The lookup is used without a null check because CT_SHELL_IO::Create
    // accepted only existing faces.
    for (CT_OBJECT_ID face : object.children) session.find(face)->body = made;
  }
  session.find(made)->children = shells.ids();
  body = made;
  return IO_OK;
}

CT_IO_ERROR CT_SHELL_IO::AskBody(CT_OBJECT_ID shell, CT_OBJECT_ID& body) {
  return askOwnerBody(shell, CT_SHELL_TYPE, body);
}

CT_IO_ERROR CT_SHELL_IO::Create(CT_OBJECT_ID& shell, const CT_LIST_IO& faces) {
  KitSession& session = KitSession::Edit();
  if (!session.mStarted) return IO_ERROR_NOT_STARTED;
  for (CT_OBJECT_ID face : faces.ids()) {
    const KitObject* object = session.find(face);
    if (!object || object->type != CT_FACE_TYPE || object->body != 0) return IO_ERROR_BAD_ARGUMENT;
  }
  // The faces are listed in the shell but get no owner here; their body stays 0 until
  // CreateFromShells sets it.
  const CT_OBJECT_ID made = session.add(CT_SHELL_TYPE);
  session.find(made)->children = faces.ids();
  shell = made;
  return IO_OK;
}

CT_IO_ERROR CT_FACE_IO::AskBody(CT_OBJECT_ID face, CT_OBJECT_ID& body) {
  return askOwnerBody(face, CT_FACE_TYPE, body);
}

// Meshes the face if needed and hands out pointers into the mesh that the session keeps. The
// caller must not free them, and they end with CleanTesselation on a face read from a file or with
// the unloading of the model.
CT_IO_ERROR CT_FACE_IO::AskTesselation(CT_OBJECT_ID face, std::uint32_t& vertexCount,
                                       std::uint32_t& normalCount, std::uint32_t& indexCount,
                                       int& vertexType, int& texCoordType, int& normalType,
                                       CT_LOGICAL& hasRGBColor, std::uint16_t& userNormalsCount,
                                       int& indexType, void*& vertices, void*& texCoords,
                                       void*& normals, void*& colors, void*& userNormals,
                                       void*& indices) {
  KitSession& session = KitSession::Edit();
  if (!session.mStarted) return IO_ERROR_NOT_STARTED;
  cadkit::FaceTessellator tessellator(session);
  const CT_IO_ERROR code = tessellator.tessellate(face);
  if (code != IO_OK) return code;
  cadkit::KitMesh& mesh = session.find(face)->mesh;
  // Each vertex has exactly one normal, so a single index list serves both arrays.
  vertexCount = normalCount = mesh.vertexCount();
  indexCount = static_cast<std::uint32_t>(mesh.indices.size());
  vertexType = normalType = CT_TESS_FLOAT;
  texCoordType = CT_TESS_NONE;
  indexType = CT_TESS_UINT;
  hasRGBColor = CT_FALSE;
  userNormalsCount = 0;
  // Empty arrays are given as null, since data() of an empty vector need not be null. A face
  // without a triangulation therefore succeeds with counts of 0 and null pointers.
  vertices = mesh.positions.empty() ? nullptr : mesh.positions.data();
  normals = mesh.normals.empty() ? nullptr : mesh.normals.data();
  indices = mesh.indices.empty() ? nullptr : mesh.indices.data();
  texCoords = colors = userNormals = nullptr;
  return IO_OK;
}

CT_IO_ERROR CT_FACE_IO::CleanTesselation(CT_OBJECT_ID face) {
  KitObject* object = KitSession::Edit().find(face);
  if (!object) return IO_ERROR_UNKNOWN_OBJECT;
  if (object->type != CT_FACE_TYPE) return IO_ERROR_WRONG_TYPE;
  // A built face's triangles are its geometry: they stay.
  if (!object->built) {
    // Frees the arrays that AskTesselation handed out, so pointers to them are dead from here on.
    // The next query makes them anew with the settings then in force.
    object->mesh = cadkit::KitMesh();
    object->meshed = false;
  }
  return IO_OK;
}

CT_IO_ERROR CT_FACE_IO::Create(CT_OBJECT_ID& face, std::uint32_t vertexCount,
                               std::uint32_t triangleCount, CT_LOGICAL withNormals,
                               const float* positions, const float* normals,
                               const std::uint32_t* indices, const float*, const void*) {
  KitSession& session = KitSession::Edit();
  if (!session.mStarted) return IO_ERROR_NOT_STARTED;
  // Normals may be null as long as withNormals is false. An empty face is refused.
  if (vertexCount == 0 || triangleCount == 0 || !positions || !indices || (withNormals && !normals))
    return IO_ERROR_BAD_ARGUMENT;
  // Widened before multiplying: with a 64-bit size_t, 2,000,000,000 triangles give 6,000,000,000
  // indices, which 32 bits could not hold.
  const std::size_t indexCount = static_cast<std::size_t>(triangleCount) * 3;
  // With 3 vertices the indices 0 to 2 pass and 3 is refused. Code that later looks up vertices
  // through the indices relies on this.
  for (std::size_t i = 0; i < indexCount; ++i)
    if (indices[i] >= vertexCount) return IO_ERROR_BAD_ARGUMENT;
  const std::size_t valueCount = static_cast<std::size_t>(vertexCount) * 3;
  cadkit::KitMesh mesh;
  mesh.positions.assign(positions, positions + valueCount);
  mesh.indices.assign(indices, indices + indexCount);
  if (withNormals) {
    mesh.normals.assign(normals, normals + valueCount);
  } else {
    // Without normals each vertex gets (0, 0, 1), so the normals array always matches the
    // positions in length. The loop sets entries 2, 5, 8 and so on, the z values.
    mesh.normals.assign(valueCount, 0.f);
    for (std::size_t v = 2; v < valueCount; v += 3) mesh.normals[v] = 1.f;
  }
  const CT_OBJECT_ID made = session.add(CT_FACE_TYPE);
  KitObject& object = *session.find(made);
  object.mesh = std::move(mesh);
  // The built flag makes the tessellator return at once and CleanTesselation keep the mesh, as
  // there is no shape to make it from again.
  object.meshed = object.built = true;
  face = made;
  return IO_OK;
}

CT_IO_ERROR CT_CURVE_IO::AskTesselation(CT_OBJECT_ID curve, std::uint32_t&, int&, void*&) {
  // The stand-in's models hold no curve objects.
  return KitSession::Edit().find(curve) ? IO_ERROR_WRONG_TYPE : IO_ERROR_UNKNOWN_OBJECT;
}
