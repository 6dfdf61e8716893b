#pragma once

#include <qzVrmlDriver/qzVrmlDriverExport.h>

#include <string>

namespace qz {

class qzSpatial;

/// What a VrmlReader asks of whoever drives it: a place for its messages,
/// the shape option, and the three ways of making scene objects that the
/// format leaves to the owner (copies for USE, external references for
/// Inline). Called on the thread that runs the load, during the load only.
class QZVRMLDRIVER_EXPORT VrmlReaderOwner {
public:
  virtual ~VrmlReaderOwner();

  /// Kind 0 unknown node type, 1 discarded face, 2 USE of an undefined
  /// name, 3 missing image, 4 syntax error or exhausted memory; line from 1.
  virtual void addErrorMessage(int kind, int line, const std::string& text) = 0;
  /// A Shape becomes a node holding its geometry instead of the geometry.
  virtual bool shouldLoadShapeAsNode() const = 0;
  /// A new, unreferenced copy of spatial that shares its geometry data;
  /// null when it cannot be copied.
  virtual qzSpatial* copyNode(qzSpatial* spatial) = 0;
  /// The copy made for a USE of a spatial that already has a parent; null
  /// for null.
  virtual qzSpatial* instanciateComponent(qzSpatial* spatial) = 0;
  /// A new, unreferenced external reference to the UTF-8 path, not loaded.
  virtual qzSpatial* addXRefComponent(const std::string& path) = 0;
};

} // namespace qz
