#pragma once

#include <LumerisTasks/LumerisTasksExport.h>

#include <TaskCore/Notable.h>

#include <QByteArray>

#include <memory>

namespace kv::client {

class ContextInterface;

/// One slide of a presentation (content type "slide"): a name and a
/// description, and the ids of the seven contents of the task's container
/// that hold its view state (visibility, camera, colours, cut planes,
/// annotation, applicable configuration, legend). The slide aggregates
/// them: they are created, copied and removed with it.
///
/// Once given services with a context, the slide has a visual context of
/// its own, keyed by its content id, until it is destroyed. The selected
/// flag lives in memory only. GUI thread only.
class LUMERISTASKS_EXPORT SlideModel : public kv::asset::Notable {
  Q_OBJECT

public:
  static const QByteArray sSlideTypeName;
  /// The version of the stored form that toVariantMap writes.
  static constexpr int cSlideVersion = 1;

  explicit SlideModel(QObject* parent = nullptr);
  /// Removes the slide's visual context when it made one.
  ~SlideModel() override;

  /// A new slide without parent, owned by the caller.
  static kv::asset::Content* CreateInstance();

  // The setters only store: no signal, not marked modified.
  const QByteArray& getVisibilityId() const;
  void setVisibilityId(const QByteArray& id);
  const QByteArray& getCameraId() const;
  void setCameraId(const QByteArray& id);
  const QByteArray& getColorsId() const;
  void setColorsId(const QByteArray& id);
  const QByteArray& getCutPlanesId() const;
  void setCutPlanesId(const QByteArray& id);
  const QByteArray& getAnnotationId() const;
  void setAnnotationId(const QByteArray& id);
  const QByteArray& getApplicableConfId() const;
  void setApplicableConfId(const QByteArray& id);
  const QByteArray& getLegendId() const;
  void setLegendId(const QByteArray& id);

  bool isSelected() const;
  /// Signals a change only.
  void setSelected(bool selected);

  void toVariantMap(QVariantMap& map) const override;
  /// False for a record without "notableVersion" or "slideVersion" or of a
  /// later version (logged); absent ids keep their values.
  bool fromVariantMap(const QVariantMap& map) override;
  /// Creates the seven view-state contents, in the order of the ids above,
  /// and appends them to `contents` (the caller adds them to the container
  /// and owns them until then). The legend describes the new colours and
  /// belongs to this slide.
  void instanciateAggregatedContent(std::vector<kv::asset::Content*>& contents) override;
  /// Keeps the context (not owned; it must outlive the slide) and creates
  /// the slide's visual context there.
  void initializeWithServices(kv::client::ServicesInterface* services) override;
  void remapContentId(const tContentIdMap& ids) override;

signals:
  void selectedChanged();

protected:
  void appendAggregatedContentIdsImpl(tContentIdVector& ids) const override;

private:
  struct Data;
  /// Visits the seven ids of `data` (const or not) in stored order, each
  /// with its record key.
  template <class D, class Visit> static void ForEachId(D& data, Visit visit);

  std::unique_ptr<Data> d;
};

} // namespace kv::client
