#pragma once

namespace kv::client {

class CommonServicesInterface;
class ContextInterface;
class ExportServicesInterface;
class GuiServicesInterface;
class SelectionServicesInterface;

/// The bundle of services through which contents, actions and task
/// libraries reach the review plug-in. The plug-in owns the bundle and the
/// services and keeps them alive until it is destroyed; holders keep the
/// pointer and never free it. A member stays null until the plug-in has
/// created that service (the bundle is registered with the content factory
/// before it is filled), so callers test the member they use. GUI thread.
struct ServicesInterface {
  CommonServicesInterface* mCommonServices = nullptr;
  GuiServicesInterface* mGuiServices = nullptr;
  ContextInterface* mContext = nullptr;
  ExportServicesInterface* mExportServices = nullptr;
  SelectionServicesInterface* mSelectionServices = nullptr;
};

} // namespace kv::client
