#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <QString>

#include <string>
#include <vector>

namespace kv::client {

class ConfigurationList;

/// What the main window's header shows, computed from plain values so that
/// the widget only copies it into its labels. Pure functions; any thread.
namespace headerstatus {

/// The configuration button: its text, its tool tip and whether it is shown
/// in italics ("textItalic") rather than upright ("textNormal").
struct ButtonText {
  QString text;
  QString toolTip;
  bool italic = false;
};

/// The names of `activeIds` found in `staticConfigurations`, in the order of
/// the ids (unknown ids do not count): none reads "Unconfigured" in italics,
/// one its name, several "%1 configurations" with the names, one a line, as
/// tool tip.
LUMERISPLUGIN_EXPORT ButtonText configurationButton(const std::vector<std::string>& activeIds,
                                                    const ConfigurationList& staticConfigurations);

/// Whether the active ids are allowed by a task's groups: a task without any
/// group allows everything, otherwise one group must equal the ids in length
/// and at every position.
LUMERISPLUGIN_EXPORT bool isConfigurationAuthorized(const std::vector<std::vector<std::string>>& groups,
                                                    const std::vector<std::string>& activeIds);

/// The session label: the file name without folder, or "Unnamed session" in
/// italics without a file; "* " in front while there are unsaved changes.
LUMERISPLUGIN_EXPORT ButtonText sessionName(const QString& sessionFile, bool unsavedModifications);

/// The style sheet of the line under the header for a task colour; an empty
/// colour (no task, the consultation task) is the neutral grey.
LUMERISPLUGIN_EXPORT QString taskLineStyleSheet(const QString& colour);

} // namespace headerstatus
} // namespace kv::client
