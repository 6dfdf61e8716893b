#pragma once

#include <TaskCore/AsyncDocument.h>
#include <TaskCore/ConfContextImplementation.h>
#include <TaskCore/IdVectors.h>
#include <TaskCore/ImplementableObject.h>
#include <TaskCore/TaskCoreExport.h>

#include <QString>

#include <string>
#include <vector>

namespace kv::client {

/// The active configurations the user chose and, computed by the backend
/// from them, the geometry instances that exist under them. Filters,
/// solvers and visibility contexts follow it: every completed computation
/// (with or without error, not a cancelled one) emits `confChanged()`, and
/// they recompute.
///
/// Owned by a visual context; listeners keep a plain pointer and drop it on
/// `destroyed(QObject*)`. GUI thread only.
class TASKCORE_EXPORT ConfContext : public AsyncDocument,
                                    public ImplementableObject<ConfContextImplementation> {
  Q_OBJECT

public:
  ConfContext();
  ~ConfContext() override;

  /// Stores the ids (in the given order) when they differ from the current
  /// ones, then computes when not up to date and updates are accepted.
  void setActiveConfs(const std::vector<std::string>& activeConfs);
  const std::vector<std::string>& getActiveConfs() const { return mActiveConfs; }
  void updateConfContext();

  /// The last published visible geometry instances (empty after an error).
  const tGIIDVector& getVisibleGiids() const { return mVisibleGIIDs; }
  /// The last computation completed without error.
  bool isVisibleGiidsAvailable() const { return mVisibleGiidsAvailable; }

  std::string getDebugIdString() const override;

signals:
  void confChanged();

protected:
  void startRequest_impl() override;
  void cancelRequest_impl() override;
  void onImplementationDone(ConfContextImplementation* implementation) override;
  void onAllImplementationsDone() override;

private:
  QString mError;
  tGIIDVector mVisibleGIIDs;
  QString mWorkingError;
  tGIIDVector mWorkingGIIDs;
  std::vector<std::string> mActiveConfs;
  bool mVisibleGiidsAvailable = false;
};

} // namespace kv::client
