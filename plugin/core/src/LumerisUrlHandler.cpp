/*
 * Receives links of the lumeris scheme from Qt's desktop services and turns each into an action of
 * the plug-in. onUrl has parse build a request, then switches on its operation: a search leaves as
 * a signal, a selection goes to the Selection object, a download to the action named
 * CloudGetAction. The plugin pointer may be null, so every use of it sits behind a test and the
 * link is then dropped.
 */
#include <LumerisPlugin/LumerisUrlHandler.h>

#include "PluginLog.h"

#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/Selection.h>
#include <LumerisPlugin/Session.h>
#include <LumerisPlugin/CloudGetAction.h>

#include <KalKernel/kalActionManager.h>
#include <KalKernel/qzDMIApplication.h>
#include <LiveGenCore/ofUnit.h>
#include <TaskCore/Filter.h>

#include <QDesktopServices>

#include <memory>

namespace kv::client {

namespace {
const QString kScheme = QStringLiteral("lumeris");
}

LumerisUrlHandler::LumerisUrlHandler(KevranePlugin* plugin) : QObject(nullptr), mPlugin(plugin) {
  // Qt finds the slot by its name at run time, so renaming onUrl breaks the links without a
  // compile error. A scheme has one handler per process: a second instance would replace this one.
  QDesktopServices::setUrlHandler(kScheme, this, "onUrl");
}

// Removal goes by scheme, not by receiver, so it takes away whichever handler is registered at
// that moment.
LumerisUrlHandler::~LumerisUrlHandler() { QDesktopServices::unsetUrlHandler(kScheme); }

LumerisUrlRequest LumerisUrlHandler::parse(const QUrl& url) const {
  // The box is given in the build's unit; its last value is one millimetre
  // in that unit, as the box editor and the picked-parts box write it.
  const ofUnit::Unit unit = mPlugin ? mPlugin->getBuildUnit() : ofUnit::U_Millimeter;
  return LumerisUrlRequest::Parse(url, ofUnit::GetMulFactorToConvertUnit(ofUnit::U_Millimeter, unit));
}

void LumerisUrlHandler::onUrl(const QUrl& pUrl) {
  const LumerisUrlRequest request = parse(pUrl);
  switch (request.operation) {
  case LumerisUrlRequest::Refused:
    pluginlog::Line(qz::WARNING) << request.warning.toStdString();
    return;
  case LumerisUrlRequest::Download:
    download(request.task);
    return;
  // A task whose container the session already holds is only made active. Otherwise, also when
  // session or context is null, showing falls back to a download.
  case LumerisUrlRequest::Show: {
    Session* session = mPlugin ? mPlugin->editSession() : nullptr;
    Context* context = mPlugin ? mPlugin->editContext() : nullptr;
    if (session && context && session->getContainer(request.task)) {
      context->setActiveTask(request.task);
      return;
    }
    download(request.task);
    return;
  }
  case LumerisUrlRequest::Search:
    if (mPlugin && mPlugin->getApplicationWidget()) emit searchRequested(request.cql);
    return;
  case LumerisUrlRequest::Select:
    select(request);
    return;
  }
}

void LumerisUrlHandler::download(const QByteArray& task) {
  if (!mPlugin) return;
  kal::kalActionManager* manager = mPlugin->getApplication().getActionManager();
  // The cast gives null for a missing action as well as for one of another class, so one test
  // covers both.
  auto* get = manager ? qobject_cast<CloudGetAction*>(manager->getActionByName("CloudGetAction")) : nullptr;
  if (!get) return;
  // The ids must be set before activate, since the trigger itself carries no arguments.
  get->setContainerIds({task});
  get->activate(QAction::Trigger);
}

void LumerisUrlHandler::select(const LumerisUrlRequest& request) {
  Selection* selection = mPlugin ? mPlugin->editSelection() : nullptr;
  Context* context = mPlugin ? mPlugin->editContext() : nullptr;
  if (!selection || !context) return;
  Filter::FilterType type;
  type.mType = request.designation == LumerisUrlRequest::Box ? Filter::BoxFilter : Filter::LiteralFilter;
  // The filter is owned here and destroyed on return; selectFromFilter gets a bare pointer.
  const auto filter = std::make_unique<Filter>(Filter::FilterId(), type);
  filter->setFilterData(request.filterData, std::string());
  selection->selectFromFilter(filter.get(), context->editVisibilityContext(), context->editConfContext(),
                              request.mode, this);
}

} // namespace kv::client
