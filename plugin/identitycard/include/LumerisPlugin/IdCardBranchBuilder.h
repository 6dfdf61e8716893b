#pragma once

#include <LumerisPlugin/IdCard.h>
#include <LumerisPlugin/LumerisPluginExport.h>

#include <QList>
#include <QVariant>

#include <vector>

namespace kv::client {

class AttributesDictionnaryInterface;
class IdCardParser;
struct PartInstanceInfo;

/// Turns the customisation script's identity-card answer into the cards of
/// every branch. Free functions on values; any thread, no shared state.
namespace idcardbranches {

/// Sorts the infos of one instance into branch order (`idCardPathLessThan`).
LUMERISPLUGIN_EXPORT void sortBranchInfos(std::vector<PartInstanceInfo>& infos);

/// Whether the script's branch list matches the infos: one branch per info
/// and, per branch, one card for every level of each per-level field that
/// the rebuild reads (path, class ids, status bits, annotation views,
/// documents, transformations).
LUMERISPLUGIN_EXPORT bool checkBranchesConsistency(const QList<QVariant>& branches,
                                                   const std::vector<PartInstanceInfo>& infos);

/// The cards of every branch, root level first. The caller checks
/// `checkBranchesConsistency(branches, infos)` first (asserted); the parser
/// collects the errors of the whole answer.
LUMERISPLUGIN_EXPORT std::vector<tIdCardBranch> buildBranches(const QList<QVariant>& branches,
                                                              const std::vector<PartInstanceInfo>& infos,
                                                              const AttributesDictionnaryInterface& dictionary,
                                                              IdCardParser& parser);

} // namespace idcardbranches

} // namespace kv::client
