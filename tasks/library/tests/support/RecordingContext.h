#pragma once

// Context services for the task library's tests: they keep the visual
// contexts created and record the active ids the tasks set. The plug-in,
// which implements them, is not a library these tests link. No visual
// context object is handed out (the tasks take a null configuration).

#include "FakeContext.h"

#include <QByteArray>
#include <QStringList>

#include <set>

namespace tasklibtest {

class RecordingContext : public actiontest::FakeContext {
public:
  bool createVisualContext(const QByteArray& id) override {
    mCalls << "create " + id;
    return mVisualContexts.insert(id).second;
  }
  bool removeVisualContext(const QByteArray& id) override {
    mCalls << "remove " + id;
    return mVisualContexts.erase(id) > 0;
  }
  void setActiveVisualContextId(const QByteArray& id) override { mCalls << "visual " + id; }
  void setActiveVisibility(const QByteArray& id, bool) override { mCalls << "visibility " + id; }
  void setActiveApplicableConfId(const QByteArray& id) override { mCalls << "conf " + id; }
  void setActiveObjectGroup(const QByteArray& id) override { mCalls << "group " + id; }

  std::set<QByteArray> mVisualContexts;
  QStringList mCalls;
};

} // namespace tasklibtest
