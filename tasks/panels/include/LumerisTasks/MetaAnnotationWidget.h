#pragma once

#include <LumerisTasks/LumerisTasksExport.h>

#include <LumerisWidgets/ContentContainerUserInterface.h>

#include <qzGlView/qzCameraFrame.h>

#include <QByteArray>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QMimeData;

namespace qz {
class qzAnnotationView;
}

namespace Ui {
class MetaAnnotationWidget;
}

namespace kv::asset {
class Container;
class Session;
} // namespace kv::asset

namespace kv::client {

class AnnotationModel;
class AnnotationTaskWidget;
class ContentContainerInterface;
class MetaAnnotationCustomizer;
class MetaAnnotationItemWidget;
class MetaAnnotationModel;
struct ServicesInterface;

/// The card of one meta annotation in the annotation task panel: title and
/// rows from the customizer, the selection kept in step with the 3D
/// annotation both ways, a context menu (edit, fit, camera, copy, paste,
/// remove) and two buttons scaling the 3D annotation's text. The model is
/// looked up again by its ids for every operation; nothing happens when it
/// is gone. Cards are pooled by the widget builder. Services, panel,
/// customizer, session and content container are not owned. GUI thread
/// only.
class LUMERISTASKS_EXPORT MetaAnnotationWidget : public QWidget,
                                                 public ContentContainerUserInterface {
  Q_OBJECT

public:
  static QWidget* WidgetFactory(ServicesInterface* services, void* userData);

  explicit MetaAnnotationWidget(ServicesInterface* services, QWidget* parent = nullptr,
                                Qt::WindowFlags flags = Qt::WindowFlags());
  ~MetaAnnotationWidget() override;

  void setCustomizer(MetaAnnotationCustomizer* customizer, AnnotationTaskWidget* panel);
  void setContentContainerInterface(ContentContainerInterface* container) override;
  void onWidgetReturnedToBuilder();
  void setMetaAnnotationModelId(kv::asset::Session* session, const QByteArray& containerId,
                                const QByteArray& modelId);
  /// Writes type, data, camera frame and 3D view into the model.
  void setMetaAnnnotationData(const QString& type, const QMap<QString, QVariant>& data,
                              const QMap<QString, QVariant>& view3D, const qzCameraFrame& frame);

  /// Shows or hides the card and the model's 3D annotation.
  void setAnnotationVisible(bool visible);
  /// Case-insensitive: the title, a row's key or a text value.
  bool fullTextSearch(const QString& text) const;
  QString getAnnotationType() const;
  const QByteArray& getMetaAnnotationModelId() const { return mModelId; }
  /// The model's frame; a zero frame without model.
  qzCameraFrame getMetaAnnotationModelCameraFrame() const;
  bool isSelected() const;
  kv::asset::Container* editTaskContainer() const;
  void clearItems();
  /// The font-size clicks not yet applied.
  float getPendingScale() const { return mPendingScale; }

public slots:
  void fillUi();
  void onSelectedChanged();
  void onEditTriggered();
  void onFitTriggered();
  void onFitAnchorTriggered();
  void onGotoTriggered();
  void onSetCameraTriggered();
  void onDeleteTriggered();
  void onAnnotationModelSelectedChanged();
  void on_pushButtonDecreaseFontSize_clicked();
  void on_pushButtonIncreaseFontSize_clicked();
  void onScaleTimeout();

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  MetaAnnotationModel* editMetaAnnotationModel() const;
  AnnotationModel* editAnnotationModel() const;
  /// The customizer's title and rows for the model; false without either.
  /// The card keeps the last answer with what it was asked (type, data, 3D
  /// annotation, the customizer and its script's generation) and gives it
  /// again for the same question: every search runs over every card, the
  /// customizer's hook, a script call, once a card for each typed letter.
  bool readInformations(QString& title, QList<QVariant>& informations) const;
  /// Whether the model holds a stored camera.
  bool hasCameraFrame() const;
  /// Adds the copied cards' 3D views with their pictures, their plain-text
  /// descriptions and one slide per card for a presentation to paste.
  static void GenerateExtraMimeTypeCallback(const std::vector<QByteArray>& ids, QMimeData& data,
                                            void* card);
  /// The clipboard payload of a slide showing the copied meta annotation:
  /// named after the title, described by the description, its camera on
  /// the annotation, holding the view (`viewMap` is its stored form), the
  /// task's only layer and the task's configurations.
  QVariantMap slidePayload(const MetaAnnotationModel& model, const QString& title, const QString& description,
                           const qz::qzAnnotationView* view, const QVariantMap& viewMap,
                           const std::map<QByteArray, QByteArray>& rasters) const;

  std::unique_ptr<Ui::MetaAnnotationWidget> mUi;
  ServicesInterface* mServices;
  AnnotationTaskWidget* mPanel = nullptr;
  MetaAnnotationCustomizer* mCustomizer = nullptr;
  QPointer<kv::asset::Session> mSession;
  ContentContainerInterface* mContainer = nullptr;
  QByteArray mContainerId;
  QByteArray mModelId;
  qzCameraFrame mFallbackFrame;
  float mPendingScale = 1.0f;
  QTimer mScaleTimer;
  std::vector<MetaAnnotationItemWidget*> mRows;
  /// The last answer of readInformations and its question.
  struct Informations {
    const MetaAnnotationCustomizer* customizer = nullptr;
    std::uint64_t generation = 0;
    QString type;
    QMap<QString, QVariant> json;
    QMap<QString, QVariant> json3D;
    QString title;
    QList<QVariant> rows;
  };
  mutable std::optional<Informations> mInformations;
};

} // namespace kv::client
