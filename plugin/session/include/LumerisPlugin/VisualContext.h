#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <TaskCore/AssetIds.h>
#include <TaskCore/VisualContextInterface.h>

#include <QObject>
#include <QPointer>

namespace kal {
class qzDMIApplication;
}

namespace kv::asset {
class Container;
}

namespace kv::client {

class ColorsModel;
class Context;
class ExportsModel;
class Session;
class VisibilityModel;

/// A configuration context and the visibility context computed from the
/// active task's layers, with the database implementations attached. While
/// it is the context's active one it follows the active task's visibility,
/// colours and exports models (looked up by the context's active ids in the
/// session's container of the active task): it wires each layer's solver to
/// its configuration context, each colour and export bucket's solver to its
/// visibility context, recomputes the visibility when layers come and go,
/// declares the active configurations to the scripts as "sConfContext", and
/// asks the plug-in for a redraw when what is shown changes.
///
/// Owns both contexts (through the interface part). The application,
/// context, session and the followed models are not owned; the session is
/// watched (it may go first), and a followed model that is destroyed is
/// forgotten. A missing container or a
/// content of another kind makes an operation do nothing. Created and
/// deleted by the context; GUI thread only.
class LUMERISPLUGIN_EXPORT VisualContext : public QObject, public VisualContextInterface {
  Q_OBJECT

public:
  VisualContext(kal::qzDMIApplication* application, Context* context, Session* session);
  ~VisualContext() override;

  /// Follows the model of the context's active visibility id (when it is
  /// not the one followed already), wires its layers and recomputes the
  /// visibility.
  void listenVisibilityModel();
  /// The same with the active colours model and its colour buckets.
  void listenColorsModel();
  /// The same with the active exports model and its export buckets.
  void listenExportsModel();
  /// Becoming active recomputes the configuration context.
  void setActive(bool active);

  const VisibilityModel* getListenedVisibilityModel() const { return mVisibilityModel; }
  const ColorsModel* getListenedColorsModel() const { return mColorsModel; }
  const ExportsModel* getListenedExportsModel() const { return mExportsModel; }

public slots:
  void updateDisplay();
  void onLayerAdded(const kv::asset::tContentId& id);
  void onColorAdded(const kv::asset::tContentId& id);
  void onExportAdded(const kv::asset::tContentId& id);
  /// Hands the layers' solvers of the active visibility model to the
  /// visibility context (a layer of visual state 2 excluded; an empty list
  /// starts from every instance) and starts its computation.
  void onVisibilityModelContentChanged();
  void onListenVisibilityDestroyed(QObject* object);
  void onListenColorModelDestroyed(QObject* object);
  void onListenExportModelDestroyed(QObject* object);
  /// Declares the active configurations to the scripts.
  void onConfContextChanged();

private:
  /// The session's container of the context's active task; null when none.
  kv::asset::Container* activeContainer() const;

  kal::qzDMIApplication* mApplication;
  Context* mContext;
  QPointer<Session> mSession;
  VisibilityModel* mVisibilityModel = nullptr;
  ColorsModel* mColorsModel = nullptr;
  ExportsModel* mExportsModel = nullptr;
  // The same models as plain objects: `destroyed` reaches us once they are
  // nothing more, so they are compared without a cast.
  QObject* mVisibilityModelObject = nullptr;
  QObject* mColorsModelObject = nullptr;
  QObject* mExportsModelObject = nullptr;
};

} // namespace kv::client
