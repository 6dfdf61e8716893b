/*
 * Derives merged or exported data from cards without changing them. mergeFavouriteCard folds a
 * selected card and those above it into one, cardsJson lists cards from last to first, and
 * hierarchyJson sets each instance's input beside its resulting cards. Both JSON functions rely on
 * tIdCard::toJson for a card's text.
 */
#include <LumerisPlugin/IdCardCopies.h>

#include <LumerisPlugin/IdCardFavourites.h>

#include <JsonQtKit/Json2Qt.h>
#include <TaskCore/PartInstanceInfo.h>

#include <QVariantList>
#include <QVariantMap>

namespace kv::client::idcardcopies {

tIdCard mergeFavouriteCard(const std::vector<tIdCard>& cards, int selectedLevel, const SessionSettingsModel& settings,
                           const AttributesDictionnaryInterface& dictionary) {
  tIdCard merged;
  // Walks from the selected level up to 0. The merge skips names already present, so the nearest
  // card wins: with level 2 selected, a favourite entry taken there hides one of the same name at
  // level 0.
  for (int k = selectedLevel; k >= 0; --k) {
    // Levels past the end are skipped, not fatal: with three cards and level 5 selected, merging
    // starts at 2. A negative level gives an empty card.
    if (static_cast<std::size_t>(k) >= cards.size()) continue;
    const tIdCard& card = cards[static_cast<std::size_t>(k)];
    mergeFilteredIdCardEntries(QString(), card.mEntries, merged.mEntries, settings, dictionary);
    const bool selected = k == selectedLevel;
    // The selected card's documents are always taken, those of cards above only if they cascade.
    if (card.mCascadeAttachedDocs || selected)
      merged.mDocuments.insert(merged.mDocuments.end(), card.mDocuments.begin(), card.mDocuments.end());
    // Identity comes from the first card with a non-null id; later ones only add to the lists.
    if (merged.mPartInstanceId.isNull()) {
      merged.mPartInstanceId = card.mPartInstanceId;
      merged.mPartInstanceClassId = card.mPartInstanceClassId;
      merged.mLevel = card.mLevel;
      merged.mName = card.mName;
      merged.mStatusBitField = card.mStatusBitField;
      merged.mIsLeafInstance = card.mIsLeafInstance;
    }
    // Views stay paired with their own instance id, as the merged card spans several instances.
    if (card.mCascadeAnnotations || selected)
      merged.mCascadedAnnotationViews.push_back({card.mPartInstanceId, card.mAnnotationViews});
  }
  return merged;
}

QString cardsJson(const std::vector<tIdCard>& cards) {
  QString text = QStringLiteral("[");
  for (auto it = cards.rbegin(); it != cards.rend(); ++it) {
    if (it != cards.rbegin()) text += QLatin1Char(',');
    text += it->toJson();
  }
  return text + QLatin1Char(']');
}

QByteArray hierarchyJson(const std::vector<PartInstanceInfo>& infos, const std::vector<tIdCardBranch>& branches) {
  QVariantList hierarchy;
  for (std::size_t i = 0; i < infos.size() && i < branches.size(); ++i) {
    const PartInstanceInfo& info = infos[i];
    QVariantList ids;
    for (const kv::tPartInstanceId id : info.instanceIds) ids.append(QVariant(static_cast<uint>(id.rawData())));
    QVariantList classIds;
    for (const kv::tPartInstanceClassId id : info.instanceClassIds)
      classIds.append(QVariant(static_cast<uint>(id.rawData())));
    QVariantList output;
    for (const tIdCard& card : branches[i]) {
      const QByteArray text = card.toJson().toUtf8();
      QVariantMap parsed;
      // The card's text is parsed back into a map so that it nests as JSON, not as a quoted
      // string. One map is appended per card, so the position in output equals the level.
      if (!text.isEmpty()) qz::json::Json2Qt::Convert(text.constData(), static_cast<std::uint64_t>(text.size()), parsed);
      output.append(parsed);
    }
    hierarchy.append(QVariantMap{{QStringLiteral("input"), info.metadata},
                                 {QStringLiteral("partinstanceids"), ids},
                                 {QStringLiteral("partinstanceclassids"), classIds},
                                 {QStringLiteral("output"), output}});
  }
  QByteArray text;
  qz::json::Json2Qt::Convert(hierarchy, text, false);
  return text;
}

} // namespace kv::client::idcardcopies
