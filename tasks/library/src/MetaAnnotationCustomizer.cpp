#include <LumerisTasks/MetaAnnotationCustomizer.h>

#include <JsonQtKit/QtVariantConversion.h>
#include <TaskCore/AnnotationModel.h>
#include <qzSceneGraph/qzAnnotationText.h>
#include <qzSceneGraph/qzAnnotationView.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSystem/qzVariantMapImpl.h>

#include "TaskLog.h"

#include <string>
#include <vector>

namespace kv::client {

namespace {

constexpr int cScriptVersion = 1;

Wm4::Vector3<float> VectorOf(const QVariant& value, float sign) {
  const QVariantList list = value.toList();
  Wm4::Vector3<float> vector(0.0f, 0.0f, 0.0f);
  for (int i = 0; i < 3 && i < list.size(); ++i) vector[i] = sign * list[i].toFloat();
  return vector;
}

// Writes the variant form of the view into the Qt map, replacing the
// entries of the same keys.
void WriteView(const qz::qzAnnotationView& view, QMap<QString, QVariant>& target) {
  qz::qzVariant::qzVariantMapImpl form;
  view.toVariantMap(form);
  form.toQVariantMap(target);
}

void SetSingleLine(qz::qzAnnotationText& text, const QString& line) {
  text.mLines.clear();
  text.mLines.push_back(qz::qzAnnotationText::tLine{qz::qzAnnotationText::TextSegment(
      line.toStdString(), qz::qzAnnotationText::SEGMENT_STANDARD)});
}

} // namespace

const QString MetaAnnotationCustomizer::sGenericAnnotationType =
    QStringLiteral("Generic annotation");

MetaAnnotationCustomizer::MetaAnnotationCustomizer()
    : kv::script::ScriptCustomizerCore(true), mTypes{sGenericAnnotationType} {
  declareMethod(HOOK_GET_VERSION, "getVersion", true);
  declareMethod(HOOK_GET_ANNOTATION_TYPE, "getAnnotationType", true);
  declareMethod(HOOK_GET_RASTER_DATA, "getRasterData", true);
  declareMethod(HOOK_GET_FORM_EDITOR, "getFormEditor", true);
  declareMethod(HOOK_GET_INFORMATION_DISPLAY, "getInformationDisplay", true);
  declareMethod(HOOK_ON_EVENT, "onEvent", true);
}

MetaAnnotationCustomizer::~MetaAnnotationCustomizer() { clearScriptCustomizer(); }

const QStringList& MetaAnnotationCustomizer::getAnnotationType() const { return mTypes; }

const MetaAnnotationCustomizer::RasterData&
MetaAnnotationCustomizer::getRasterDataByUserId(const QString& userId) const {
  const auto found = mRasters.constFind(userId);
  return found == mRasters.constEnd() ? mEmptyRaster : *found;
}

const MetaAnnotationCustomizer::RasterData&
MetaAnnotationCustomizer::getRasterDataByInternalId(const QString& internalId) const {
  for (const RasterData& raster : mRasters) {
    if (raster.internalId == internalId) return raster;
  }
  return mEmptyRaster;
}

bool MetaAnnotationCustomizer::validateScript() {
  const QVariant version = callMethod(HOOK_GET_VERSION, {});
  bool isNumber = false;
  const int got = version.isNull() ? 0 : version.toInt(&isNumber);
  if (got != cScriptVersion) {
    tasklog::Line(qz::CRITICAL) << "Invalid script version, got "
                                << std::to_string(isNumber ? got : 0).c_str() << ", expect "
                                << std::to_string(cScriptVersion).c_str();
    return false;
  }
  mTypes = callMethod(HOOK_GET_ANNOTATION_TYPE, {}).toStringList();
  if (mTypes.isEmpty()) mTypes.push_back(sGenericAnnotationType);

  for (const QVariant& element : callMethod(HOOK_GET_RASTER_DATA, {}).toList()) {
    const QVariantMap map = element.toMap();
    const QString userId = map.value(QStringLiteral("id")).toString();
    if (mRasters.contains(userId)) continue;
    RasterData raster;
    raster.extension = map.value(QStringLiteral("extension")).toString();
    raster.data = map.value(QStringLiteral("data")).toString();
    raster.internalId = QString::fromUtf8(AnnotationModel::ComputeResourceRasterId(
        raster.data.toUtf8(), raster.extension.toStdString()));
    raster.name = map.value(QStringLiteral("name")).toString();
    mRasters.insert(userId, raster);
  }
  emit initialized();
  return true;
}

void MetaAnnotationCustomizer::onClearScriptCustomizer() {
  mRasters.clear();
  mTypes.clear();
}

bool MetaAnnotationCustomizer::TakeEventResult(const QVariant& result,
                                               QMap<QString, QVariant>& jsonContent,
                                               QMap<QString, QVariant>& jsonContent3D) {
  const QVariantList list = result.toList();
  if (list.size() != 2) return false;
  jsonContent = list[0].toMap();
  jsonContent3D = list[1].toMap();
  return true;
}

QList<QVariant> MetaAnnotationCustomizer::getMetaAnnotationFormEditor(const QString& type) {
  QList<QVariant> items = callMethod(HOOK_GET_FORM_EDITOR, {type}).toList();
  if (items.isEmpty() && type == sGenericAnnotationType) {
    items = {QVariantMap{{QStringLiteral("label"), QStringLiteral("Title")},
                         {QStringLiteral("type"), QStringLiteral("string")},
                         {QStringLiteral("target"), QStringLiteral("title")}},
             QVariantMap{{QStringLiteral("label"), QStringLiteral("Comments")},
                         {QStringLiteral("type"), QStringLiteral("text")},
                         {QStringLiteral("target"), QStringLiteral("comments")}}};
  }
  return items;
}

void MetaAnnotationCustomizer::createMetaAnnotationJsonContent(
    QString type, const QMap<QString, QVariant>& cameraInfo, QMap<QString, QVariant>& jsonContent,
    QMap<QString, QVariant>& jsonContent3D) {
  const QVariant result = callMethod(
      HOOK_ON_EVENT, {QStringLiteral("create"), type, jsonContent, jsonContent3D, cameraInfo});
  if (TakeEventResult(result, jsonContent, jsonContent3D)) return;
  if (type != sGenericAnnotationType) return;

  jsonContent.clear();
  jsonContent.insert(QStringLiteral("title"), QString(""));
  jsonContent.insert(QStringLiteral("comments"), QString(""));

  qz::qzPointer<qz::qzAnnotationView> view(new qz::qzAnnotationView());
  view->mOrigin = VectorOf(cameraInfo.value(QStringLiteral("position")), 1.0f);
  view->mNormal = VectorOf(cameraInfo.value(QStringLiteral("cameraDir")), -1.0f);
  view->mAxis = VectorOf(cameraInfo.value(QStringLiteral("cameraRight")), 1.0f);

  qz::qzPointer<qz::qzAnnotationText> text(new qz::qzAnnotationText());
  text->SetName(sGenericAnnotationType.toStdString());
  text->setColor(Wm4::Vector3<unsigned char>(255, 255, 255));
  text->mPosition = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
  text->mFlags =
      qz::qzAnnotationInterface::FRAME_RECTANGLE | qz::qzAnnotationInterface::FLAG_SCALE_LOCKED;
  text->mDefaultTextProperties.setFontName("Arial");
  text->mDefaultTextProperties.setFontHeightEm(1.0f);
  SetSingleLine(*text, jsonContent.value(QStringLiteral("title")).toString());
  qz::qzAnnotationInterface::Leader leader(Wm4::Vector3<float>(0.0f, 0.0f, 0.0f));
  leader.mHead = qz::qzAnnotationInterface::HEAD_CIRCLE;
  text->mLeaders.push_back(leader);
  view->mAnnotations.push_back(text);

  jsonContent3D.clear();
  WriteView(*view, jsonContent3D);
}

void MetaAnnotationCustomizer::updateMetaAnnotation(const QString& type,
                                                    const QMap<QString, QVariant>& formValues,
                                                    QMap<QString, QVariant>& jsonContent,
                                                    QMap<QString, QVariant>& jsonContent3D) {
  const QVariant result = callMethod(
      HOOK_ON_EVENT, {QStringLiteral("update"), type, jsonContent, jsonContent3D, formValues});
  if (TakeEventResult(result, jsonContent, jsonContent3D)) return;
  if (type != sGenericAnnotationType) return;

  jsonContent.insert(QStringLiteral("title"), formValues.value(QStringLiteral("title")));
  jsonContent.insert(QStringLiteral("comments"), formValues.value(QStringLiteral("comments")));

  qz::qzVariant::qzVariantMapImpl form;
  qVariantMapToQzVariantMap(jsonContent3D, form);
  std::vector<std::string> errors;
  qz::qzPointer<qz::qzAnnotationView> view = qz::qzAnnotationView::FromVariantMap(form, errors);
  // A view read with errors lacks what it could not read: writing it back
  // would drop those entries from the stored map.
  if (!view || !errors.empty()) return;
  if (!view->mAnnotations.empty() && view->mAnnotations.front() &&
      view->mAnnotations.front()->getAnnotationType() == qz::qzAnnotationInterface::TYPE_TEXT) {
    auto& text = static_cast<qz::qzAnnotationText&>(*view->mAnnotations.front());
    SetSingleLine(text, jsonContent.value(QStringLiteral("title")).toString());
  }
  WriteView(*view, jsonContent3D);
}

void MetaAnnotationCustomizer::migrateMetaAnnotationJsonContent(
    const QString& type, QMap<QString, QVariant>& jsonContent,
    QMap<QString, QVariant>& jsonContent3D) {
  TakeEventResult(
      callMethod(HOOK_ON_EVENT, {QStringLiteral("migrate"), type, jsonContent, jsonContent3D}),
      jsonContent, jsonContent3D);
}

void MetaAnnotationCustomizer::getInformations(const QString& type,
                                               const QMap<QString, QVariant>& jsonContent,
                                               const QMap<QString, QVariant>& jsonContent3D,
                                               QString& header, QList<QVariant>& listContent) {
  const QVariant result = callMethod(HOOK_GET_INFORMATION_DISPLAY, {type, jsonContent, jsonContent3D});
  // A map is read in place (the panel asks for every card); another answer
  // as toMap reads it.
  QVariantMap converted;
  const QVariantMap* info = result.userType() == QMetaType::QVariantMap
                                ? static_cast<const QVariantMap*>(result.constData())
                                : &(converted = result.toMap());
  if (info->size() == 2) {
    const auto entry = [info](const QString& key) {
      const auto found = info->constFind(key);
      return found == info->constEnd() ? nullptr : &found.value();
    };
    const QVariant* shown = entry(QStringLiteral("header"));
    header = shown ? shown->toString() : QString();
    const QVariant* items = entry(QStringLiteral("listContent"));
    listContent = items ? items->toList() : QList<QVariant>();
    return;
  }
  if (type != sGenericAnnotationType) return;
  header = jsonContent.value(QStringLiteral("title")).toString();
  listContent.push_back(
      QVariantMap{{QStringLiteral("key"), QStringLiteral("Comments")},
                  {QStringLiteral("value"), jsonContent.value(QStringLiteral("comments"))}});
}

} // namespace kv::client
