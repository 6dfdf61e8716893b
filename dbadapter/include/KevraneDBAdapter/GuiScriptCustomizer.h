#pragma once

#include <KevraneDBAdapter/KevraneDBAdapterExport.h>
#include <KevraneDBAdapter/UserTeam.h>

#include <ScriptMigration/ScriptCustomizerCore.h>

#include <TaskCore/AttributesDictionnaryInterface.h>

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <string>
#include <vector>

namespace kv::client {

/// The viewer's side of a project's customisation script: declares the
/// hooks the viewer calls, refuses a script whose version is not 7, and
/// turns each hook's answer into what the viewer needs. A hook that is
/// absent or throws never fails an operation: each has its fallback (no
/// filters, an empty map, the document id as label, the document's
/// metadata, an invalid identity card).
///
/// One thread: the GUI thread for the plug-in's instance; a worker that
/// needs the hooks builds its own from `getScript()` and
/// `getGlobalVariables()`.
class KEVRANEDBADAPTER_EXPORT GuiScriptCustomizer : public kv::script::ScriptCustomizerCore {
public:
  /// The engine's host functions (log, fileexists, folderexists) are on.
  GuiScriptCustomizer();
  ~GuiScriptCustomizer() override;

  /// {"sTeamsInfo": [{"name": team name}, ...]} in the teams' order.
  static QMap<QString, QVariant> BuildGlobalVariable(const std::vector<UserTeam>& teams);

  /// Declares "sAttributeInfo" from `attributes`, then applies the labels,
  /// priorities and flags the attribute hook returns; problems with its
  /// answer are logged in one WARNING line.
  void completeAttributeInfo(std::vector<AttributesDictionnaryInterface::AttributeInfo>& attributes);
  /// MIME type to clipboard data; empty when the hook is absent or fails.
  QMap<QString, QVariant> getCoordinatesFormatting(float x, float y, float z);
  /// The identity card for `branches`; invalid when the hook fails.
  QVariant getIdCard(const QList<QVariant>& branches);
  /// The include expressions of the current script, read when it was
  /// validated; none while no script is valid.
  const std::vector<std::string>& searchGetPartMetadataDocumentFilters() const;
  /// The text of a search result and the literal that selects that part;
  /// the document's id and no literal unless the hook gives both.
  void searchGetResultLabel(const QMap<QString, QVariant>& document, QString& label, QString& literal);
  /// The attributes to export for a part; the document's "metadata" map
  /// when the hook gives nothing.
  QMap<QString, QVariant> exportGetPartBom(const QMap<QString, QVariant>& document, bool isleaf);

protected:
  bool validateScript() override;

private:
  std::vector<std::string> mMetadataDocumentFilters;
};

} // namespace kv::client
