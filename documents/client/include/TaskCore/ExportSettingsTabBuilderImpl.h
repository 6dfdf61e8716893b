#pragma once

#include <TaskCore/ExportProfilBuilder.h>

#include <QPointer>

namespace kv::client {

/// The builder of a settings page class TTab and a profile class TProfil.
/// It remembers the last page and profile it made without owning them; the
/// page is forgotten (null) once its Qt parent has destroyed it.
template <class TTab, class TProfil>
class ExportSettingsTabBuilderImpl : public ExportProfilBuilder {
public:
  ExportSettingsTabInterface* createSettingsTab(kal::qzDMIApplication* application,
                                                ExportServicesInterface* exportServices,
                                                QWidget* parent, Qt::WindowFlags flags) override {
    mLastTab = new TTab(application, exportServices, parent, flags);
    return mLastTab;
  }
  ExportProfilModelInterface* createProfilModel() override {
    mLastProfil = new TProfil();
    return mLastProfil;
  }

  TTab* getLastSettingsTab() const { return mLastTab.data(); }
  TProfil* getLastProfilModel() const { return mLastProfil; }

private:
  QPointer<TTab> mLastTab;
  TProfil* mLastProfil = nullptr;
};

} // namespace kv::client
