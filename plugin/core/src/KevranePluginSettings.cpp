// The plug-in's settings keys and the project's default settings.

#include <LumerisPlugin/KevranePlugin.h>

#include "PluginLog.h"

#include <LumerisPlugin/CommonServices.h>
#include <LumerisPlugin/EngineSettingsModel.h>
#include <LumerisPlugin/ExportServices.h>
#include <LumerisPlugin/PluginSettingsChecks.h>

#include <JsonQtKit/Json2Qt.h>
#include <KalControlCenter/KalControlCenter.h>
#include <KalKernel/KalNavigationManager.h>
#include <KalKernel/kalAction.h>
#include <KalKernel/kalActionManager.h>
#include <KalKernel/qzDMRenderer.h>
#include <KevraneDBAdapter/MetadataEngine.h>
#include <TaskCore/ExportProfilManager.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzEngineInterface.h>

#include <QColor>

#include <array>
#include <iterator>

namespace kv {

namespace {

using Check = kal::KalControlCenter::tCheckFunction;

struct ProfileDefault {
  const char* name;
  client::DynamicModelProfile index;
  std::uint64_t value;
};
// In name order, as they are looked up.
constexpr ProfileDefault kProfiles[] = {{"high", client::DMP_High, 0x200000}, {"standard", client::DMP_Standard, 0x100000}};

} // namespace

void KevranePlugin::declareDefaultSettings() {
  using CC = kal::KalControlCenter;
  const std::pair<const char*, QString> keys[] = {
      {"Clash/noWorkerThreads", QStringLiteral("4")},
      {"Clash/maxNoTrianglesPerBatch", QStringLiteral("6000000")},
      {"Clash/maxNoTrianglesInCache", QStringLiteral("1000000")},
      {"backgroundColor", QColor(192, 192, 192).name()},
      {"deferred/useSSAO", QStringLiteral("false")},
      {"deferred/useFXAA", QStringLiteral("true")},
      {"deferred/useED", QStringLiteral("false")},
      {"deferred/uniformBackground", QStringLiteral("false")},
      {"deferred/hardwareInstancing", QStringLiteral("true")},
      {"deferred/geometryOptimization", QStringLiteral("true")},
      {"deferred/useOQ", QStringLiteral("true")},
      {"SoftRenderer/noThreads", QStringLiteral("4")},
      {"SoftRenderer/maxNoLoadedTriangles", QStringLiteral("3000000")},
      {"SoftRenderer/maxNoLoadedInstances", QStringLiteral("10000")},
      {"SoftRenderer/contouringEnabled", QStringLiteral("false")},
      {"SoftRenderer/contouringFastMode", QStringLiteral("true")},
      {"Annotation/orientationPolicy", QStringLiteral("Automatic")},
      {"Annotation/scaleFactor", QStringLiteral("100")},
      {"Security/verifySSLPeer", QStringLiteral("true")},
      {"Security/enableHttpProxy", QStringLiteral("true")},
      {"Resources/MaxGPUMemoryMB", QStringLiteral("1024")},
      {"Resources/MaxCPUMemoryMB", QStringLiteral("768")},
      {"Resources/MaxTriangleCount", QStringLiteral("24000000")},
      {"Resources/DynamicModelProfile", QStringLiteral("1")},
      {"Resources/visiblerscount", QStringLiteral("10000")},
      {"Resources/loaderthreadcount", QString::number(settings::DefaultLoaderThreadCount())},
  };
  const Check checks[] = {
      &CC::ensurePositiveInteger, &CC::ensurePositiveInteger, &CC::ensurePositiveInteger,
      &settings::ensureBackgroundColor, &CC::ensureBool, &CC::ensureBool, &CC::ensureBool, &CC::ensureBool,
      &CC::ensureBool, &CC::ensureBool, &CC::ensureBool, &CC::ensurePositiveInteger, &CC::ensurePositiveInteger,
      &CC::ensurePositiveInteger, &CC::ensureBool, &CC::ensureBool, &settings::ensureOrientationPolicy,
      &settings::ensureAnnotationScaleFactor, &CC::ensureBool, &CC::ensureBool, &CC::noOp,
      &settings::ensureMaxCPUMemory, &CC::noOp, &settings::ensureDynamicModelProfile,
      &settings::ensureVisiblersCount, &settings::ensureLoaderThreadCount,
  };
  static_assert(std::size(keys) == std::size(checks));
  for (std::size_t index = 0; index < std::size(keys); ++index)
    CC::RegisterSetting(QString::fromLatin1(keys[index].first), keys[index].second, checks[index]);
}

void KevranePlugin::applySettings() { client::EngineSettingsModel::applyEngineSettings(this); }

std::uint64_t KevranePlugin::getProfileSetting(client::DynamicModelProfile profile) const {
  const auto index = static_cast<std::size_t>(profile);
  return index < mProfileSettings.size() ? mProfileSettings[index] : 0;
}

void KevranePlugin::applyDefaultSettings() {
  auto* engine = dynamic_cast<client::MetadataEngine*>(getApplication().getMetadataEngine(QStringLiteral("kevrane")));
  if (!engine) return;
  const QByteArray text = engine->getProjectDocument(QByteArrayLiteral("com.3davavi:defaultsettings"));
  QVariantMap document;
  if (!text.isEmpty() && !qz::json::Json2Qt::Convert(text.constData(), std::uint64_t(text.size()), document))
    document.clear();
  applyProjectSettings(document);
}

void KevranePlugin::applyProjectSettings(const QVariantMap& document) {
  kal::qzDMIApplication& application = getApplication();
  const QVariantMap settings = document.value(QStringLiteral("settings")).toMap();

  if (settings.contains(QStringLiteral("backfaceculling"))) {
    const bool cull = settings.value(QStringLiteral("backfaceculling")).toBool();
    kal::kalActionManager* actions = application.getActionManager();
    if (kal::kalAction* action = actions ? actions->getActionByName("CullState") : nullptr) {
      // Triggering toggles: the action ends checked exactly when culling is on.
      action->setChecked(!cull);
      action->trigger();
    }
  }

  if (settings.contains(QStringLiteral("frameorientation"))) {
    mFrameOrientation = settings.value(QStringLiteral("frameorientation")).toMap();
    setCameraInitialOrientation();
  }

  const QVariantMap fov = settings.value(QStringLiteral("fieldofview")).toMap();
  float degrees = fov.contains(QStringLiteral("degree")) ? fov.value(QStringLiteral("degree")).toFloat() : 25.0f;
  if (degrees < 5.0f || degrees > 179.0f) {
    pluginlog::Line(qz::WARNING) << "Field of view " << degrees << " degrees is out of bounds";
    degrees = 25.0f;
  }
  const QString orientation = fov.value(QStringLiteral("orientation")).toString();
  bool horizontal = false;
  if (orientation == QLatin1String("horizontal"))
    horizontal = true;
  else if (!orientation.isEmpty() && orientation != QLatin1String("vertical"))
    pluginlog::Line(qz::WARNING) << "Invalid field of view orientation '" << orientation.toStdString() << "'";
  kal::qzDMRenderer* renderer = application.getDMRenderer();
  qz::qzEngineInterface* renderEngine = renderer ? renderer->getEngine() : nullptr;
  qz::qzCameraNode* cameraNode = renderEngine ? renderEngine->getCameraNode() : nullptr;
  if (qz::qzCamera* camera = cameraNode ? cameraNode->editCamera(true, true) : nullptr) {
    if (horizontal)
      camera->SetHorizontalFov(degrees);
    else
      camera->SetVerticalFov(degrees);
  }
  if (renderEngine)
    renderEngine->setConstantFovOrientation(horizontal ? qz::qzCamera::CONSTANT_HORIZONTAL_FOV
                                                       : qz::qzCamera::CONSTANT_VERTICAL_FOV);
  if (kal::KalNavigationManager* navigation = getNavigationManager()) navigation->centerCamera(nullptr, true);

  if (!settings.contains(QStringLiteral("dynamiclowdefprofiles"))) {
    pluginlog::Line(qz::WARNING) << "Could not find dynamic model profiles definitions. Using default values.";
    for (const ProfileDefault& profile : kProfiles) mProfileSettings[profile.index] = profile.value;
  } else {
    QVariantMap profiles = settings.value(QStringLiteral("dynamiclowdefprofiles")).toMap();
    for (const ProfileDefault& profile : kProfiles) {
      const QString name = QString::fromLatin1(profile.name);
      bool accepted = false;
      if (profiles.contains(name)) {
        const qlonglong value = profiles.value(name).toLongLong(&accepted);
        accepted = accepted && value >= 0;
        if (accepted) mProfileSettings[profile.index] = std::uint64_t(value);
        profiles.remove(name);
      }
      if (!accepted) {
        mProfileSettings[profile.index] = profile.value;
        pluginlog::Line(qz::WARNING) << "Could not find a valid dynamic model profile '" << profile.name
                                     << "'. Using default value " << profile.value;
      }
    }
    for (auto other = profiles.cbegin(); other != profiles.cend(); ++other)
      pluginlog::Line(qz::WARNING) << "Ignoring invalid dynamic model profile '" << other.key().toStdString()
                                   << "'.";
  }
  mProfileSettings[client::DMP_Disabled] = 0;
  for (std::size_t index = 1; index < mProfileSettings.size(); ++index)
    if (mProfileSettings[index] < mProfileSettings[index - 1]) {
      mProfileSettings[index] = mProfileSettings[index - 1];
      pluginlog::Line(qz::WARNING)
          << "Dynamic model profile setting increased to be at least as good as lower quality profile.";
    }

  if (mExportServices)
    if (client::ExportProfilManager* manager = mExportServices->editExportProfilManager()) {
      manager->loadExportProfilFile();
      if (settings.contains(QStringLiteral("profiles")))
        for (const QVariant& profile : settings.value(QStringLiteral("profiles")).toList())
          manager->appendProfil(profile.toMap(), true);
    }
  if (mCommonServices) mCommonServices->setDefaultSettings(document.value(QStringLiteral("tasksettings")).toMap());
}

} // namespace kv
