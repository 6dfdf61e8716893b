#pragma once

// The plug-in's instances of TaskCore's content-list actions and their undo
// commands, one set for each element type of a task's ordered lists
// (layers, export buckets, colour buckets, slides, cut planes, meta
// annotations). They are made once, in the plug-in, and exported from it:
// code that includes this header uses those instead of making its own.

#include <LumerisPlugin/LumerisPluginExport.h>

#include <LumerisTasks/MetaAnnotationModel.h>
#include <LumerisTasks/SlideModel.h>
#include <TaskCore/ColorBucketModel.h>
#include <TaskCore/ContentListActions.h>
#include <TaskCore/CreateDeleteCommand.h>
#include <TaskCore/CutPlaneModel.h>
#include <TaskCore/ExportBucketModel.h>
#include <TaskCore/LayerModel.h>

/// The seven class templates over one element type, declared (`extern`) or
/// defined (nothing) as explicit instantiations.
#define LUMERIS_CONTENT_LIST_INSTANCES(how, T)                                                     \
  how template class LUMERISPLUGIN_EXPORT kv::client::CreateAction<T>;                             \
  how template class LUMERISPLUGIN_EXPORT kv::client::MoveAction<T>;                               \
  how template class LUMERISPLUGIN_EXPORT kv::client::RemoveAction<T>;                             \
  how template class LUMERISPLUGIN_EXPORT kv::client::CloneAction<T>;                              \
  how template class LUMERISPLUGIN_EXPORT kv::client::PasteContentToContentListAction<T>;          \
  how template class LUMERISPLUGIN_EXPORT kv::client::MoveCommand<T>;                              \
  how template class LUMERISPLUGIN_EXPORT kv::client::CreateDeleteCommand<T>

/// The instances for the six element types.
#define LUMERIS_ALL_CONTENT_LIST_INSTANCES(how)                                                    \
  LUMERIS_CONTENT_LIST_INSTANCES(how, kv::client::LayerModel);                                     \
  LUMERIS_CONTENT_LIST_INSTANCES(how, kv::client::ExportBucketModel);                              \
  LUMERIS_CONTENT_LIST_INSTANCES(how, kv::client::ColorBucketModel);                               \
  LUMERIS_CONTENT_LIST_INSTANCES(how, kv::client::SlideModel);                                     \
  LUMERIS_CONTENT_LIST_INSTANCES(how, kv::client::CutPlaneModel);                                  \
  LUMERIS_CONTENT_LIST_INSTANCES(how, kv::client::MetaAnnotationModel)

LUMERIS_ALL_CONTENT_LIST_INSTANCES(extern);
