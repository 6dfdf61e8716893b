#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <QByteArray>
#include <QVariantMap>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv::client {

/// The project's default-settings document, read when a build opens: what
/// the plug-in applies to the viewer, its camera and its export profiles,
/// each value checked here. A value refused, or missing where a default
/// stands in, gives the default and one warning line, worded as the plug-in
/// logs it. A plain value; any thread.
struct LUMERISPLUGIN_EXPORT ProjectDefaultSettings {
  /// Set when the document says whether back faces are culled.
  std::optional<bool> backfaceCulling;
  /// "frameorientation" as stored; its "dir" and "up" are checked where the
  /// frame is applied.
  std::optional<QVariantMap> frameOrientation;
  /// Within [5, 179] degrees.
  float fieldOfViewDegrees = 25.0f;
  /// The field of view is kept across the view's width, else its height.
  bool horizontalFieldOfView = false;
  /// The dynamic model's budgets, indexed by DynamicModelProfile: 0 for
  /// DMP_Disabled, and never lower than the profile before.
  std::array<std::uint64_t, 3> modelProfiles{};
  /// The export profiles the project adds to the user's own, in order.
  std::vector<QVariantMap> exportProfiles;
  /// "tasksettings": a task type to its default settings.
  QVariantMap taskSettings;
  /// What was refused or taken by default, in reading order.
  std::vector<std::string> warnings;

  /// Reads the UTF-8 JSON text of the document; an empty text is an empty
  /// document, and text that is no JSON object is refused as a whole.
  static ProjectDefaultSettings Read(const QByteArray& json);
  /// Reads a document already parsed.
  static ProjectDefaultSettings FromDocument(const QVariantMap& document);
};

} // namespace kv::client
