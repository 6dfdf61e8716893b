/*
 * Reads a project's default settings from JSON into one record that is usable whatever the input.
 * Read converts the text and hands the map to FromDocument, which fills the record with the help
 * of the two Read functions above it. Those write straight into the record and append to its
 * warnings, so a bad value costs a warning and falls back to a default instead of failing the
 * load.
 */
#include <LumerisPlugin/ProjectDefaultSettings.h>

#include <LumerisPlugin/DynamicModelProfile.h>

#include <JsonQtKit/Json2Qt.h>

#include <QVariantList>

#include <sstream>

namespace kv::client {

namespace {

constexpr float kDefaultFieldOfView = 25.0f;

// The index is used directly as the position in the array of budgets, so it must stay below that
// array's size of three.
struct ProfileDefault {
  const char* name;
  DynamicModelProfile index;
  std::uint64_t value;
};
// In name order, as they are looked up.
constexpr ProfileDefault kProfiles[] = {{"high", DMP_High, 0x200000}, {"standard", DMP_Standard, 0x100000}};

void ReadFieldOfView(const QVariantMap& fov, ProjectDefaultSettings& read) {
  // A missing "degree" takes the default silently. One that is present but not numeric converts to
  // 0, fails the range check below and takes the default with a warning.
  float degrees = fov.contains(QStringLiteral("degree")) ? fov.value(QStringLiteral("degree")).toFloat()
                                                          : kDefaultFieldOfView;
  // Written so that a NaN ("nan" is a number to Qt) is refused too.
  if (!(degrees >= 5.0f && degrees <= 179.0f)) {
    std::ostringstream line;
    line << "Field of view " << degrees << " degrees is out of bounds";
    read.warnings.push_back(line.str());
    degrees = kDefaultFieldOfView;
  }
  read.fieldOfViewDegrees = degrees;
  // A missing orientation reads as empty and, like "vertical", leaves the record's own initial
  // value in place.
  const QString orientation = fov.value(QStringLiteral("orientation")).toString();
  if (orientation == QLatin1String("horizontal"))
    read.horizontalFieldOfView = true;
  else if (!orientation.isEmpty() && orientation != QLatin1String("vertical"))
    read.warnings.push_back("Invalid field of view orientation '" + orientation.toStdString() + "'");
}

void ReadModelProfiles(const QVariantMap& settings, ProjectDefaultSettings& read) {
  std::array<std::uint64_t, 3>& budgets = read.modelProfiles;
  if (!settings.contains(QStringLiteral("dynamiclowdefprofiles"))) {
    read.warnings.emplace_back("Could not find dynamic model profiles definitions. Using default values.");
    for (const ProfileDefault& profile : kProfiles) budgets[profile.index] = profile.value;
  } else {
    // A working copy: each known name is removed once handled, so whatever remains at the end is
    // an unknown name to warn about.
    QVariantMap profiles = settings.value(QStringLiteral("dynamiclowdefprofiles")).toMap();
    for (const ProfileDefault& profile : kProfiles) {
      const QString name = QString::fromLatin1(profile.name);
      bool accepted = false;
      if (profiles.contains(name)) {
        const QVariant stored = profiles.value(name);
        // A fraction converts by rounding, which is undefined out of range.
        const bool fits = stored.type() != QVariant::Double || (stored.toDouble() >= 0.0 && stored.toDouble() < 0x1p63);
        // When the number does not fit, the conversion is skipped and accepted stays false. A
        // negative integer does convert, and is refused by the sign test on the next line.
        const qlonglong value = fits ? stored.toLongLong(&accepted) : -1;
        accepted = accepted && value >= 0;
        if (accepted) budgets[profile.index] = std::uint64_t(value);
        profiles.remove(name);
      }
      if (!accepted) {
        // Reached both for a missing name and for an unusable value, so the budget is set in
        // either case.
        budgets[profile.index] = profile.value;
        read.warnings.push_back(std::string("Could not find a valid dynamic model profile '") + profile.name +
                                "'. Using default value " + std::to_string(profile.value));
      }
    }
    for (auto other = profiles.cbegin(); other != profiles.cend(); ++other)
      read.warnings.push_back("Ignoring invalid dynamic model profile '" + other.key().toStdString() + "'.");
  }
  // The table of defaults has no row for this one. It must be set before the loop below, which
  // compares neighbouring budgets.
  budgets[DMP_Disabled] = 0;
  // Walking upwards lets a raised budget carry on to the next: 0, 3000000, 2097152 becomes 0,
  // 3000000, 3000000. Equal neighbours are left alone without a warning.
  for (std::size_t index = 1; index < budgets.size(); ++index)
    if (budgets[index] < budgets[index - 1]) {
      budgets[index] = budgets[index - 1];
      read.warnings.emplace_back(
          "Dynamic model profile setting increased to be at least as good as lower quality profile.");
    }
}

} // namespace

ProjectDefaultSettings ProjectDefaultSettings::Read(const QByteArray& json) {
  QVariantMap document;
  if (!qz::json::Json2Qt::Convert(json.constData(), std::uint64_t(json.size()), document)) {
    // An empty document still passes through every default, which adds a warning about the missing
    // model profiles. The parse failure goes in front of it so that the cause is read first.
    ProjectDefaultSettings read = FromDocument({});
    read.warnings.insert(read.warnings.begin(), "Ignoring the project default settings: not a JSON object");
    return read;
  }
  return FromDocument(document);
}

ProjectDefaultSettings ProjectDefaultSettings::FromDocument(const QVariantMap& document) {
  ProjectDefaultSettings read;
  // If "settings" is missing or not an object, toMap() gives an empty map and the lookups below
  // take their defaults.
  const QVariantMap settings = document.value(QStringLiteral("settings")).toMap();
  // Without the contains test a missing entry would convert to false and overwrite the record's
  // initial value.
  if (settings.contains(QStringLiteral("backfaceculling")))
    read.backfaceCulling = settings.value(QStringLiteral("backfaceculling")).toBool();
  if (settings.contains(QStringLiteral("frameorientation")))
    read.frameOrientation = settings.value(QStringLiteral("frameorientation")).toMap();
  ReadFieldOfView(settings.value(QStringLiteral("fieldofview")).toMap(), read);
  ReadModelProfiles(settings, read);
  const QVariantList profiles = settings.value(QStringLiteral("profiles")).toList();
  // The number in the warning is the position in the stored list, counted from 0, not in
  // exportProfiles, which closes up over skipped entries.
  for (int index = 0; index < profiles.size(); ++index) {
    // Only an object can name an export profile's type.
    if (profiles[index].type() == QVariant::Map)
      read.exportProfiles.push_back(profiles[index].toMap());
    else
      read.warnings.push_back("Ignoring export profile " + std::to_string(index) + ": not a JSON object");
  }
  // Read from the top level of the document, beside "settings" and not inside it.
  read.taskSettings = document.value(QStringLiteral("tasksettings")).toMap();
  return read;
}

} // namespace kv::client
