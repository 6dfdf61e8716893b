/*
 * Tests steer this context by writing its public members directly; the setters ignore their
 * arguments, so calling one doesn't change what a getter returns afterwards. Id getters without a
 * member of their own share one empty id, and pointer getters other than those for the session
 * return null.
 */
#pragma once

// Context services that give the tests' active task, session and active
// annotation and answer nothing else (the plug-in, which implements them,
// is not a library these tests link).

#include <TaskCore/ContextInterface.h>
#include <TaskCore/Session.h>

#include <QByteArray>

namespace actiontest {

class FakeContext : public kv::client::ContextInterface {
public:
  // The id is dropped: getActiveTaskId() keeps returning mActiveTaskId until a test assigns that
  // member.
  void setActiveTask(const QByteArray&) override {}
  const QByteArray& getActiveTaskId() override { return mActiveTaskId; }
  void setActiveTaskWidget(QWidget*) override {}
  const QByteArray& getActiveObjectGroupId() override { return mNone; }
  void setActiveObjectGroup(const QByteArray&) override {}
  // False reports that no context was created, in line with getVisualContext() returning null for
  // every id.
  bool createVisualContext(const QByteArray&) override { return false; }
  bool removeVisualContext(const QByteArray&) override { return false; }
  void setActiveVisualContextId(const QByteArray&) override {}
  const QByteArray& getActiveVisualContextId() override { return mNone; }
  const QByteArray& getActiveVisibilityId() override { return mNone; }
  void setActiveVisibility(const QByteArray&, bool) override {}
  const QByteArray& getActiveColorsModelId() override { return mNone; }
  void setActiveColorsModel(const QByteArray&, bool) override {}
  const QByteArray& getActiveCutPlanesId() override { return mNone; }
  void setActiveCutPlanesId(const QByteArray&) override {}
  const QByteArray& getEditingCutPlaneId() override { return mNone; }
  void setEditingCutPlaneId(const QByteArray&) override {}
  const QByteArray& getActiveAnnotationId() override { return mActiveAnnotationId; }
  bool getActiveAnnotationMode() override { return false; }
  void setActiveAnnotationId(const QByteArray&, bool) override {}
  const QByteArray& getActiveCameraId() override { return mNone; }
  bool isDrawingEditAllowed() override { return false; }
  void setActiveCameraId(const QByteArray&, bool) override {}
  // Both session getters return the same pointer and ignore the flag, so edits made through one
  // are seen through the other. The result is null until a test sets mSession.
  kv::asset::Session* editSession(bool) override { return mSession; }
  const kv::asset::Session* getSession(bool) override { return mSession; }
  kv::client::VisualContextInterface* editVisualContext(const QByteArray&) override { return nullptr; }
  const kv::client::VisualContextInterface* getVisualContext(const QByteArray&) override { return nullptr; }
  kv::client::ConfContext* editConfContext() override { return nullptr; }
  const kv::client::ConfContext* getConfContext() override { return nullptr; }
  kv::client::VisibilityContext* editVisibilityContext() override { return nullptr; }
  const kv::client::VisibilityContext* getVisibilityContext() override { return nullptr; }
  void setActiveApplicableConfId(const QByteArray&) override {}
  const QByteArray& getActiveApplicableConfId() override { return mNone; }
  const QByteArray& getActiveLegendId() override { return mNone; }
  void setActiveLegendId(const QByteArray&) override {}
  const QByteArray& getActiveExportsModelId() override { return mNone; }
  void setActiveExportsModel(const QByteArray&) override {}

  // Not owned: the test has to keep the session alive as long as code may ask for it.
  kv::asset::Session* mSession = nullptr;
  QByteArray mActiveTaskId;
  QByteArray mActiveAnnotationId;

private:
  // The getters return references, so the empty id must be a member; a temporary QByteArray would
  // be gone before the caller could read it.
  const QByteArray mNone;
};

} // namespace actiontest
