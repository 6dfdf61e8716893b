#pragma once

// What a task library needs around it in the tests: the content models
// registered, an action manager, GUI and context fakes, and the services
// record over them (no export or selection services unless a test sets
// them). The plug-in, which implements these services, is not a library
// these tests link.

#include "ContentModelsTestSupport.h"
#include "FakeGuiServices.h"
#include "support/RecordingContext.h"

#include <TaskCore/ServicesInterface.h>

namespace tasklibtest {

struct LibraryServices {
  contenttest::RegisteredContentModels mModels;
  contenttest::ActionServices mCommon;
  contenttest::FakeGuiServices mGui;
  RecordingContext mContext;
  kv::client::ServicesInterface mBundle{&mCommon, &mGui, &mContext};
};

} // namespace tasklibtest
