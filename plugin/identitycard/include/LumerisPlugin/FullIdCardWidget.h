#pragma once

#include <LumerisPlugin/IdCard.h>
#include <LumerisPlugin/LumerisPluginExport.h>

#include <QString>
#include <QWidget>

#include <cstddef>
#include <vector>

class QLabel;

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

/// The identity-card panel as far as the identity-card manager drives it:
/// it holds the cards of the selected branch, the branch count, the shown
/// level and the message of the moment, and shows that message. Rows,
/// level buttons and the metadata list come with the full panel.
///
/// Owned by the identity-card manager; the application (not owned, may be
/// null) is for the full panel's rows. GUI thread only.
class LUMERISPLUGIN_EXPORT FullIdCardWidget : public QWidget {
  Q_OBJECT

public:
  enum DisplayMode { AllMetadataMode = 0, FavouriteMode = 1 };

  explicit FullIdCardWidget(kal::qzDMIApplication* application, QWidget* parent = nullptr);
  ~FullIdCardWidget() override;

  void setOtherTaskActive(bool active);
  bool isOtherTaskActive() const { return mOtherTaskActive; }
  /// Shows `text` in place of the cards.
  void showMessage(const QString& text);
  /// Shows or hides the message in place of the cards.
  void showMessageFrame(bool show);
  bool isMessageFrameShown() const { return mMessageShown; }
  QString getMessage() const;
  /// The waiting message until the next cards.
  void startWaiting();
  bool isWaiting() const { return mWaiting; }
  void setBranchCount(unsigned selectedBranch, std::size_t branchCount);
  unsigned getSelectedBranch() const { return mSelectedBranch; }
  std::size_t getBranchCount() const { return mBranchCount; }
  /// The cards of the selected branch, root level first; ends the waiting.
  void setIdCards(const std::vector<tIdCard>& cards, bool keepScroll);
  const std::vector<tIdCard>& getIdCards() const { return mIdCards; }
  void showLevel(int level, bool scrollList, bool revealButton);
  int getShownLevel() const { return mShownLevel; }
  DisplayMode getDisplayMode() const { return mDisplayMode; }
  void setDisplayMode(DisplayMode mode) { mDisplayMode = mode; }

private:
  QLabel* mMessage;
  std::vector<tIdCard> mIdCards;
  std::size_t mBranchCount = 0;
  unsigned mSelectedBranch = 0;
  int mShownLevel = 0;
  DisplayMode mDisplayMode = AllMetadataMode;
  bool mOtherTaskActive = false;
  bool mMessageShown = false;
  bool mWaiting = false;
};

} // namespace kv::client
