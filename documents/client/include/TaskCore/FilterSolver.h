#pragma once

#include <TaskCore/AsyncDocument.h>
#include <TaskCore/Filter.h>
#include <TaskCore/FilterSolverImplementation.h>
#include <TaskCore/IdVectors.h>
#include <TaskCore/ImplementableObject.h>
#include <TaskCore/TaskCoreExport.h>

#include <QString>

#include <cstdint>
#include <string>

class QObject;

namespace kv::client {

class ConfContext;
class FilterSet;
class VisibilityContext;

/// Answers the question a tree of filters asks: which geometry instances
/// (and, on request, part instances) of the build its root set chooses,
/// under a configuration context or a visibility context. The backend's one
/// implementation evaluates the whole tree; the solver first starts the
/// filters that changed, then itself, and publishes the answer in one step
/// when the request completes (a failed request publishes empty lists and
/// its error text; a cancelled one publishes nothing). Any change in the
/// tree emits `solverChanged()` and marks the solver modified.
///
/// Owns its root set; points at its contexts without owning them and
/// forgets a context that is destroyed. GUI thread only.
class TASKCORE_EXPORT FilterSolver : public AsyncDocument,
                                     public ImplementableObject<FilterSolverImplementation> {
  Q_OBJECT

public:
  explicit FilterSolver(QObject* parent = nullptr);
  ~FilterSolver() override;

  /// A new filter, owned by the caller: a filter set for type 3 (an
  /// attribute-values set comes with its type-6 filter and its inverted
  /// type-10 filter, each with a fresh id), a plain filter otherwise. A null
  /// id is replaced by a fresh one. `isLayer` changes nothing that is built.
  static Filter* CreateFilter(Filter::FilterType type, const Filter::FilterId& id, bool isLayer);

  /// Takes the set as the root of the tree (it must belong to no set and no
  /// other solver), destroying the former root; null leaves no root. The
  /// current root given again stays and only `solverChanged()` is emitted.
  void setRootFiler(FilterSet* root);
  /// The root set, owned by the solver; null when none.
  FilterSet* getRootFilter() const { return mRootFilter; }

  /// Works under the visibility context when one is given (and under its
  /// own configuration context, whatever the first argument), else under
  /// the configuration context; with neither, the current ones stay. The
  /// solver is modified, unless both equal the current ones.
  void setVisualContext(ConfContext* confContext, VisibilityContext* visibilityContext);
  const ConfContext* getConfContext() const { return mConfContext; }
  const VisibilityContext* getVisibilityContext() const { return mVisibilityContext; }
  VisibilityContext* editVisibilityContext() const { return mVisibilityContext; }

  /// Starts the modified filters of the tree, then the solver; nothing
  /// without any context. `retrievePartInstances` asks the backend for the
  /// part instances too (read by the implementation as the request starts).
  void updateSolver(bool retrievePartInstances);
  void cancelUpdateSolver();
  bool shouldRetrievePIID() const { return mRetrievePIID; }

  /// The last published answer, kept while a later request runs.
  const tGIIDVector& getResultsAsGIIDs() const { return mResults.mGIIDs; }
  const tPIIDVector& getResultsAsPIIDs() const { return mResults.mPIIDs; }
  std::uint32_t getResultsPIIDsCount() const { return mResults.mPIIDsCount; }
  std::uint64_t getResultsTrianglesCount() const { return mResults.mTrianglesCount; }
  bool isPIIDsAvailable() const { return mResults.mPIIDsAvailable; }

  std::string getDebugIdString() const override;

signals:
  void solverChanged();

public slots:
  void onConfContextChanged();
  void onConfContextDestroyed(QObject* context);
  void onVisibilityContextChanged();
  void onVisibilityContextDestroyed(QObject* context);

protected:
  void startRequest_impl() override;
  void cancelRequest_impl() override;
  void onImplementationDone(FilterSolverImplementation* implementation) override;
  void onAllImplementationsDone() override;

private:
  friend class FilterSet;

  struct Results {
    QString mError;
    tGIIDVector mGIIDs;
    tPIIDVector mPIIDs;
    std::uint64_t mTrianglesCount = 0;
    std::uint32_t mPIIDsCount = 0;
    bool mPIIDsAvailable = false;

    TASKCORE_NO_EXPORT void reset();
  };

  /// The root set is being destroyed by someone else.
  TASKCORE_NO_EXPORT void forgetDestroyedRoot(FilterSet* root);

  FilterSet* mRootFilter = nullptr;
  Results mResults;
  Results mWorkingResults;
  ConfContext* mConfContext = nullptr;
  VisibilityContext* mVisibilityContext = nullptr;
  bool mRetrievePIID = false;
};

} // namespace kv::client
