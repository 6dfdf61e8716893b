#pragma once

#include <LumerisPlugin/IdCard.h>
#include <LumerisPlugin/LumerisPluginExport.h>

#include <QString>
#include <QWidget>

#include <cstddef>
#include <memory>
#include <vector>

class QSplitter;
class QTimer;

namespace Ui {
class FullIdCardWidget;
}
namespace kal {
class qzDMIApplication;
}

namespace kv::client {

class IdCardHierarchyButton;
class MetadataFilterWidget;
class MetadataLumerisWidget;

/// The identity-card panel: the attached documents' frame above the card
/// frame, which holds the level strip (one `IdCardHierarchyButton` per level
/// of the branch), the busy bar and the metadata list, or the empty state;
/// a message frame replaces the card frame for messages and errors.
///
/// In favourite mode (the initial one) the list shows one card merging the
/// favourite keys of the selected level and the levels above it, and the
/// panel follows every change of those keys; in all-metadata mode it shows
/// every card in full and paints behind the level strip a band over the
/// levels visible in the list.
///
/// Owned by the identity-card manager, which drives it; the panel reaches
/// the manager, the session's settings and the attribute dictionary anew
/// at each use through the rows' neighbours of the application (not owned,
/// may be null: without the manager the selected level is 0, and without
/// settings or dictionary the favourite view shows the cards in full).
/// Owns its form, its list and its level buttons. GUI thread only.
class LUMERISPLUGIN_EXPORT FullIdCardWidget : public QWidget {
  Q_OBJECT

public:
  enum DisplayMode { AllMetadataMode = 0, FavouriteMode = 1 };

  explicit FullIdCardWidget(kal::qzDMIApplication* application, QWidget* parent = nullptr);
  ~FullIdCardWidget() override;

  /// The cards of the selected branch, root level first; `error` shows
  /// "IdCard Error" in place of them (they are kept all the same). Ends the
  /// waiting and the message.
  void setIdCards(const std::vector<tIdCard>& cards, bool error);
  const std::vector<tIdCard>& getIdCards() const { return mIdCards; }
  /// Shows `text` in place of the cards.
  void showMessage(const QString& text);
  /// Shows or hides the message frame in place of the card frame; ends the
  /// waiting and clears the message.
  void showMessageFrame(bool show);
  bool isMessageFrameShown() const;
  QString getMessage() const;
  /// Disables the list; the busy bar runs once the wait passed 350 ms.
  void startWaiting();
  bool isWaiting() const;
  /// Shows the multi-branch button for more than one branch.
  void setBranchCount(unsigned selectedBranch, std::size_t branchCount);
  std::size_t getBranchCount() const { return mBranchCount; }
  /// Hides the documents' frame while another task than the session is
  /// active.
  void setOtherTaskActive(bool active);
  bool isOtherTaskActive() const { return mOtherTaskActive; }
  /// Checks the level's button; scrolls the list to the manager's selected
  /// level and reveals its button in the strip as asked.
  void showLevel(int level, bool scrollList, bool revealButton);
  int getShownLevel() const { return mShownLevel; }
  DisplayMode getDisplayMode() const { return mDisplayMode; }
  MetadataLumerisWidget* getMetadataList() const { return mMetadataList; }
  MetadataFilterWidget* getFilterDialog() const { return mFilterDialog.get(); }
  /// The level buttons made so far (those past the branch's depth hidden).
  const std::vector<IdCardHierarchyButton*>& getHierarchyButtons() const { return mHierarchyButtons; }
  /// The visible part of the level strip as fractions of its width; -1
  /// when unknown (no cards).
  double getHierarchyRangeStart() const { return mHierarchyRangeStart; }
  double getHierarchyRangeEnd() const { return mHierarchyRangeEnd; }

public slots:
  void on_idcardModeSelector_clicked();
  void refreshIdCard();
  void on_multiBranchButton_clicked();
  void onHierarchyButtonClicked();
  /// Runs the favourite fields dialog; a rejected dialog gives the keys
  /// of before back.
  void on_filterButton_clicked();
  void recomputeHierachyRange();
  void onDelayWaitTimeout();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  /// The cards the list shows: all of them, or the favourite merge.
  std::vector<tIdCard> buildDisplayedIdCards() const;
  /// Follows the current session's favourite keys, once.
  void followFavouriteKeys(bool follow);
  /// Selected level of the manager; 0 without it.
  int selectedLevel() const;
  /// Steps the selected level by the wheel over the strip.
  void stepLevel(int wheelDelta);
  void paintRangeBand();

  kal::qzDMIApplication* mApplication;
  std::unique_ptr<Ui::FullIdCardWidget> mForm;
  QSplitter* mSplitter;
  MetadataLumerisWidget* mMetadataList;
  /// No parent: a dialog of its own.
  std::unique_ptr<MetadataFilterWidget> mFilterDialog;
  QTimer* mDelayTimer;
  std::vector<tIdCard> mIdCards;
  std::vector<IdCardHierarchyButton*> mHierarchyButtons;
  double mHierarchyRangeStart = -1.0;
  double mHierarchyRangeEnd = -1.0;
  std::size_t mBranchCount = 0;
  int mShownLevel = 0;
  DisplayMode mDisplayMode = FavouriteMode;
  bool mOtherTaskActive = true;
  bool mIsError = false;
  bool mIsEmpty = true;
};

} // namespace kv::client
