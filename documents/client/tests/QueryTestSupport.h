#pragma once

// What the query-model tests share: a Qt application for the deferred
// signals, an event pump that stops when its condition holds, a recorder of
// signals in their order, and fake backend implementations.
//
// The fakes stand in for the database adapter, whose implementations
// evaluate filters, solvers and contexts in the session's database: the
// client model only sees their start, cancel and completion calls and their
// results, which the fakes drive by hand (at once inside the start, or later
// when the test says so).

#include <TaskCore/ConfContextImplementation.h>
#include <TaskCore/FilterImplementation.h>
#include <TaskCore/FilterSolverImplementation.h>
#include <TaskCore/IdVectors.h>
#include <TaskCore/VisibilityContextImplementation.h>

#include "QzQtPrinters.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace querytest {

/// One Qt application for the whole test program, made the first time a
/// test asks for it; the deferred signals need its event loop. It is never
/// destroyed: at exit, Qt's own statics may already be gone.
/// A widget application on the offscreen platform: the contents keep
/// pictures (QPixmap) and the export services open a save dialog, and no
/// display is needed.
inline void EnsureApplication() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "TaskCoreTests";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QCoreApplication* application = new QApplication(argc, argv);
  (void)application;
}

/// Runs the event loop until the condition holds, at most `timeoutMs`.
inline bool PumpUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
  EnsureApplication();
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

/// Delivers everything already queued (posted calls and zero-delay timers),
/// so that a test can check what did not happen.
inline void PumpQueued() {
  EnsureApplication();
  for (int round = 0; round < 4; ++round) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

/// Signal names in the order they came.
class SignalLog {
public:
  template <class Sender, class Signal>
  void listen(const Sender* sender, Signal signal, const std::string& name) {
    QObject::connect(sender, signal, &mContext, [this, name] { mNames.push_back(name); });
  }
  const std::vector<std::string>& names() const { return mNames; }
  int count(const std::string& name) const {
    int n = 0;
    for (const std::string& entry : mNames) n += entry == name;
    return n;
  }
  void clear() { mNames.clear(); }

private:
  QObject mContext;
  std::vector<std::string> mNames;
};

/// Completes at once inside the start, or when the test calls `complete`.
enum class Completion { Deferred, Immediate };

/// The part every fake implementation shares: it counts starts and cancels,
/// keeps the tag it was started under and reports when told to.
template <class Base> class FakeImplementation : public Base {
public:
  explicit FakeImplementation(kv::client::ImplementableObject<Base>* owner,
                              Completion completion = Completion::Deferred,
                              std::string name = "fake")
      : Base(owner), mCompletion(completion), mName(std::move(name)) {}
  ~FakeImplementation() override {
    if (mDestroyed) *mDestroyed = true;
  }

  std::string getImplementationDebugString() const override { return mName; }

  /// Reports the running request done.
  void complete() { this->notifyImplementationDone(); }
  /// Reports done under another tag (an answer to an older request).
  void completeUnder(std::uint64_t requestId) {
    this->mRequestId = requestId;
    this->notifyImplementationDone();
  }

  int mStarts = 0;
  int mCancels = 0;
  std::uint64_t mStartedTag = 0;
  bool* mDestroyed = nullptr;
  std::function<void()> mOnStart;
  std::function<void()> mOnCancel;

protected:
  void onStartImpl() override {
    ++mStarts;
    mStartedTag = this->mRequestId;
    if (mOnStart) mOnStart();
    if (mCompletion == Completion::Immediate) complete();
  }
  void onCancelImpl() override {
    ++mCancels;
    if (mOnCancel) mOnCancel();
  }

private:
  Completion mCompletion;
  std::string mName;
};

class FakeFilterImplementation : public FakeImplementation<kv::client::FilterImplementation> {
public:
  using FakeImplementation::FakeImplementation;
  void getAndClearFilterResult(QString& error) override {
    error = mError;
    mError.clear();
  }
  QString mError;
};

/// Ids of source 0 as an id list.
template <class List> List IdsOf(std::initializer_list<std::uint32_t> values) {
  List list;
  list.editList(kv::BuildSource) = values;
  return list;
}

class FakeSolverImplementation : public FakeImplementation<kv::client::FilterSolverImplementation> {
public:
  using FakeImplementation::FakeImplementation;
  void getAndClearSolverResult(kv::tGIIDVector& geometryInstances, kv::tPIIDVector& partInstances,
                               std::uint32_t& partInstanceCount, std::uint64_t& triangleCount,
                               QString& error) override {
    geometryInstances.swapAll(mGeometryInstances);
    partInstances.swapAll(mPartInstances);
    partInstanceCount = mPartInstanceCount;
    triangleCount = mTriangleCount;
    error = mError;
    mGeometryInstances.clearAll();
    mPartInstances.clearAll();
    mPartInstanceCount = 0;
    mTriangleCount = 0;
    mError.clear();
  }
  kv::tGIIDVector mGeometryInstances;
  kv::tPIIDVector mPartInstances;
  std::uint32_t mPartInstanceCount = 0;
  std::uint64_t mTriangleCount = 0;
  QString mError;
};

class FakeConfImplementation : public FakeImplementation<kv::client::ConfContextImplementation> {
public:
  using FakeImplementation::FakeImplementation;
  void getAndClearResult(kv::tGIIDVector& geometryInstances, QString& error) override {
    geometryInstances.swapAll(mGeometryInstances);
    error = mError;
    mGeometryInstances.clearAll();
    mError.clear();
  }
  kv::tGIIDVector mGeometryInstances;
  QString mError;
};

using FakeVisibilityImplementation =
    FakeImplementation<kv::client::VisibilityContextImplementation>;

/// Gives the object one new fake and answers it (owned by the object).
template <class Fake, class Owner>
Fake* Attach(Owner& owner, Completion completion = Completion::Deferred,
             std::string name = "fake") {
  auto* fake = new Fake(&owner, completion, std::move(name));
  owner.setImplementations({fake});
  return fake;
}

} // namespace querytest
