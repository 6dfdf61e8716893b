#pragma once

#include <Drawing/DrawingExport.h>

#include <QObject>
#include <QVariantMap>

#include <memory>

namespace kv::drawing::model {

class PrimitiveInterface;

/// One sketch: the primitives in stacking order (index 0 at the back), each
/// one's `z` holding its index. The model creates its primitives from their
/// stored maps, owns them (it is their QObject parent) and deletes them on
/// removal; a pointer from `get` is valid while the primitive stays listed,
/// and receivers of `primitiveRemoved` drop theirs. A primitive deleted by
/// someone else leaves the list at once, with `modified()` only: there is
/// no primitive left to announce, and those who keep one watch its
/// `destroyed()`, as the controller does. Each model has its own registry
/// of the six primitive types. GUI thread only.
///
/// Failures are silent by design: a map that yields no primitive gives -1
/// (or nothing), and an index outside the list is ignored.
class DRAWING_EXPORT PrimitiveModel : public QObject {
  Q_OBJECT

public:
  /// The stored form this model writes; it reads every version up to it.
  static constexpr int kDrawingVersion = 2;

  explicit PrimitiveModel(QObject* parent = nullptr);
  /// Clears the model (with its signals), then emits `modelDestroyed()`.
  ~PrimitiveModel() override;

  /// Creates a primitive from the map at the front; its index, or -1 when
  /// the map names no known type or its form is rejected.
  int addPrimitive(const QVariantMap& map);
  /// As addPrimitive at `index`; an index outside 0 to count() is clamped.
  void insertPrimitive(const QVariantMap& map, int index);
  void removePrimitive(int index);
  /// Removes every primitive, the front one first, each with the signals of
  /// removePrimitive; they are deleted once the list is empty.
  void clear();

  int count() const;
  PrimitiveInterface* get(int index) const;
  int indexOf(const PrimitiveInterface* primitive) const;

  /// Moves the primitive at `from` so that it ends at `to`, counted in the
  /// list without it; a target outside that list is clamped.
  void moveTo(int from, int to);
  void moveToFront(int index);
  void moveToBack(int index);

  /// Writes "drawingVersion" and "primitives" into `map`.
  virtual bool toQVariantMap(QVariantMap& map) const;
  /// Replaces the sketch with the one in the map; false, and an empty
  /// model, for a map without a version or with a newer one. Primitives
  /// that yield nothing are skipped.
  virtual bool fromQVariantMap(const QVariantMap& map);

signals:
  void modelDestroyed();
  void modified();
  void primitiveAdded(int index);
  void primitiveRemoved(int index);

private:
  PrimitiveInterface* create(const QVariantMap& map);
  /// Takes the primitive at `index` out of the list after announcing it;
  /// `index` becomes where it was found. Null when nothing was taken.
  PrimitiveInterface* take(int& index);
  void renumberFrom(int index);
  void dropDestroyed(QObject* object);

  struct Private;
  std::unique_ptr<Private> d;
};

} // namespace kv::drawing::model
