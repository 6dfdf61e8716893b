/*
 * Stores the settings of a presentation: the id of its applicable configuration and the aspect
 * ratio of the 3D view. They live in a private Data object and are saved and loaded as a variant
 * map with a version number. A ratio with a part of zero or less means unset, and RatioOf turns it
 * into cNoRatio. Stored and default ratios go through ReadRatio, which refuses extreme ones, while
 * setAspectRatio takes what it is given.
 */
#include <LumerisTasks/PresentationSettingsModel.h>

#include <TaskCore/ApplicableConf.h>

#include "TaskLog.h"

#include <QVariantList>

#include <cstdint>

namespace kv::client {

namespace {

/// A ratio that is not set: the 3D view keeps its own.
const Wm4::Vector2<int> cUnsetRatio(-1, 1);

/// The parts of a stored or default ratio; false, logged, for one that is
/// not sane.
bool ReadRatio(const QVariantList& parts, Wm4::Vector2<int>& ratio) {
  // Needs two entries, which both callers check first. Text that is not a number reads as 0, which
  // makes the ratio unset, not refused. The output is written before the test, so a caller must
  // not use it after false.
  ratio = Wm4::Vector2<int>(parts[0].toInt(), parts[1].toInt());
  if (PresentationSettingsModel::IsSaneRatio(ratio)) return true;
  tasklog::Line(qz::WARNING) << "Presentation aspect ratio " << ratio.X() << ":" << ratio.Y()
                             << " refused: wider than "
                             << PresentationSettingsModel::cMaxRatioSpread << ":1 either way";
  return false;
}

} // namespace

struct PresentationSettingsModel::Data {
  QByteArray mApplicableConfId;
  Wm4::Vector2<int> mAspectRatio = cUnsetRatio;
};

const QByteArray PresentationSettingsModel::sPresentationSettingsTypeName =
    QByteArrayLiteral("presentationSettings");

PresentationSettingsModel::PresentationSettingsModel(QObject* parent)
    : kv::asset::Content(sPresentationSettingsTypeName, parent), d(std::make_unique<Data>()) {}

// Defaulted here, where Data is complete, because destroying the owned Data needs its full type.
PresentationSettingsModel::~PresentationSettingsModel() = default;

kv::asset::Content* PresentationSettingsModel::CreateInstance() {
  return new PresentationSettingsModel();
}

float PresentationSettingsModel::RatioOf(const Wm4::Vector2<int>& aspectRatio) {
  // 16:9 gives about 1.78 and -1:1 gives cNoRatio. The test also keeps a zero height out of the
  // division.
  if (aspectRatio.X() <= 0 || aspectRatio.Y() <= 0) return cNoRatio;
  return static_cast<float>(aspectRatio.X()) / static_cast<float>(aspectRatio.Y());
}

bool PresentationSettingsModel::IsSaneRatio(const Wm4::Vector2<int>& aspectRatio) {
  // Widened to 64 bits because the products below could overflow int: a height of 2000000000 no
  // longer fits once doubled.
  const std::int64_t width = aspectRatio.X();
  const std::int64_t height = aspectRatio.Y();
  // Unset passes, so a stored -1:1 loads without a warning.
  if (width <= 0 || height <= 0) return true;
  return width <= height * cMaxRatioSpread && height <= width * cMaxRatioSpread;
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
  // The same ratio again marks nothing and sends no signal. The parts are compared as given, so
  // 16:9 and 32:18 count as different.
  if (aspectRatio.X() == d->mAspectRatio.X() && aspectRatio.Y() == d->mAspectRatio.Y()) return;
  d->mAspectRatio = aspectRatio;
  // Marked so that a ratio edit alone is saved with the container.
  setModified();
  emit ratioChanged();
}

bool PresentationSettingsModel::setAspectRatioFromDefaults(const QVariantMap& defaults) {
  const QVariantList parts = defaults.value(QStringLiteral("aspectratio")).toList();
  Wm4::Vector2<int> ratio;
  if (parts.size() != 2 || !ReadRatio(parts, ratio)) return false;
  setAspectRatio(ratio);
  return true;
}

void PresentationSettingsModel::toVariantMap(QVariantMap& map) const {
  map.insert(QStringLiteral("presentationSettingsVersion"), cPresentationSettingsVersion);
  map.insert(QStringLiteral("applicableConf"), QString::fromUtf8(d->mApplicableConfId));
  map.insert(QStringLiteral("aspectRatio"), QVariantList{d->mAspectRatio.X(), d->mAspectRatio.Y()});
}

// Writes the members directly, so loading neither marks the content as modified nor emits
// ratioChanged. A missing or newer version is refused before a member changes.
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
    Wm4::Vector2<int> read;
    // A refused ratio becomes unset, while a list that is too short leaves the current ratio
    // alone.
    if (parts.size() >= 2) d->mAspectRatio = ReadRatio(parts, read) ? read : cUnsetRatio;
  }
  return true;
}

// The new configuration is handed over through the vector; only its id is kept here.
void PresentationSettingsModel::instanciateAggregatedContent(
    std::vector<kv::asset::Content*>& contents) {
  auto* applicableConf = new ApplicableConf();
  d->mApplicableConfId = applicableConf->getContentId();
  contents.push_back(applicableConf);
}

void PresentationSettingsModel::remapContentId(const tContentIdMap& ids) {
  // An id that is absent from the map stays as it is.
  const auto mapped = ids.find(d->mApplicableConfId);
  if (mapped != ids.end()) d->mApplicableConfId = mapped->second;
}

void PresentationSettingsModel::appendAggregatedContentIdsImpl(tContentIdVector& ids) const {
  ids.push_back(d->mApplicableConfId);
}

} // namespace kv::client
