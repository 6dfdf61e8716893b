#pragma once

#include <LumerisPlugin/IdCard.h>
#include <LumerisPlugin/LumerisPluginExport.h>

#include <QByteArray>
#include <QString>

#include <vector>

namespace kv::client {

class AttributesDictionnaryInterface;
class SessionSettingsModel;
struct PartInstanceInfo;

/// The texts that the identity-card copies put on the clipboard. Free
/// functions on values; any thread.
namespace idcardcopies {

/// The favourite view of the cards: one card merging the favourite entries
/// of the levels from `selectedLevel` up to the root (the deeper level
/// winning), their documents and annotation views where they cascade, and
/// the identity (with the leaf flag) of the deepest held level.
LUMERISPLUGIN_EXPORT tIdCard mergeFavouriteCard(const std::vector<tIdCard>& cards, int selectedLevel,
                                                const SessionSettingsModel& settings,
                                                const AttributesDictionnaryInterface& dictionary);

/// "[" the cards' JSON texts from the last card to the first "]".
LUMERISPLUGIN_EXPORT QString cardsJson(const std::vector<tIdCard>& cards);

/// For every branch, while both lists last: its script input, its raw path
/// and class ids and its cards parsed back from their JSON text, written
/// compact as a JSON array.
LUMERISPLUGIN_EXPORT QByteArray hierarchyJson(const std::vector<PartInstanceInfo>& infos,
                                              const std::vector<tIdCardBranch>& branches);

} // namespace idcardcopies

} // namespace kv::client
