#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <TaskCore/IdVectors.h>

#include <QObject>

namespace kv::client {

/// The search results as the 3D view shows them: how they are displayed
/// (0 not shown, 1 results opaque over the ghost scene, 2 results ghost and
/// only the located ones opaque), the geometry instances of the results and
/// those of the located results. Emits searchResultVisibilityChanged when
/// any of them changes. Holds copies of the lists. GUI thread only.
class LUMERISPLUGIN_EXPORT SearchResultController : public QObject {
  Q_OBJECT

public:
  explicit SearchResultController(QObject* parent = nullptr);
  ~SearchResultController() override;

  int getDisplayState() const { return mDisplayState; }
  const kv::tGIIDVector& getResultGeometryInstances() const { return mResults; }
  const kv::tGIIDVector& getLocatedGeometryInstances() const { return mLocated; }

  void setDisplayState(int state);
  void setResults(const kv::tGIIDVector& results, const kv::tGIIDVector& located);
  /// Results and located results empty, display state 0.
  void clear();

signals:
  void searchResultVisibilityChanged();

private:
  int mDisplayState = 0;
  kv::tGIIDVector mResults;
  kv::tGIIDVector mLocated;
};

} // namespace kv::client
