// The plug-in's settings keys and the project's default settings.

#include <LumerisPlugin/KevranePlugin.h>

#include "PluginLog.h"

#include <LumerisPlugin/CommonServices.h>
#include <LumerisPlugin/EngineSettingsModel.h>
#include <LumerisPlugin/ExportServices.h>
#include <LumerisPlugin/PluginSettingsChecks.h>
#include <LumerisPlugin/ProjectDefaultSettings.h>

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

} // namespace

// Registers each setting with its default, held as text, and the function that checks its values.
// The two tables are matched by position only.
void KevranePlugin::declareDefaultSettings() {
  using CC = kal::KalControlCenter;
  // A new key needs its check inserted at the same place in the table below. The loader thread
  // count is worked out when this runs; the other defaults are fixed.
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
  // The fourth check belongs to the fourth key, backgroundColor, and the seven ensureBool after it
  // to the seven deferred keys. The entries with noOp have no check of their own here.
  const Check checks[] = {
      &CC::ensurePositiveInteger, &CC::ensurePositiveInteger, &CC::ensurePositiveInteger,
      &settings::ensureBackgroundColor, &CC::ensureBool, &CC::ensureBool, &CC::ensureBool, &CC::ensureBool,
      &CC::ensureBool, &CC::ensureBool, &CC::ensureBool, &CC::ensurePositiveInteger, &CC::ensurePositiveInteger,
      &CC::ensurePositiveInteger, &CC::ensureBool, &CC::ensureBool, &settings::ensureOrientationPolicy,
      &settings::ensureAnnotationScaleFactor, &CC::ensureBool, &CC::ensureBool, &CC::noOp,
      &settings::ensureMaxCPUMemory, &CC::noOp, &settings::ensureDynamicModelProfile,
      &settings::ensureVisiblersCount, &settings::ensureLoaderThreadCount,
  };
  // This catches a key or check that was added alone, but not two entries in the wrong order.
  static_assert(std::size(keys) == std::size(checks));
  for (std::size_t index = 0; index < std::size(keys); ++index)
    CC::RegisterSetting(QString::fromLatin1(keys[index].first), keys[index].second, checks[index]);
}

void KevranePlugin::applySettings() { client::EngineSettingsModel::applyEngineSettings(this); }

// A profile beyond the stored values gives 0 instead of reading past the end: with three values,
// indexes 0 to 2 are read and 3 gives 0. A negative value becomes a very large index and gives 0
// as well.
std::uint64_t KevranePlugin::getProfileSetting(client::DynamicModelProfile profile) const {
  const auto index = static_cast<std::size_t>(profile);
  return index < mProfileSettings.size() ? mProfileSettings[index] : 0;
}

// Reads the project's settings document through the metadata engine and passes it on parsed.
// Without the engine nothing changes.
void KevranePlugin::applyDefaultSettings() {
  auto* engine = dynamic_cast<client::MetadataEngine*>(getApplication().getMetadataEngine(QStringLiteral("kevrane")));
  if (!engine) return;
  applyProjectDefaults(
      client::ProjectDefaultSettings::Read(engine->getProjectDocument(QByteArrayLiteral("com.3davavi:defaultsettings"))));
}

// Takes a document the caller already has, and applies it in the same way as the one read from the
// project.
void KevranePlugin::applyProjectSettings(const QVariantMap& document) {
  applyProjectDefaults(client::ProjectDefaultSettings::FromDocument(document));
}

// Culling and frame orientation are optional, and when absent they stay as they are. Field of
// view, model profiles and task settings are applied on each call, whatever the document held.
void KevranePlugin::applyProjectDefaults(const client::ProjectDefaultSettings& settings) {
  for (const std::string& warning : settings.warnings) pluginlog::Line(qz::WARNING) << warning;
  kal::qzDMIApplication& application = getApplication();

  if (settings.backfaceCulling) {
    kal::kalActionManager* actions = application.getActionManager();
    if (kal::kalAction* action = actions ? actions->getActionByName("CullState") : nullptr) {
      // Triggering toggles: the action ends checked exactly when culling is on.
      action->setChecked(!*settings.backfaceCulling);
      // The trigger flips the state just set: to get culling on, the action is first unchecked and
      // the trigger leaves it checked. Setting the check alone would not trigger the action.
      action->trigger();
    }
  }

  if (settings.frameOrientation) {
    // The member is set first because setCameraInitialOrientation reads its vectors from there.
    mFrameOrientation = *settings.frameOrientation;
    setCameraInitialOrientation();
  }

  // This one flag picks both the camera angle that is set and the angle the engine holds constant,
  // so the two cannot disagree.
  const bool horizontal = settings.horizontalFieldOfView;
  kal::qzDMRenderer* renderer = application.getDMRenderer();
  qz::qzEngineInterface* renderEngine = renderer ? renderer->getEngine() : nullptr;
  qz::qzCameraNode* cameraNode = renderEngine ? renderEngine->getCameraNode() : nullptr;
  if (qz::qzCamera* camera = cameraNode ? cameraNode->editCamera(true, true) : nullptr) {
    if (horizontal)
      camera->SetHorizontalFov(settings.fieldOfViewDegrees);
    else
      camera->SetVerticalFov(settings.fieldOfViewDegrees);
  }
  if (renderEngine)
    renderEngine->setConstantFovOrientation(horizontal ? qz::qzCamera::CONSTANT_HORIZONTAL_FOV
                                                       : qz::qzCamera::CONSTANT_VERTICAL_FOV);
  // The camera is centred after the orientation and the field of view have been set, so that it
  // works with the new values.
  if (kal::KalNavigationManager* navigation = getNavigationManager()) navigation->centerCamera(nullptr, true);

  // These are the values getProfileSetting reads; the previous project's are replaced as a whole.
  mProfileSettings = settings.modelProfiles;

  if (mExportServices)
    if (client::ExportProfilManager* manager = mExportServices->editExportProfilManager()) {
      // The profiles from the file are loaded first, and the project's are then appended in the
      // document's order.
      manager->loadExportProfilFile();
      for (const QVariantMap& profile : settings.exportProfiles) manager->appendProfil(profile, true);
    }
  if (mCommonServices) mCommonServices->setDefaultSettings(settings.taskSettings);
}

} // namespace kv
