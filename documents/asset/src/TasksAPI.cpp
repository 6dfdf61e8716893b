/*
 * Fills the factory with the library's content types and takes them out again. A counter's answer
 * decides whether a call does any work, so the two functions have to be called in pairs. Both walk
 * the same creator table, so what one adds the other removes, and the ignored type goes in after
 * the creators.
 */
#include <TaskCore/TasksAPI.h>

#include <TaskCore/AnnotationModel.h>
#include <TaskCore/ApplicableConf.h>
#include <TaskCore/CameraModel.h>
#include <TaskCore/ColorBucketModel.h>
#include <TaskCore/ColorsModel.h>
#include <TaskCore/CutPlaneModel.h>
#include <TaskCore/CutPlanes.h>
#include <TaskCore/DrawingModel.h>
#include <TaskCore/ExportBucketModel.h>
#include <TaskCore/ExportsModel.h>
#include <TaskCore/LayerModel.h>
#include <TaskCore/LegendModel.h>
#include <TaskCore/ObjectGroupModel.h>
#include <TaskCore/VisibilityModel.h>
#include <TaskCore/factory.h>

#include <qzSystem/qzLibInitCounter.h>

namespace kv::asset {

namespace {

qz::impl::LibInitCounter sTasksApiCounter("TasksAPI", true);

// Registration order is the order the factory lists its types in.
constexpr factory::tCreateContent kContentCreators[] = {
    kv::client::CameraModel::CreateInstance,   kv::client::ColorBucketModel::CreateInstance,
    kv::client::ExportBucketModel::CreateInstance, kv::client::ObjectGroupModel::CreateInstance,
    kv::client::VisibilityModel::CreateInstance, kv::client::ExportsModel::CreateInstance,
    kv::client::LayerModel::CreateInstance,    kv::client::ColorsModel::CreateInstance,
    kv::client::CutPlaneModel::CreateInstance, kv::client::AnnotationModel::CreateInstance,
    kv::client::CutPlanes::CreateInstance,     kv::client::DrawingModel::CreateInstance,
    kv::client::ApplicableConf::CreateInstance, kv::client::LegendModel::CreateInstance,
};

const QByteArray kIgnoredType = QByteArrayLiteral("configuration");

} // namespace

void initializeTasksAPI() {
  // A false answer returns before the factory is touched; registering the table again would log
  // each type as registered several times.
  if (!sTasksApiCounter.incrementInitCounter()) return;
  for (factory::tCreateContent creator : kContentCreators) factory::RegisterContent(creator);
  factory::RegisterContentToIgnore(kIgnoredType);
}

void terminateTasksAPI() {
  if (!sTasksApiCounter.decrementInitCounter()) return;
  // The factory finds entries by creator address, so this has to be the table that was registered.
  for (factory::tCreateContent creator : kContentCreators) factory::UnRegisterContent(creator);
  factory::UnRegisterContentToIgnore(kIgnoredType);
}

} // namespace kv::asset
