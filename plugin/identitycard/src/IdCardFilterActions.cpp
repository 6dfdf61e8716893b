/*
 * Prepares filter actions from a part instance's metadata. mergedPartMetadata flattens the levels
 * into one map, filterOperatorFor picks the operator by the group's type, and
 * prepareAttributeActions looks up each action's attribute in that map. An action is enabled only
 * once it has received its data.
 */
#include <LumerisPlugin/IdCardFilterActions.h>

#include <TaskCore/Content.h>
#include <TaskCore/FilterCreationActions.h>
#include <TaskCore/FilterSet.h>
#include <TaskCore/LayerModel.h>
#include <TaskCore/PartInstanceInfo.h>

#include <QAction>

namespace kv::client::idcardfilters {

QVariantMap mergedPartMetadata(const PartInstanceInfo& info) {
  QVariantMap merged;
  for (const QVariant& level : info.metadata.value(QStringLiteral("partmd")).toList()) {
    const QVariantMap metadata = level.toMap().value(QStringLiteral("metadata")).toMap();
    // insert() replaces an existing key, so later levels win: Colour red at the first level and
    // blue at the third gives blue.
    for (auto it = metadata.cbegin(); it != metadata.cend(); ++it) merged.insert(it.key(), it.value());
  }
  return merged;
}

Filter::FilterOperator filterOperatorFor(const kv::asset::Content& group) {
  return group.getTypeName() == LayerModel::sLayerModelTypeName ? Filter::Exclusion : Filter::Union;
}

void prepareAttributeActions(const std::vector<QAction*>& actions, const QVariantMap& merged,
                             kv::asset::Container* container, const QByteArray& groupId,
                             Filter::FilterOperator filterOperator, const QByteArray& buildId) {
  for (QAction* action : actions) {
    if (!action) continue;
    // Actions are reused, so one enabled for an earlier part must not stay so when this part lacks
    // the attribute.
    action->setEnabled(false);
    const auto found = merged.constFind(action->property("attributedbname").toString());
    if (found != merged.cend()) {
      const QString value = found.value().toString();
      if (auto* literal = qobject_cast<CreateLiteralFilterAction*>(action)) {
        // Material and Steel give ":Material=Steel". Both texts go into one arg() call, so a %1
        // inside the name or value is not replaced.
        const QString text = QStringLiteral(":%1=%2").arg(literal->getAttributeDbName(), value);
        action->setProperty("3DValue", text);
        literal->setData(container, groupId, filterOperator, text, buildId, false);
        action->setEnabled(true);
      } else if (auto* values = qobject_cast<CreateAttributeValuesFilterAction*>(action)) {
        const QVariantList attribute =
            FilterSet::AttributeFilterHelper::CreateAttributeVariant(values->getAttributeDbName(), {value}, false);
        action->setProperty("3DValue", attribute);
        values->setData(container, groupId, Filter::FilterId::null, filterOperator, attribute, buildId, false);
        action->setEnabled(true);
      }
    }
    // 3DValue is written only on a match and may remain from an earlier call; this flag tells
    // whether it applies now.
    action->setProperty("has3DValue", action->isEnabled());
  }
}

} // namespace kv::client::idcardfilters
