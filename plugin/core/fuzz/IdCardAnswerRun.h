#pragma once

// One pass of the identity-card pipeline over a JSON text that stands for
// the customisation script's answer and the instance's data map:
//   {"answer": {"hierarchicalMetadataBranches": [[card, ...], ...], ...},
//    "data": {"partmd": [...], ...}}
// Every branch gets one part-instance info with that data map and as many
// levels as the script gives it. Shared by the fuzz harness and the
// plug-in's truncation test; aborts when a card's or the hierarchy's JSON
// text does not parse back.

#include <LumerisPlugin/IdCardBranchBuilder.h>
#include <LumerisPlugin/IdCardCopies.h>
#include <LumerisPlugin/IdCardParser.h>

#include <JsonQtKit/Json2Qt.h>
#include <TaskCore/AttributesDictionnaryInterface.h>
#include <TaskCore/PartInstanceInfo.h>

#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace idcardfuzz {

/// Attributes whose name starts with "range" are ranges; nothing else is
/// known.
class RangeDictionary : public kv::client::AttributesDictionnaryInterface {
public:
  RangeDictionary() { mRange.mIsRange = true; }
  const AttributeInfo& getAttributeInfo(const QString& name) const override {
    return name.startsWith(QLatin1String("range")) ? mRange : mUnknown;
  }
  const std::vector<AttributeInfo>& getDictionnary() const override { return mNone; }
  QMap<QString, std::uint32_t> getAnnotationViewTypes() const override { return {}; }
  const std::map<std::string, std::set<std::string>>& getConfiguredNestedPathWithApplicableEffectivities()
      const override {
    return mConfigured;
  }

private:
  AttributeInfo mRange;
  AttributeInfo mUnknown;
  std::vector<AttributeInfo> mNone;
  std::map<std::string, std::set<std::string>> mConfigured;
};

inline bool parsesAs(const QByteArray& text, bool list) {
  if (list) {
    QVariantList value;
    return qz::json::Json2Qt::Convert(text.constData(), static_cast<std::uint64_t>(text.size()), value);
  }
  QVariantMap value;
  return qz::json::Json2Qt::Convert(text.constData(), static_cast<std::uint64_t>(text.size()), value);
}

/// The number of cards built; 0 when the text is not a JSON object.
inline std::size_t runAnswer(const char* text, std::size_t size) {
  QVariantMap input;
  if (!qz::json::Json2Qt::Convert(text, size, input)) return 0;
  const QVariantMap answer = input.value(QStringLiteral("answer")).toMap();
  const QVariantMap data = input.value(QStringLiteral("data")).toMap();
  const QList<QVariant> branches = answer.value(QStringLiteral("hierarchicalMetadataBranches")).toList();
  std::vector<kv::client::PartInstanceInfo> infos(static_cast<std::size_t>(branches.size()));
  for (std::size_t i = 0; i < infos.size(); ++i) {
    kv::client::PartInstanceInfo& info = infos[i];
    info.metadata = data;
    const std::size_t depth = static_cast<std::size_t>(branches[static_cast<int>(i)].toList().size());
    for (std::size_t k = 0; k < depth; ++k)
      info.instanceIds.emplace_back(static_cast<std::uint32_t>(k + 1), static_cast<kv::SourceName>(0));
    info.instanceClassIds.resize(depth);
    info.statusBits.resize(depth);
    info.annotationViews.resize(depth);
    info.attachedDocuments.resize(depth);
    info.transformations.resize(depth);
  }
  if (!kv::client::idcardbranches::checkBranchesConsistency(branches, infos)) std::abort();
  const RangeDictionary dictionary;
  std::vector<kv::client::tIdCardBranch> built;
  {
    kv::client::IdCardParser parser;
    built = kv::client::idcardbranches::buildBranches(branches, infos, dictionary, parser);
  }
  std::size_t cards = 0;
  for (const kv::client::tIdCardBranch& branch : built) {
    cards += branch.size();
    for (const kv::client::tIdCard& card : branch)
      if (!parsesAs(card.toJson().toUtf8(), false)) std::abort();
    if (!parsesAs(kv::client::idcardcopies::cardsJson(branch).toUtf8(), true)) std::abort();
  }
  const QByteArray hierarchy = kv::client::idcardcopies::hierarchyJson(infos, built);
  if (!hierarchy.isEmpty() && !parsesAs(hierarchy, true)) std::abort();
  return cards;
}

} // namespace idcardfuzz
