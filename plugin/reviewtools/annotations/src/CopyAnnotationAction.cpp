/*
 * Puts the selected annotations on the clipboard as JSON under a private MIME type, as plain text
 * and, when a raster is among them, as a picture. The triggered action reaches the manager and the
 * renderer through the plugin; MakeMimeData then clones each selected annotation into a view of
 * its own. The tree functor runs over a clone before it is streamed, collecting texts and raster
 * bytes and renaming rasters, so that names in the JSON match the keys under "rasters".
 */
#include <LumerisPlugin/CopyAnnotationAction.h>

#include <LumerisPlugin/AnnotationViewManager.h>
#include <LumerisPlugin/KevraneDisplay.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/OverlayWidget.h>

#include "PluginLog.h"

#include <JsonKit/Json2Variant.h>
#include <JsonQtKit/QtVariantConversion.h>
#include <KalKernel/qzDMIApplication.h>
#include <TaskCore/AnnotationModel.h>
#include <TaskCore/PrivateContainer.h>
#include <qzSceneGraph/qzAnnotationRaster.h>
#include <qzSceneGraph/qzAnnotationRendererInterface.h>
#include <qzSceneGraph/qzAnnotationText.h>
#include <qzSceneGraph/qzAnnotationTreeFunctor.h>
#include <qzSceneGraph/qzAnnotationView.h>
#include <qzSystem/qzVariantListImpl.h>
#include <qzSystem/qzVariantMapImpl.h>
#include <qzSystem/qzDirUtils.h>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QImage>
#include <QMimeData>
#include <QStringList>

#include <memory>

