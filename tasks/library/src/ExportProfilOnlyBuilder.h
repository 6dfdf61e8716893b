#pragma once

// The builder of a task export kind whose settings page the library does
// not bring yet: the profile manager knows the kind, so it loads, keeps and
// hands out its profiles (and imports the kind's former settings into its
// first one) from the start.

#include <TaskCore/ExportProfilBuilder.h>

namespace kv::client {

template <class TProfil> class ExportProfilOnlyBuilder : public ExportProfilBuilder {
public:
  /// No page: null.
  ExportSettingsTabInterface* createSettingsTab(kal::qzDMIApplication*, ExportServicesInterface*,
                                                QWidget*, Qt::WindowFlags) override {
    return nullptr;
  }
  ExportProfilModelInterface* createProfilModel() override { return new TProfil(); }
};

} // namespace kv::client
