#include <LumerisTasks/PresentationSettingsModel.h>

#include <TaskCore/ApplicableConf.h>

#include "TaskLog.h"

#include <QVariantList>

namespace kv::client {

struct PresentationSettingsModel::Data {
  QByteArray mApplicableConfId;
  Wm4::Vector2<int> mAspectRatio{-1, 1};
};

const QByteArray PresentationSettingsModel::sPresentationSettingsTypeName =
    QByteArrayLiteral("presentationSettings");

PresentationSettingsModel::PresentationSettingsModel(QObject* parent)
    : kv::asset::Content(sPresentationSettingsTypeName, parent), d(std::make_unique<Data>()) {}

PresentationSettingsModel::~PresentationSettingsModel() = default;

kv::asset::Content* PresentationSettingsModel::CreateInstance() {
  return new PresentationSettingsModel();
}

float PresentationSettingsModel::RatioOf(const Wm4::Vector2<int>& aspectRatio) {
  if (aspectRatio.X() <= 0 || aspectRatio.Y() <= 0) return cNoRatio;
  return static_cast<float>(aspectRatio.X()) / static_cast<float>(aspectRatio.Y());
}

const QByteArray& PresentationSettingsModel::getApplicableConfId() const {
  return d->mApplicableConfId;
}

void PresentationSettingsModel::setApplicableConfId(const QByteArray& id) {
  d->mApplicableConfId = id;
}

const Wm4::Vector2<int>& PresentationSettingsModel::getAspectRatio() const {
  return d->mAspectRatio;
}

void PresentationSettingsModel::setAspectRatio(const Wm4::Vector2<int>& aspectRatio) {
  if (aspectRatio.X() == d->mAspectRatio.X() && aspectRatio.Y() == d->mAspectRatio.Y()) return;
  d->mAspectRatio = aspectRatio;
  // Marked so that a ratio edit alone is saved with the container.
  setModified();
  emit ratioChanged();
}

bool PresentationSettingsModel::setAspectRatioFromDefaults(const QVariantMap& defaults) {
  const QVariantList parts = defaults.value(QStringLiteral("aspectratio")).toList();
  if (parts.size() != 2) return false;
  setAspectRatio(Wm4::Vector2<int>(parts[0].toInt(), parts[1].toInt()));
  return true;
}

void PresentationSettingsModel::toVariantMap(QVariantMap& map) const {
  map.insert(QStringLiteral("presentationSettingsVersion"), cPresentationSettingsVersion);
  map.insert(QStringLiteral("applicableConf"), QString::fromUtf8(d->mApplicableConfId));
  map.insert(QStringLiteral("aspectRatio"), QVariantList{d->mAspectRatio.X(), d->mAspectRatio.Y()});
}

bool PresentationSettingsModel::fromVariantMap(const QVariantMap& map) {
  const auto version = map.constFind(QStringLiteral("presentationSettingsVersion"));
  if (version == map.constEnd()) return false;
  if (version->toInt() > cPresentationSettingsVersion) {
    tasklog::Line(qz::WARNING)
        << "Fail to load meta presentation settings model, incompatible version";
    return false;
  }
  const auto conf = map.constFind(QStringLiteral("applicableConf"));
  if (conf != map.constEnd()) d->mApplicableConfId = conf->toByteArray();
  const auto ratio = map.constFind(QStringLiteral("aspectRatio"));
  if (ratio != map.constEnd()) {
    const QVariantList parts = ratio->toList();
    if (parts.size() >= 2) d->mAspectRatio = Wm4::Vector2<int>(parts[0].toInt(), parts[1].toInt());
  }
  return true;
}

void PresentationSettingsModel::instanciateAggregatedContent(
    std::vector<kv::asset::Content*>& contents) {
  auto* applicableConf = new ApplicableConf();
  d->mApplicableConfId = applicableConf->getContentId();
  contents.push_back(applicableConf);
}

void PresentationSettingsModel::remapContentId(const tContentIdMap& ids) {
  const auto mapped = ids.find(d->mApplicableConfId);
  if (mapped != ids.end()) d->mApplicableConfId = mapped->second;
}

void PresentationSettingsModel::appendAggregatedContentIdsImpl(tContentIdVector& ids) const {
  ids.push_back(d->mApplicableConfId);
}

} // namespace kv::client
