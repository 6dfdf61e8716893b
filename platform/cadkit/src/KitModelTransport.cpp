/*
 * Turns a session's model into one string of bytes and back. Both directions walk the same
 * sequence: magic, version, code and warnings, then for a successful read the main object, unit,
 * colours, objects and last the shapes. The objects travel without their geometry, each body only
 * with a flag that it has some; the shapes follow as one compound and are dealt out again by
 * position. Any change to what is written, or to its order, has to be made on the reading side
 * too.
 */
#include "KitModelTransport.h"

#include <qzIsolatedRead/ReplyBytes.h>

#include <BRep_Builder.hxx>
#include <BinTools.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>

#include <sstream>

namespace cadkit {

using qz::isolated::ReplyReader;
using qz::isolated::ReplyWriter;

namespace {

constexpr std::uint32_t kMagic = 0x4B435A51; // "QZCK"
// The reading side refuses any other number, so it has to change whenever the layout of the bytes
// does.
constexpr std::uint32_t kVersion = 1;

enum FieldKind : std::uint8_t { kNone = 0, kInteger = 1, kDouble = 2, kText = 3 };

void writeObject(ReplyWriter& out, const KitObject& object) {
  out.value(std::int32_t(object.type));
  // This condition must stay the same as the one in writeShapes: the flags tell the reading side
  // which bodies take the next shape of the compound, and a difference would give bodies their
  // neighbours' shapes or fail the read.
  out.value(std::uint8_t(object.type == CT_BODY_TYPE && !object.shape.IsNull()));
  out.value(std::int32_t(object.show));
  out.value(object.child);
  out.value(object.body);
  out.value(object.rotation);
  out.value(object.translation);
  out.value(object.scale);
  out.value(std::uint64_t(object.children.size()));
  out.array(object.children.data(), object.children.size());
  out.value(std::uint64_t(object.attributes.size()));
  for (const KitAttribute& attribute : object.attributes) {
    out.value(std::int32_t(attribute.type));
    out.value(std::uint64_t(attribute.fields.size()));
    for (const KitField& field : attribute.fields) {
      if (const int* integer = std::get_if<int>(&field)) {
        out.value(kInteger);
        out.value(std::int32_t(*integer));
      } else if (const double* real = std::get_if<double>(&field)) {
        out.value(kDouble);
        out.value(*real);
      } else if (const std::string* text = std::get_if<std::string>(&field)) {
        out.value(kText);
        out.text(*text);
      } else {
        out.value(kNone);
      }
    }
  }
}

// The counts are checked before each resize, so that a damaged count cannot ask for a huge
// allocation. `objects` is the size of the whole model, because an object may refer to ids that
// are read after it.
bool readObject(ReplyReader& in, KitObject& object, std::uint64_t objects, bool& hasShape) {
  std::int32_t type = 0, show = 0;
  std::uint8_t shape = 0;
  std::uint64_t children = 0, attributes = 0;
  if (!in.value(type) || !in.value(shape) || !in.value(show) || !in.value(object.child) || !in.value(object.body) ||
      !in.value(object.rotation) || !in.value(object.translation) || !in.value(object.scale) ||
      !in.value(children) || !in.holds(children, sizeof(CT_OBJECT_ID)))
    return in.fail();
  object.type = type;
  object.show = show;
  hasShape = shape != 0 && type == CT_BODY_TYPE;
  object.children.resize(children);
  // An attribute takes at least 12 bytes: 4 for its type and 8 for its number of fields.
  if (!in.array(object.children.data(), children) || !in.value(attributes) || !in.holds(attributes, 12))
    return in.fail();
  const auto known = [objects](CT_OBJECT_ID id) { return id <= objects; };
  // Zero is allowed here and means "none", but not in the list of children. In a model of 5
  // objects, `child` and `body` may be 0 to 5 and an entry of `children` 1 to 5.
  if (!known(object.child) || !known(object.body)) return in.fail();
  for (const CT_OBJECT_ID child : object.children)
    if (child == 0 || !known(child)) return in.fail();
  object.attributes.resize(attributes);
  for (KitAttribute& attribute : object.attributes) {
    std::int32_t attributeType = 0;
    std::uint64_t fields = 0;
    if (!in.value(attributeType) || !in.value(fields) || !in.holds(fields, 1)) return in.fail();
    attribute.type = attributeType;
    attribute.fields.resize(fields);
    for (KitField& field : attribute.fields) {
      std::uint8_t kind = kNone;
      if (!in.value(kind)) return false;
      switch (kind) {
      // The field keeps the std::monostate it got from the resize.
      case kNone: break;
      case kInteger: {
        std::int32_t integer = 0;
        if (!in.value(integer)) return false;
        field = int(integer);
        break;
      }
      case kDouble: {
        double real = 0;
        if (!in.value(real)) return false;
        field = real;
        break;
      }
      case kText: {
        std::string text;
        if (!in.text(text)) return false;
        field = std::move(text);
        break;
      }
      default: return in.fail();
      }
    }
  }
  return true;
}

// The bodies' shapes, in the order of their ids, as one compound.
std::string writeShapes(const KitSession& session) {
  TopoDS_Compound bodies;
  BRep_Builder builder;
  builder.MakeCompound(bodies);
  for (const KitObject& object : session.mObjects)
    if (object.type == CT_BODY_TYPE && !object.shape.IsNull()) builder.Add(bodies, object.shape);
  std::ostringstream bytes;
  // The two false arguments leave triangulations and their normals out; only the geometry and
  // topology travel.
  BinTools::Write(bodies, bytes, Standard_False, Standard_False, BinTools_FormatVersion_CURRENT);
  return bytes.str();
}

// Gives each body that had a shape its shape, and each of its faces the
// face of that shape in the same place, as the read made them.
bool readShapes(const std::string& bytes, KitSession& session, const std::vector<bool>& hasShape, std::string& error) {
  TopoDS_Shape bodies;
  try {
    std::istringstream in(bytes);
    BinTools::Read(bodies, in);
  } catch (const Standard_Failure& failure) {
    error = std::string("its shapes do not read: ") + failure.GetMessageString();
    return false;
  }
  // The iterator gives the compound's members in the order they were added, which is the order of
  // the flagged bodies in mObjects.
  TopoDS_Iterator next;
  if (!bodies.IsNull()) next.Initialize(bodies);
  for (std::size_t i = 0; i < session.mObjects.size(); ++i) {
    if (!hasShape[i]) continue;
    if (!next.More()) {
      error = "it holds fewer shapes than bodies";
      return false;
    }
    KitObject& body = session.mObjects[i];
    body.shape = next.Value();
    next.Next();
    std::size_t face = 0;
    // Faces are matched by count alone: the first face met goes to the first child, the second to
    // the second. This relies on the body's children having been listed in the explorer's order.
    for (TopExp_Explorer faces(body.shape, TopAbs_FACE); faces.More(); faces.Next(), ++face) {
      KitObject* made = face < body.children.size() ? session.find(body.children[face]) : nullptr;
      if (!made || made->type != CT_FACE_TYPE) {
        error = "a body's shape holds more faces than the body";
        return false;
      }
      made->shape = faces.Current();
    }
    if (face != body.children.size()) {
      error = "a body's shape holds fewer faces than the body";
      return false;
    }
  }
  // Shapes left over mean that flags and compound disagree, so the pairs made above cannot be
  // relied on either.
  if (next.More()) {
    error = "it holds more shapes than bodies";
    return false;
  }
  return true;
}

} // namespace

std::string KitModelTransport::write(const KitSession& session, CT_IO_ERROR code,
                                     const std::vector<std::string>& warnings) {
  ReplyWriter out;
  out.value(kMagic);
  out.value(kVersion);
  out.value(std::int32_t(code));
  out.value(std::uint64_t(warnings.size()));
  for (const std::string& warning : warnings) out.text(warning);
  // A failed read has no model to carry, so its answer ends after the warnings.
  if (code != IO_OK) return std::move(out.bytes());
  out.value(session.mMainObject);
  out.value(session.mUnit);
  out.value(std::uint64_t(session.mColors.size()));
  out.array(session.mColors.data(), session.mColors.size());
  out.value(std::uint64_t(session.mObjects.size()));
  for (const KitObject& object : session.mObjects) writeObject(out, object);
  out.text(writeShapes(session));
  return std::move(out.bytes());
}

bool KitModelTransport::read(std::string_view answer, KitSession& session, CT_IO_ERROR& code,
                             std::vector<std::string>& warnings, std::string& error) {
  ReplyReader in(answer);
  std::uint32_t magic = 0, version = 0;
  std::int32_t read = 0;
  std::uint64_t count = 0;
  if (!in.value(magic) || !in.value(version) || magic != kMagic || version != kVersion || !in.value(read) ||
      !in.value(count) || !in.holds(count, 8)) {
    error = "the reader's answer is not a model of this build";
    return false;
  }
  warnings.resize(count);
  for (std::string& warning : warnings)
    if (!in.text(warning)) break;
  code = read;
  // With a failure code the answer must end here. Further bytes count as damage and lead to the
  // error path below.
  if (in.ok() && code != IO_OK) {
    if (in.atEnd()) return true;
    in.fail();
  }
  std::uint64_t colors = 0, objects = 0;
  std::string shapes;
  bool ok = in.value(session.mMainObject) && in.value(session.mUnit) && in.value(colors) &&
            in.holds(colors, sizeof(CT_COLOR));
  if (ok) {
    session.mColors.resize(colors);
    // An object takes more than 100 bytes, as its rotation and translation alone are 12 doubles,
    // or 96 bytes. The bound therefore rejects impossible counts without refusing a real model.
    ok = in.array(session.mColors.data(), colors) && in.value(objects) && in.holds(objects, 100) &&
         session.mMainObject != 0 && session.mMainObject <= objects;
  }
  std::vector<bool> hasShape(ok ? objects : 0, false);
  if (ok) {
    session.mObjects.resize(objects);
    for (std::size_t i = 0; ok && i < objects; ++i) {
      // A std::vector<bool> has no real bool elements to refer to, so the flag goes through a
      // local variable.
      bool shape = false;
      ok = readObject(in, session.mObjects[i], objects, shape);
      hasShape[i] = shape;
    }
  }
  ok = ok && in.text(shapes) && in.atEnd();
  // When this returns false, `code` and `warnings` may already be filled, but the model is empty.
  if (!ok) {
    session.clearModel();
    error = "the reader's answer is damaged";
    return false;
  }
  // Shapes can be handed out only once all objects are there, since a body finds its faces by id
  // and these may come later in the list.
  if (!readShapes(shapes, session, hasShape, error)) {
    session.clearModel();
    error = "the reader's answer is damaged: " + error;
    return false;
  }
  return true;
}

} // namespace cadkit
