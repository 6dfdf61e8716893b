/*
 * Upgrades the contents of a task container in memory to newer data versions. The constructor
 * states which versions are accepted and which are produced, getCurrentVersion reads the
 * container's own version in the same key format, and migrate picks one of two helpers by task
 * type. Both helpers look for a content before adding it, and write a version string only once the
 * contents it stands for are in place. The contents refer to each other by content id, not by
 * pointer.
 */
#include "TaskMigrationStep_2_1_to_2_2.h"

#include <LumerisTasks/PresentationModel.h>
#include <LumerisTasks/PresentationSettingsModel.h>
#include <LumerisTasks/SlideModel.h>

#include <MigrationEngine/MigrationContext.h>
#include <MigrationEngine/MigrationParameters.h>
#include <TaskCore/ApplicableConf.h>
#include <TaskCore/ColorsModel.h>
#include <TaskCore/Container.h>
#include <TaskCore/LegendModel.h>

namespace {

using kv::migration::MigrationManager;
using kv::migration::Version;

const char cDatapackageKey[] = "TaskVersion_DatapackageTask";
const char cPresentationKey[] = "TaskVersion_PresentationTask";

// The result has lost its type, so the caller's static_cast must name the type the object was
// stored as. An absent name and a stored null look the same to the caller.
void* NamedObject(const kv::migration::MigrationContext& context, const char* name) {
  const auto& objects = context.getParameters().mNamedObjects;
  const auto found = objects.find(name);
  return found == objects.end() ? nullptr : found->second;
}

/// Adds a new content of type T to the container and returns it.
template <class T> T* AddNew(kv::asset::Container& container) {
  auto* content = new T();
  container.addContent(content, nullptr, false);
  return content;
}

template <class T> bool Holds(const kv::asset::Container& container) {
  return !container.getContentsOfType<T>().empty();
}

// Works in stages: a container at 1.0 is set to 1.1 first and so meets the second test in the same
// call, ending at 1.2 with both contents. One that starts at 1.1 skips the first stage.
bool MigrateDatapackage(kv::asset::Container& container) {
  if (container.getApplicationVersion() == QLatin1String("1.0")) {
    if (!Holds<kv::client::ApplicableConf>(container))
      AddNew<kv::client::ApplicableConf>(container);
    container.setApplicationVersion(QStringLiteral("1.1"));
  }
  if (container.getApplicationVersion() == QLatin1String("1.1") &&
      !Holds<kv::client::ColorsModel>(container))
    AddNew<kv::client::ColorsModel>(container);
  container.setApplicationVersion(QStringLiteral("1.2"));
  return true;
}

// Each addition is guarded by its own check, so running this again after a false return adds only
// what is still lacking.
bool MigratePresentation(kv::asset::Container& container) {
  using namespace kv::client;
  if (!Holds<PresentationSettingsModel>(container)) {
    auto* settings = AddNew<PresentationSettingsModel>(container);
    settings->setApplicableConfId(AddNew<ApplicableConf>(container)->getContentId());
  }
  const auto presentations = container.getContentsOfType<PresentationModel>();
  // Only the first presentation's slides are walked. A container without a presentation still gets
  // its settings and moves to 1.1.
  if (!presentations.empty()) {
    // Copied: the slides' new contents must not disturb the walk.
    const std::list<QByteArray> slideIds = presentations.front()->getContentList();
    for (const QByteArray& id : slideIds) {
      auto* slide = container.getContent<SlideModel>(id);
      if (!slide) return false;
      if (slide->getApplicableConfId().isEmpty())
        slide->setApplicableConfId(AddNew<ApplicableConf>(container)->getContentId());
      if (slide->getLegendId().isEmpty()) {
        // Linked both ways: the legend takes the slide's colours id and content id, and the slide
        // then stores the legend's id.
        auto* legend = new LegendModel();
        legend->setColorsContentId(slide->getColorsId());
        legend->setNotableContentId(slide->getContentId());
        container.addContent(legend, nullptr, false);
        slide->setLegendId(legend->getContentId());
      }
    }
  }
  container.setApplicationVersion(QStringLiteral("1.1"));
  return true;
}

} // namespace

TaskMigrationStep_2_1_to_2_2::TaskMigrationStep_2_1_to_2_2() {
  // All or nothing: if either entry is refused, the target is emptied instead of naming just one
  // task type.
  if (!mTarget.addVersion(Version(cDatapackageKey, 1, 2)) ||
      !mTarget.addVersion(Version(cPresentationKey, 1, 1)))
    mTarget.clear();
  mSources.addVersion(Version(cDatapackageKey, 1, 0));
  mSources.addVersion(Version(cDatapackageKey, 1, 1));
  mSources.addVersion(Version(cPresentationKey, 1, 0));
}

TaskMigrationStep_2_1_to_2_2::~TaskMigrationStep_2_1_to_2_2() = default;

const kv::migration::VersionDescriptor& TaskMigrationStep_2_1_to_2_2::getTargetVersion() const {
  return mTarget;
}

const kv::migration::VersionMultiContainer&
TaskMigrationStep_2_1_to_2_2::getSourceVersions() const {
  return mSources;
}

bool TaskMigrationStep_2_1_to_2_2::getCurrentVersion(MigrationManager::DataGroup group,
                                                     kv::migration::MigrationContext& context,
                                                     kv::migration::VersionDescriptor& current) {
  current.clear();
  if (group != MigrationManager::DG_AssetTask) return false;
  auto* container = static_cast<kv::asset::Container*>(NamedObject(context, "container"));
  if (!container) return false;
  // A presentation at 1.0 yields the key "TaskVersion_PresentationTask" with "1.0", which equals
  // the source entry made in the constructor. Changing the prefix here means changing both key
  // constants.
  current.addOrReplaceVersion(
      Version("TaskVersion_" + container->getApplicationType().toUtf8().toStdString(),
              container->getApplicationVersion().toUtf8().toStdString()));
  return true;
}

bool TaskMigrationStep_2_1_to_2_2::migrate(MigrationManager::DataGroup group,
                                           kv::migration::MigrationContext& context) {
  if (group != MigrationManager::DG_AssetTask) return false;
  auto* container = static_cast<kv::asset::Container*>(NamedObject(context, "container"));
  if (!container || !NamedObject(context, "service")) return false;
  if (container->getApplicationType() == QLatin1String("DatapackageTask"))
    return MigrateDatapackage(*container);
  // The version is tested for presentations only: one already at 1.1 is refused, while a data
  // package already at 1.2 passes through its helper without additions and returns true.
  if (container->getApplicationType() == QLatin1String("PresentationTask") &&
      container->getApplicationVersion() == QLatin1String("1.0"))
    return MigratePresentation(*container);
  return false;
}