namespace kv::client {

namespace {

// Texts of the annotations met and bytes of their pictures, for one copy;
// raster annotations are renamed after their picture's content id.
class CopyAnnotationAnalyzeAnnotFunctor : public qz::annotation::IterateOverAnnotationTreeFunctorInterface {
public:
  // The pointers are borrowed and must outlive the traversal; MakeMimeData shares one map and one
  // list among the functors of a whole copy.
  CopyAnnotationAnalyzeAnnotFunctor(kv::asset::tResourceMap* rasters, QStringList* texts,
                                    const AnnotationViewManager* manager)
      : mRasters(rasters), mTexts(texts), mManager(manager) {}

protected:
  // Writes to the raster annotations it meets, so it must run on a clone; on the shown annotation
  // the new name would replace the one the renderer looks up.
  void startProcessingAnnot(const tSubAnnot& entry, bool) override {
    qz::qzAnnotationInterface* annotation = entry.mAnnot.get();
    if (!annotation) return;
    std::string text;
    switch (annotation->getAnnotationType()) {
    case qz::qzAnnotationInterface::TYPE_TEXT:
      static_cast<const qz::qzAnnotationText*>(annotation)->toString(text);
      break;
    case qz::qzAnnotationInterface::TYPE_RASTER: {
      text = "Raster annotation";
      auto* raster = static_cast<qz::qzAnnotationRaster*>(annotation);
      QByteArray bytes;
      std::string format;
      // Must come before the renaming below, since the manager finds the bytes by the current
      // name.
      mManager->getRasterBytes(raster->mRasterName, bytes, format);
      const QByteArray id = AnnotationModel::ComputeResourceRasterId(bytes, format);
      (*mRasters)[id] = bytes;
      // The id is computed from bytes and format, so rasters with the same content share one map
      // entry.
      raster->mRasterName = id.toStdString();
      break;
    }
    default:
      text = "Unknown annotation";
    }
    mTexts->append(QString::fromStdString(annotation->GetName() + "\n" + text));
  }

private:
  kv::asset::tResourceMap* mRasters;
  QStringList* mTexts;
  const AnnotationViewManager* mManager;
};

} // namespace

// Readers of the clipboard have to ask for this exact string to find the JSON.
const char* const CopyAnnotationAction::cMimeType = "application/x-com.3davavi:annotationview";

// A null application is accepted: the action is then built without an action manager.
CopyAnnotationAction::CopyAnnotationAction(kal::qzDMIApplication* application)
    : kal::kalAction(QStringLiteral("CopyAnnotationAction"),
                     QCoreApplication::translate("CopyAnnotationAction", "Copy annotation"),
                     application ? application->getActionManager() : nullptr),
      mApplication(application) {
  connect(this, &QAction::triggered, this, &CopyAnnotationAction::onTriggered);
}

CopyAnnotationAction::~CopyAnnotationAction() = default;

void CopyAnnotationAction::onTriggered() {
  const KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
  const AnnotationViewManager* manager = plugin ? plugin->getAnnotationViewManager() : nullptr;
  const KevraneDisplay* display = plugin ? plugin->getKevraneDisplay() : nullptr;
  const qz::qzAnnotationRendererInterface* renderer = display ? display->getAnnotationRenderer() : nullptr;
  // Either one missing leaves the clipboard untouched.
  if (!manager || !renderer) return;
  // The clipboard takes ownership of the data, hence release(). A null result, from an empty
  // selection, keeps the former clipboard content.
  if (std::unique_ptr<QMimeData> mime = MakeMimeData(*manager, *renderer))
    QApplication::clipboard()->setMimeData(mime.release(), QClipboard::Clipboard);
}

// Null is returned for an empty selection only. If no selected id can be resolved or cloned, the
// result still holds JSON with an empty "views" list, and an empty text.
std::unique_ptr<QMimeData> CopyAnnotationAction::MakeMimeData(const AnnotationViewManager& manager,
                                                              const qz::qzAnnotationRendererInterface& renderer) {
  std::vector<AnnotationViewManager::tAnnotationId> ids;
  manager.getSelectedAnnotations(ids);
  if (ids.empty()) return nullptr;

  qz::qzVariant::qzVariantMapImpl root;
  // This reference into root is last used in the loop, before "rasters" is added to the map.
  qz::qzVariant& views = root["views"];
  views = qz::qzVariant(qz::qzVariant::LIST);
  kv::asset::tResourceMap rasters;
  QStringList texts;
  for (const AnnotationViewManager::tAnnotationId id : ids) {
    qz::qzPointer<qz::qzAnnotationView> view;
    std::uint32_t instance = 0;
    std::uint64_t index = 0;
    qz::qzGenericTransformation<float> placement;
    // An id unknown to the renderer, or an index outside the view, drops that annotation only; the
    // rest is still copied.
    if (!renderer.getViewInstanceFromAnnotationId(id, view, instance, index, placement) || !view ||
        index >= view->mAnnotations.size())
      continue;
    const qz::qzPointer<qz::qzAnnotationInterface>& source = view->mAnnotations[index];
    qz::qzPointer<qz::qzAnnotationInterface> clone(source ? source->cloneAnnotation() : nullptr);
    if (!clone) {
      pluginlog::Line(qz::CRITICAL) << "Fail to clone annot";
      continue;
    }
    CopyAnnotationAnalyzeAnnotFunctor analyze(&rasters, &texts, &manager);
    analyze.iterateOverAnnotationTree(clone.get());
    qz::qzPointer<qz::qzAnnotationView> copy(new qz::qzAnnotationView);
    // Takes the view's own fields without its annotations. Two annotations selected in one view
    // therefore give two entries, each a view with a single annotation.
    copy->copyFrom(*view, qz::qzAnnotationView::NO_ANNOTATIONS);
    // The placement is worked into the copy because the entry does not store it: the origin is
    // transformed as a point (true), normal and axis as directions (false).
    copy->mOrigin = placement.ApplyForward(copy->mOrigin, true);
    copy->mNormal = placement.ApplyForward(copy->mNormal, false);
    copy->mAxis = placement.ApplyForward(copy->mAxis, false);
    copy->mAnnotations.push_back(clone);
    qz::qzVariant::qzVariantMapImpl entry;
    copy->toVariantMap(entry);
    views.editList().push_back(qz::qzVariant(std::move(entry)));
  }

  // One picture can go along as an image: the first the map yields. Its format is read back from
  // the extension of its id.
  QImage picture;
  if (!rasters.empty()) {
    const auto& first = *rasters.begin();
    picture = AnnotationViewManager::DecodeRaster(
        first.second, qz::qzDirUtils::ExtractFileExtension(first.first.toStdString()));
  }
  QVariantMap encoded;
  kv::asset::PrivateContainer::ResourcesToVariantMap(rasters, encoded);
  qz::qzVariant& rasterMember = root["rasters"];
  rasterMember = qz::qzVariant(qz::qzVariant::MAP);
  qVariantMapToQzVariantMap(encoded, rasterMember.editMap());

  auto mime = std::make_unique<QMimeData>();
  std::string json;
  // A failure here costs the JSON form alone; picture and text are still set.
  if (qz::json::Json2Variant::Convert(root, json, false))
    mime->setData(QString::fromLatin1(cMimeType), QByteArray::fromStdString(json));
  else
    pluginlog::Line(qz::WARNING) << "Fail to stream annotation view in json";
  // Null when there was no raster or its bytes could not be decoded.
  if (!picture.isNull()) mime->setImageData(picture);
  mime->setText(texts.join(QStringLiteral("\n###########################\n")));
  return mime;
}

} // namespace kv::client
