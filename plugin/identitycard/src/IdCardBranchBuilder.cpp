/*
 * Turns lists of level maps, one list per part instance, into branches of filled cards. Everything
 * is paired by index: branches[i] belongs to infos[i], and level k to entry k of that info's
 * per-level vectors. Infos are therefore sorted before branches are made for them, and
 * checkBranchesConsistency has to hold before buildBranches runs.
 */
#include <LumerisPlugin/IdCardBranchBuilder.h>

#include "IdCardScriptNumber.h"

#include <LumerisPlugin/IdCardParser.h>

#include <TaskCore/PartInstanceInfo.h>

#include <QUrl>

#include <algorithm>
#include <cassert>

namespace kv::client::idcardbranches {

void sortBranchInfos(std::vector<PartInstanceInfo>& infos) {
  std::sort(infos.begin(), infos.end(), idCardPathLessThan);
}

bool checkBranchesConsistency(const QList<QVariant>& branches, const std::vector<PartInstanceInfo>& infos) {
  if (static_cast<std::size_t>(branches.size()) != infos.size()) return false;
  for (std::size_t i = 0; i < infos.size(); ++i) {
    // A variant that holds no list converts to an empty one, so n is 0 and matches only an info
    // without levels.
    const std::size_t n = static_cast<std::size_t>(branches[static_cast<int>(i)].toList().size());
    const PartInstanceInfo& info = infos[i];
    // The rebuild indexes every one of these per level.
    if (n != info.instanceIds.size() || n != info.statusBits.size() || n != info.attachedDocuments.size() ||
        n != info.instanceClassIds.size() || n != info.annotationViews.size() || n != info.transformations.size())
      return false;
  }
  return true;
}

std::vector<tIdCardBranch> buildBranches(const QList<QVariant>& branches, const std::vector<PartInstanceInfo>& infos,
                                         const AttributesDictionnaryInterface& dictionary, IdCardParser& parser) {
  // A precondition for the caller: the assert is gone when NDEBUG is defined, and the loops below
  // index the info's vectors without a bounds check.
  assert(checkBranchesConsistency(branches, infos));
  std::vector<tIdCardBranch> built;
  built.reserve(infos.size());
  for (std::size_t i = 0; i < infos.size() && i < static_cast<std::size_t>(branches.size()); ++i) {
    const PartInstanceInfo& info = infos[i];
    const QVariantList levels = branches[static_cast<int>(i)].toList();
    tIdCardBranch branch(static_cast<std::size_t>(levels.size()));
    for (std::size_t k = 0; k < branch.size(); ++k) {
      const QVariantMap m = levels[static_cast<int>(k)].toMap();
      tIdCard& card = branch[k];
      card.mName = m.value(QStringLiteral("name")).toString();
      parser.parseMetadata(m.value(QStringLiteral("metadata")).toMap(), card, dictionary, info);
      // Assigned before the loop, which appends the map's own links to the attached documents.
      card.mDocuments = info.attachedDocuments[k];
      const QVariantMap documents = m.value(QStringLiteral("documents")).toMap();
      for (auto it = documents.cbegin(); it != documents.cend(); ++it) {
        AttachedDocumentInfo document;
        document.name = it.key().toUtf8().toStdString();
        document.url = it.value().toUrl().toEncoded().toStdString();
        card.mDocuments.push_back(std::move(document));
      }
      // Sorted once both sources are in, so they end up in one common order.
      std::sort(card.mDocuments.begin(), card.mDocuments.end());
      card.mLevel = static_cast<int>(k);
      card.mStatusBitField = info.statusBits[k];
      card.mAnnotationViews = info.annotationViews[k];
      card.mPartInstanceId = info.instanceIds[k];
      card.mPartInstanceClassId = info.instanceClassIds[k];
      // Only the last level can be a leaf: in a branch of three cards that is k = 2, and only if
      // the info says so.
      card.mIsLeafInstance = k + 1 == branch.size() && info.isLeaf;
      // Cascading is the default: a level map has to carry false to stop it.
      card.mCascadeAttachedDocs = m.value(QStringLiteral("cascadeattacheddocs"), true).toBool();
      card.mCascadeAnnotations = m.value(QStringLiteral("cascadeannotations"), true).toBool();
      // Kept within the colour table's indices: 9 becomes 5 and -2 becomes 0.
      card.mHighlightLevel = std::clamp(idcardscript::toInt(m.value(QStringLiteral("highlightlevel"))), 0, 5);
      card.mTransformation = info.transformations[k];
      card.mIsFilled = true;
    }
    // The box belongs to the instance at the branch's end; cards above keep the constructor's
    // extents of -1. An empty branch has no back() to fill.
    if (!branch.empty()) {
      branch.back().mBox = info.box;
      branch.back().mOBBDiagonalSquared = info.obbDiagonalSquared;
    }
    // Empty branches are added too, so built[i] still belongs to infos[i].
    built.push_back(std::move(branch));
  }
  return built;
}

} // namespace kv::client::idcardbranches
