#pragma once

#include <LumerisPlugin/IdCard.h>
#include <LumerisPlugin/LumerisPluginExport.h>

#include <QWidget>

#include <memory>
#include <vector>

class QResizeEvent;

namespace Ui {
class DocumentWidget;
}
namespace kal {
class qzDMIApplication;
}

namespace kv::client {

class DocumentSeparatorWidget;

/// The documents' area of the identity-card panel: the attached documents
/// of the selected branch, one group per level that has any (root level
/// first, the deepest scrolled into view), the selected level's group
/// marked; "No document" when no level has one.
///
/// Owns its form and its groups; the application is not owned (the
/// identity-card manager is reached through it at each use, and may be
/// missing: the selected level is then not followed). GUI thread only.
class LUMERISPLUGIN_EXPORT DocumentWidget : public QWidget {
  Q_OBJECT

public:
  explicit DocumentWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~DocumentWidget() override;

  /// Binds the widget to the application once: follows the identity-card
  /// manager's selected level. Later calls are ignored.
  void setApplication(kal::qzDMIApplication* application);
  /// Rebuilds the groups from the cards of the selected branch; the error
  /// flag changes nothing here.
  void setIdCards(const std::vector<tIdCard>& cards, bool error);
  void hideWaitFrame();
  /// Deletes every group.
  void clearSeparators();

  const std::vector<DocumentSeparatorWidget*>& getSeparators() const { return mSeparators; }

public slots:
  void updateDocumentWidth();
  void onSelectedLevelChanged(int pSelectedLevel);

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  std::unique_ptr<Ui::DocumentWidget> mUi;
  kal::qzDMIApplication* mApplication = nullptr;
  std::vector<DocumentSeparatorWidget*> mSeparators;
  /// The scroll bar follows its maximum from `setIdCards` until the user
  /// moves it: the groups' heights are known only once laid out.
  bool mShowDeepest = false;
};

} // namespace kv::client
