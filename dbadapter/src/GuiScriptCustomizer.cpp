/*
 * Calls the hooks of a project's GUI script and turns their loosely typed answers into C++ data,
 * with a fallback where the script gives nothing usable. Every hook is declared in the constructor
 * under the index that later calls use. validateScript checks the script's version and caches its
 * metadata document filters, which are served only while the script is valid.
 * completeAttributeInfo works in both directions: it publishes the attributes as a script global,
 * then merges the script's answer into the same records.
 */
#include <KevraneDBAdapter/GuiScriptCustomizer.h>

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <QHash>
#include <QStringList>

#include <algorithm>

namespace kv::client {

namespace {

// The engine's method index of each hook.
enum Hook : int {
  VersionGetVersion = 0,
  CoordinatesGetFormatting = 1,
  AttributeGetInfo = 2,
  SearchGetMetadataDocFilter = 3,
  SearchComputeResultLabel = 4,
  IdCardCompute = 5,
  ExportGetPartBom = 6,
};

// Compared for equality in validateScript, so a script announcing 6 or 8 is refused alike.
constexpr int kScriptVersion = 7;

// Gives the script a name in place of the numeric type. Codes 1 and 2 share one name, and a code
// not listed, such as 5, becomes "unknown".
const char* mappingType(std::int32_t type) {
  switch (type) {
  case 1:
  case 2:
    return "numeric";
  case 3:
    return "text";
  case 4:
    return "bool";
  case 14:
    return "datetime";
  default:
    return "unknown";
  }
}

bool isNothing(const QVariant& value) { return !value.isValid() || value.isNull(); }

} // namespace

GuiScriptCustomizer::GuiScriptCustomizer() : ScriptCustomizerCore(true) {
  declareMethod(VersionGetVersion, "version_getVersion", true);
  declareMethod(CoordinatesGetFormatting, "coordinates_getFormatting", false);
  declareMethod(AttributeGetInfo, "attribute_getInfo", false);
  declareMethod(SearchGetMetadataDocFilter, "search_getMetadataDocFilter", false);
  declareMethod(SearchComputeResultLabel, "search_computeResultLabel", false);
  declareMethod(IdCardCompute, "idcard_compute", true);
  declareMethod(ExportGetPartBom, "export_getPartBom", false);
}

GuiScriptCustomizer::~GuiScriptCustomizer() = default;

bool GuiScriptCustomizer::validateScript() {
  // Each script brings its own fields: those of a build opened earlier
  // must not be fetched for this one.
  mMetadataDocumentFilters.clear();
  const QVariant version = callMethod(VersionGetVersion, {});
  bool isNumber = false;
  const int number = version.toInt(&isNumber);
  // A text answer "7" converts and passes. An answer such as "abc" fails on isNumber, and the log
  // then shows 0 as the version received.
  if (isNothing(version) || !isNumber || number != kScriptVersion) {
    qz::qzLogObject(qz::CRITICAL, "", qz::qzLog::editPtr())
        << "Invalid script version, got " << number << ", expect " << kScriptVersion;
    return false;
  }
  // Reached only once the version is accepted, so a refused script leaves the cache empty. A
  // single string answer converts to a one-element list.
  const QStringList filters = callMethod(SearchGetMetadataDocFilter, {}).toStringList();
  for (const QString& filter : filters) mMetadataDocumentFilters.push_back(filter.toStdString());
  return true;
}

// Returns a reference, which is why the empty result is a static object. The filters behind it are
// replaced by the next validateScript, so a caller that needs them longer must copy them.
const std::vector<std::string>& GuiScriptCustomizer::searchGetPartMetadataDocumentFilters() const {
  // A cleared or refused script has no filters, whatever it left behind.
  static const std::vector<std::string> none;
  return isScriptValid() ? mMetadataDocumentFilters : none;
}

// Teams A and B become sTeamsInfo = [{name: A}, {name: B}], in the order given and with duplicates
// kept.
QMap<QString, QVariant> GuiScriptCustomizer::BuildGlobalVariable(const std::vector<UserTeam>& teams) {
  QVariantList list;
  for (const UserTeam& team : teams) list.append(QVariantMap{{"name", team.name}});
  return {{"sTeamsInfo", list}};
}

void GuiScriptCustomizer::completeAttributeInfo(
    std::vector<AttributesDictionnaryInterface::AttributeInfo>& attributes) {
  // Without the hook the records stay exactly as they came; even the fallback from label to name
  // is not applied.
  if (!isMethodAvailable(AttributeGetInfo)) return;
  QVariantMap info;
  for (std::size_t index = 0; index < attributes.size(); ++index) {
    const auto& attribute = attributes[index];
    info.insert(attribute.mName, QVariantMap{{"nestedpath", QString::fromStdString(attribute.mNestedPath)},
                                             {"isconfigured", !attribute.mApplicableEffectivities.empty()},
                                             {"isrange", attribute.mIsRange},
                                             {"mappingtype", mappingType(attribute.mType)}});
  }
  // The script's entry for a db name given twice goes to the first record.
  QHash<QString, std::size_t> byDbName;
  // Walking backwards lets the lowest index be inserted last and so replace the others: for a name
  // at 2 and 5, entry 5 is stored first and then overwritten by 2.
  for (std::size_t index = attributes.size(); index-- > 0;) byDbName.insert(attributes[index].mName, index);
  // Must precede the call below, since the script reads sAttributeInfo while computing its answer.
  declareGlobalVariables({{"sAttributeInfo", info}}, true);

  const QVariantMap answer = callMethod(AttributeGetInfo, {}).toMap();
  QStringList problems;
  // Only attributes named in the answer are changed. Keys that match nothing are collected and
  // logged as one warning after the loop.
  for (auto entry = answer.cbegin(); entry != answer.cend(); ++entry) {
    const QString& key = entry.key();
    if (key.isEmpty()) {
      problems << "dbkey is empty";
      continue;
    }
    const auto found = byDbName.constFind(key);
    if (found == byDbName.cend()) {
      problems << "attribute '" + key + "' is declared by the script but is not available on this project";
      continue;
    }
    auto& attribute = attributes[*found];
    const QVariantMap fields = entry.value().toMap();
    // A flag the script leaves out is reset to false, whereas a missing display priority keeps the
    // record's own value. A negative priority is raised to 0.
    attribute.mIsQuickSplitHelper = fields.value("isquicksplithelper", false).toBool();
    attribute.mIsInQuickIdCard = fields.value("isinquickidcard", false).toBool();
    attribute.mHide = fields.value("hide", false).toBool();
    attribute.mDisplayPriority = std::max(0, fields.value("displaypriority", attribute.mDisplayPriority).toInt());
    attribute.mLabel = fields.value("label").toString();
    if (attribute.mLabel.isEmpty()) attribute.mLabel = attribute.mName;
    // Hiding wins over the two other flags, whatever the script asked for.
    if (attribute.mHide) {
      if (attribute.mIsQuickSplitHelper || attribute.mIsInQuickIdCard)
        qz::qzLogObject(qz::WARNING, "", qz::qzLog::editPtr())
            << "Attribute inconsistency : hidden attributes could not be used as helpers or in quick id card";
      attribute.mIsQuickSplitHelper = false;
      attribute.mIsInQuickIdCard = false;
    }
  }
  if (!problems.isEmpty())
    qz::qzLogObject(qz::WARNING, "", qz::qzLog::editPtr()) << problems.join(", ").toStdString();
}

QMap<QString, QVariant> GuiScriptCustomizer::getCoordinatesFormatting(float x, float y, float z) {
  if (!isMethodAvailable(CoordinatesGetFormatting)) return {};
  return callMethod(CoordinatesGetFormatting, {double(x), double(y), double(z)}).toMap();
}

// The branches are wrapped in one QVariant so that the script function receives a single list
// argument, not one argument for each branch.
QVariant GuiScriptCustomizer::getIdCard(const QList<QVariant>& branches) {
  return callMethod(IdCardCompute, {QVariant(branches)});
}

void GuiScriptCustomizer::searchGetResultLabel(const QMap<QString, QVariant>& document, QString& label,
                                               QString& literal) {
  label.clear();
  literal.clear();
  const QStringList answer = callMethod(SearchComputeResultLabel, {document}).toStringList();
  // Only an answer of exactly two strings, label then literal, is taken; anything else leaves both
  // empty for the fallback below.
  if (answer.size() == 2) {
    label = answer[0];
    literal = answer[1];
  }
  // A literal belongs to its label, so an answer such as ["", "x"] gives the document id with an
  // empty literal.
  if (label.isEmpty()) {
    label = document.value("id").toString();
    literal.clear();
  }
}

QMap<QString, QVariant> GuiScriptCustomizer::exportGetPartBom(const QMap<QString, QVariant>& document, bool isleaf) {
  const QVariant answer = callMethod(ExportGetPartBom, {document, isleaf});
  // Only a missing or null answer falls back to the document's metadata. An empty map from the
  // script is a real answer and is returned as it is.
  if (isNothing(answer)) return document.value("metadata").toMap();
  return answer.toMap();
}

} // namespace kv::client
