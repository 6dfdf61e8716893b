#pragma once

#include <qzGlView/qzGlViewExport.h>

#include <QComboBox>
#include <QList>
#include <QWidget>

class QPushButton;

namespace qz {

namespace impl {
struct ComboBoxPopupForm;
}

/// The user interface's combo box: QComboBox keeps the current index, the
/// texts and the user data, but the drop-down is a frameless popup of its
/// own with one checkable 42-pixel button per entry, its text elided to the
/// box's width (the full text then as tool tip) and styled through the
/// classes "qzComboBox" (popup background) and "comboBoxItem" (entries),
/// plus what addClass puts on single entries. Entries are added through
/// this class's addItem and insertItems and emptied with clearCombo: the
/// base's own adders and clear() know nothing of the popup. The popup's
/// entries and the base's list stay in the same order.
/// GUI thread only.
class QZGLVIEW_EXPORT qzComboBox : public QComboBox {
  Q_OBJECT
public:
  static constexpr int kItemHeight = 42;
  static constexpr int kMaxVisibleItems = 9;
  /// Room kept free beside an elided text.
  static constexpr int kElisionReserve = 24;

  explicit qzComboBox(QWidget* parent = nullptr);
  ~qzComboBox() override;

  void addItem(const QString& text, const QVariant& userData = QVariant());
  void addItem(const QIcon& icon, const QString& text, const QVariant& userData = QVariant());
  /// Inserts the texts in front of the entry at index (bounded to the
  /// entries), in the popup and in the base alike.
  void insertItems(int index, const QStringList& texts);
  /// Out-of-range indexes remove nothing.
  void removeItem(int index);
  void setItemText(int index, const QString& text);
  void clearCombo();
  /// By lower-cased text; the current entry keeps its text.
  void sort();
  void addClass(int index, const QString& name);
  void removeClass(int index, const QString& name);

  void showPopup() override;
  void hidePopup() override;

  /// The popup window (for the application's style and for tests).
  QWidget* getPopup() { return &mPopup; }
  /// The entry buttons, in entry order.
  const QList<QPushButton*>& getItems() const { return mItems; }

protected:
  /// A new entry button, appended to the entry list (not yet laid out).
  QPushButton* createItem(const QString& text);
  void resizeEvent(QResizeEvent* event) override;
  /// The available desktop area of the box's screen: the seam through
  /// which tests place the box near a screen's edge.
  virtual QRect getAvailableGeometry() const;

protected slots:
  void onItemClicked();
  void onCurrentIndexChanged(int index);

private:
  QPushButton* makeItem(const QString& text);
  void layoutItems();
  void deleteItems();

  impl::ComboBoxPopupForm* mUi;
  QWidget mPopup;
  QList<QPushButton*> mItems;
};

} // namespace qz
