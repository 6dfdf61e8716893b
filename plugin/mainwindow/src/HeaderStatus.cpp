/*
 * Builds the texts and the style sheet for the header from plain values, without keeping any state
 * or touching a widget.
 */
#include <LumerisPlugin/HeaderStatus.h>

#include <LumerisPlugin/ConfigurationList.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace kv::client::headerstatus {

ButtonText configurationButton(const std::vector<std::string>& activeIds,
                               const ConfigurationList& staticConfigurations) {
  QStringList names;
  // Ids missing from the list are dropped and not counted: three ids with one unknown give "2
  // configurations", with both names in the tooltip, one per line.
  for (const std::string& id : activeIds)
    if (const ConfigurationList::Entry* entry = staticConfigurations.find(id)) names.append(entry->name);
  ButtonText button;
  if (names.isEmpty()) {
    button.text = QCoreApplication::translate("", "Unconfigured");
    button.italic = true;
  } else if (names.size() == 1) {
    button.text = names.front();
  } else {
    button.text = QCoreApplication::translate("", "%1 configurations").arg(names.size());
    button.toolTip = names.join(QLatin1Char('\n'));
  }
  return button;
}

// No groups means no restriction. Otherwise the active ids must equal one whole group, element by
// element, so a subset or another order does not match.
bool isConfigurationAuthorized(const std::vector<std::vector<std::string>>& groups,
                               const std::vector<std::string>& activeIds) {
  return groups.empty() || std::find(groups.begin(), groups.end(), activeIds) != groups.end();
}

ButtonText sessionName(const QString& sessionFile, bool unsavedModifications) {
  ButtonText label;
  if (sessionFile.isEmpty()) {
    label.text = QCoreApplication::translate("", "Unnamed session");
    label.italic = true;
  } else {
    label.text = QFileInfo(sessionFile).fileName();
  }
  // The mark is added after either branch, so an unnamed session can read "* Unnamed session".
  if (unsavedModifications) label.text.prepend(QStringLiteral("* "));
  return label;
}

QString taskLineStyleSheet(const QString& colour) {
  return QStringLiteral("#bottomHeaderFrame{border-color:\"%1\";}")
      .arg(colour.isEmpty() ? QStringLiteral("#474747") : colour);
}

} // namespace kv::client::headerstatus
