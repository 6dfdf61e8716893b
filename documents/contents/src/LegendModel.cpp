/*
 * Describes a legend: which parts it shows, the ids of the notable and the colours it refers to,
 * and text and placement parameters for each part. Setters mark the content modified, and those
 * for the configuration and the parameters also signal the change. The stored form holds
 * parameters for the title and the colour part only, keyed by name. Reading fills the fields
 * directly, without signals, and leaves fields whose keys are missing as they are.
 */
#include <TaskCore/LegendModel.h>


#include "QueryLog.h"

#include <qzGlView/qzQtUtils.h>

#include <QPointer>

#include <map>

namespace kv::client {

namespace {

/// The stored names of the parts that carry parameters.
const QString cTitleKey = QStringLiteral("title");
const QString cColorKey = QStringLiteral("color");

/// The anchors of a stored part that gives none.
constexpr int cTitleAnchors = LegendModel::ANCHOR_TOP | LegendModel::ANCHOR_HCENTER;
constexpr int cColorAnchors = LegendModel::ANCHOR_LEFT | LegendModel::ANCHOR_VCENTER;

// The keys written here are the ones ParametersFromMap looks up, so the two functions have to
// change together.
QVariantMap ParametersToMap(const LegendModel::Parameters& parameters) {
  QVariantMap map;
  map.insert(QStringLiteral("fontfamily"), parameters.fontFamily);
  map.insert(QStringLiteral("fontsize"), parameters.fontSize);
  map.insert(QStringLiteral("fontcolor"), qz::qzQtUtils::GetHexColorName(parameters.fontColor));
  map.insert(QStringLiteral("backgroundcolor"),
             qz::qzQtUtils::GetHexColorName(parameters.backgroundColor));
  map.insert(QStringLiteral("dockareas"), parameters.anchors);
  return map;
}

// Starts from default parameters and replaces only what the map holds, so a partial map is valid.
LegendModel::Parameters ParametersFromMap(const QVariantMap& map, int defaultAnchors) {
  LegendModel::Parameters parameters;
  if (const auto value = map.constFind(QStringLiteral("fontfamily")); value != map.constEnd())
    parameters.fontFamily = value->toString();
  if (const auto value = map.constFind(QStringLiteral("fontsize")); value != map.constEnd())
    parameters.fontSize = value->toInt();
  if (const auto value = map.constFind(QStringLiteral("fontcolor")); value != map.constEnd())
    parameters.fontColor = qz::qzQtUtils::GetColorFromHex(value->toString());
  if (const auto value = map.constFind(QStringLiteral("backgroundcolor")); value != map.constEnd())
    parameters.backgroundColor = qz::qzQtUtils::GetColorFromHex(value->toString());
  // Zero means no anchors were given, whether the key is missing or holds 0. A title stored that
  // way gets ANCHOR_TOP with ANCHOR_HCENTER, a colour part ANCHOR_LEFT with ANCHOR_VCENTER.
  const unsigned int anchors = map.value(QStringLiteral("dockareas"), 0u).toUInt();
  parameters.anchors = anchors == 0 ? defaultAnchors : static_cast<int>(anchors);
  return parameters;
}

} // namespace

bool LegendModel::Parameters::operator==(const Parameters& other) const {
  return fontFamily == other.fontFamily && fontSize == other.fontSize &&
         fontColor == other.fontColor && backgroundColor == other.backgroundColor &&
         anchors == other.anchors;
}

struct LegendModel::Private {
  QFlags<LegendConfiguration> mConfiguration = LEGEND_DESCRIPTION;
  QByteArray mNotableId;
  QByteArray mColorsId;
  ServicesInterface* mServices = nullptr;
  // Holds only the parts whose parameters were set or read; getParameters answers
  // mDefaultParameters for the others.
  std::map<LegendConfiguration, Parameters> mParameters;
  Parameters mDefaultParameters;
};

const QByteArray LegendModel::sLegendModelTypeName = QByteArrayLiteral("legend");

LegendModel::LegendModel(QObject* parent)
    : Content(sLegendModelTypeName, parent), d(std::make_unique<Private>()) {}
LegendModel::~LegendModel() = default;

kv::asset::Content* LegendModel::CreateInstance() { return new LegendModel(); }

QFlags<LegendModel::LegendConfiguration> LegendModel::getLegendConfiguration() const {
  return d->mConfiguration;
}

void LegendModel::setLegendConfiguration(QFlags<LegendConfiguration> configuration) {
  if (configuration == d->mConfiguration) return;
  d->mConfiguration = configuration;
  // setModified may run a slot that deletes the legend, so the signal is emitted only if it is
  // still there.
  const QPointer<LegendModel> alive(this);
  setModified();
  if (alive) emit configurationChanged();
}

const QByteArray& LegendModel::getNotableContentId() const { return d->mNotableId; }
// Marks the legend modified but emits no signal of its own, and the same goes for the colours id
// below.
void LegendModel::setNotableContentId(const QByteArray& id) {
  if (id == d->mNotableId) return;
  d->mNotableId = id;
  setModified();
}

const QByteArray& LegendModel::getColorsContentId() const { return d->mColorsId; }
void LegendModel::setColorsContentId(const QByteArray& id) {
  if (id == d->mColorsId) return;
  d->mColorsId = id;
  setModified();
}

// Returns a reference into the legend, not a copy. It ends with the legend, and a later
// setParameters for the same part may change what it shows.
const LegendModel::Parameters& LegendModel::getParameters(LegendConfiguration part) const {
  const auto found = d->mParameters.find(part);
  return found == d->mParameters.end() ? d->mDefaultParameters : found->second;
}

// A part without an entry counts as changed even when it is given the default parameters: it gains
// an entry, and the legend is marked modified.
void LegendModel::setParameters(LegendConfiguration part, const Parameters& parameters) {
  const auto found = d->mParameters.find(part);
  // Equal parameters still tell the legend tools to redraw.
  if (found != d->mParameters.end() && found->second == parameters) {
    emit parametersChanged();
    return;
  }
  d->mParameters[part] = parameters;
  const QPointer<LegendModel> alive(this);
  setModified();
  if (alive) emit parametersChanged();
}

void LegendModel::initializeWithServices(ServicesInterface* services) { d->mServices = services; }

// Replaces references to contents that received new ids. Ids that are not in the map stay as they
// are. Going through the setters marks the legend modified only when an id really differs.
void LegendModel::remapContentId(const tContentIdMap& ids) {
  if (const auto found = ids.find(d->mNotableId); found != ids.end())
    setNotableContentId(found->second);
  if (const auto found = ids.find(d->mColorsId); found != ids.end())
    setColorsContentId(found->second);
}

void LegendModel::toVariantMap(QVariantMap& map) const {
  map.insert(QStringLiteral("legendVersion"), cLegendVersion);
  map.insert(QStringLiteral("notable"), QString::fromUtf8(d->mNotableId));
  map.insert(QStringLiteral("colors"), QString::fromUtf8(d->mColorsId));
  map.insert(QStringLiteral("configuration"), static_cast<int>(d->mConfiguration));
  QVariantMap parts;
  // Parameters of parts other than the title and the colour stay in memory and are not written.
  // The names, not the enum values, are the keys.
  for (const auto& [part, parameters] : d->mParameters) {
    if (part == LEGEND_TITLE)
      parts.insert(cTitleKey, ParametersToMap(parameters));
    else if (part == LEGEND_COLOR)
      parts.insert(cColorKey, ParametersToMap(parameters));
  }
  map.insert(QStringLiteral("parameters"), parts);
}

// The version is checked before any field is touched, so a refused map leaves the legend as it
// was.
bool LegendModel::fromVariantMap(const QVariantMap& map) {
  const auto version = map.constFind(QStringLiteral("legendVersion"));
  if (version == map.constEnd()) return false;
  if (qz::qzQtUtils::StoredVersion(*version) > cLegendVersion) {
    LogQueryWarning("Fail to load LegendModel, incompatible version");
    return false;
  }
  if (const auto id = map.constFind(QStringLiteral("notable")); id != map.constEnd())
    d->mNotableId = id->toString().toUtf8();
  if (const auto id = map.constFind(QStringLiteral("colors")); id != map.constEnd())
    d->mColorsId = id->toString().toUtf8();
  if (const auto flags = map.constFind(QStringLiteral("configuration")); flags != map.constEnd())
    d->mConfiguration = QFlags<LegendConfiguration>(flags->toInt());
  if (const auto parts = map.constFind(QStringLiteral("parameters")); parts != map.constEnd()) {
    const QVariantMap stored = parts->toMap();
    // Unknown names are skipped, and a part missing from the map keeps the parameters it has. A
    // part that is present is replaced as a whole, so its missing values fall back to defaults,
    // not to earlier ones.
    for (auto entry = stored.constBegin(); entry != stored.constEnd(); ++entry) {
      if (entry.key() == cTitleKey)
        d->mParameters[LEGEND_TITLE] = ParametersFromMap(entry->toMap(), cTitleAnchors);
      else if (entry.key() == cColorKey)
        d->mParameters[LEGEND_COLOR] = ParametersFromMap(entry->toMap(), cColorAnchors);
    }
  }
  return true;
}

} // namespace kv::client
