#pragma once

#include <TaskCore/Content.h>
#include <TaskCore/TaskCoreExport.h>

#include <qzSystem/qzTypes.h>

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <QVector3D>

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace qz {
class qzAnnotationView;
}

namespace kv::client {

/// The content that holds the 3D annotations of a task or slide: a list of
/// annotation views, each normally with one annotation (a text or a
/// picture on a plane of the scene). The index into that list names an
/// annotation in every operation; an index out of range does nothing.
/// Operations on an annotation act only when its view holds exactly one.
///
/// The model shows its views through the GUI services, mirrors their
/// selection, and turns the user's moves in the 3D view into undo steps.
/// Without services it neither displays, selects nor edits (getters answer
/// false, 0 or the origin). Pictures are container resources named by
/// ComputeResourceRasterId. The views are shared, reference-counted scene
/// objects. GUI thread only.
class TASKCORE_EXPORT AnnotationModel : public kv::asset::Content {
  Q_OBJECT

public:
  static const QByteArray sAnnotationModelTypeName;
  /// The version of the stored form that toVariantMap writes.
  static constexpr int cAnnotationVersion = 1;

  explicit AnnotationModel(QObject* parent = nullptr);
  /// Removes every display first.
  ~AnnotationModel() override;

  /// A new model without parent, owned by the caller.
  static kv::asset::Content* CreateInstance();
  /// "annot_raster_", the Base64 of the bytes' SHA-1 digest followed by
  /// their size (32 bits, little-endian), "." and the extension.
  static QByteArray ComputeResourceRasterId(const QByteArray& data, const std::string& extension);

  /// Inserts the view read from its map form: at the front for a position
  /// of 0 or less, before the entry at that position, or at the end. The
  /// index, or -1 (nothing changes) unless the view holds exactly one
  /// annotation. A displayed model displays the new view.
  int addAnnotation(const QVariantMap& viewMap, int position);
  /// Removes the view and its display; `removedView`, when given, gets its
  /// map form.
  void removeAnnotation(std::size_t index, QVariantMap* removedView);
  /// A negative index is out of range.
  void removeAnnotation(int index, QVariantMap* removedView);
  std::size_t getAnnotationCount() const;
  bool isEmpty() const;
  /// Owned by the model; null for an index out of range.
  const qz::qzAnnotationView* getAnnotationView(std::size_t index) const;
  /// The first annotation's name; empty for an index out of range or a
  /// view without annotation.
  QString getAnnotationName(std::size_t index) const;

  /// The anchor in world coordinates through the view's plane; the origin
  /// when there is nothing to ask.
  void getAnnotationWorldPosition(std::size_t index, QVector3D& position) const;
  /// Moves the anchor to that world position (kept when the plane cannot
  /// be inverted), has the view placed again and marks the model modified.
  void setAnnotationWorldPosition(std::size_t index, const QVector3D& position);

  bool isAnnotationOrientationLocked(std::size_t index) const;
  void isAnnotationOrientationLocked(std::size_t index, bool& locked) const;
  bool isAnnotationScaleLocked(std::size_t index) const;
  void isAnnotationScaleLocked(std::size_t index, bool& locked) const;
  bool isIgnoreZTest(std::size_t index) const;
  void isIgnoreZTest(std::size_t index, bool& ignore) const;
  /// Each acts on a different value only: stores it, has the view placed
  /// again, signals the index and marks the model modified.
  void setAnnotationOrientationLocked(std::size_t index, const bool& locked);
  void setAnnotationScaleLocked(std::size_t index, const bool& locked);
  void setIgnoreZTest(std::size_t index, const bool& ignore);

  /// Shows or hides every view.
  void setDisplayIn3D(bool displayed);
  bool isDisplayedIn3D() const;
  /// Displays the view again after it changed; only while displayed.
  void updateAnnotationRendering(std::size_t index);

  bool isAnnotationSelected(std::size_t index) const;
  int getAnnotationSelectedCount() const;
  /// Selects or unselects the displayed views of the listed indices,
  /// after clearing the selection (but for the application's own
  /// annotations) when `clearFirst`.
  void setAnnotationSelected(const std::list<std::size_t>& indices, bool selected,
                             bool clearFirst);
  /// Has the GUI services bring the displayed view on screen; the two
  /// arguments are theirs.
  void gotoAnnotationView(std::size_t index, int transition, bool toAnchor);

  /// Scales each listed annotation by its factor (factors[k] for the k-th
  /// index): font heights of texts, sizes of pictures (a size that would
  /// not stay positive is kept). Nothing when the lists differ in length.
  void scaleAnnotationContent(std::list<std::size_t> indices, const std::vector<float>& factors);
  /// The neutral factors for those indices: `factors` resized to their
  /// count, new entries 1.
  void scaleAnnotationContentDummyGetter(std::list<std::size_t> indices,
                                         std::vector<float>& factors) const;

  void toVariantMap(QVariantMap& map) const override;
  /// Re-reading a displayed model replaces the displays of the old views
  /// by displays of the new ones.
  bool fromVariantMap(const QVariantMap& map) override;
  void initializeWithServices(kv::client::ServicesInterface* services) override;
  /// Annotations refer to no other content.
  void remapContentId(const tContentIdMap& ids) override;

signals:
  void annotationCountChanged();
  void annotationOrientationLockedChangedAt(size_t pIndex);
  void annotationScalableChangedAt(size_t pIndex);
  void annotationSelectionChanged();

public slots:
  /// The user moved the annotation of a displayed view: one undo step.
  void onAnnotationMoved(const QVector3D& oldPosition, const QVector3D& newPosition,
                         qzUInt32 displayId, int);

protected:
  void appendReferencedResourceIdsImpl(kv::asset::tResourceIdSet& resources) const override;

private:
  struct Private;
  std::unique_ptr<Private> d;
};

} // namespace kv::client
