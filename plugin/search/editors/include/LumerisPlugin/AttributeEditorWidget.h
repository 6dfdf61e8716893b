#pragma once

#include <LumerisPlugin/CommonEditorWidget.h>
#include <LumerisPlugin/LumerisPluginExport.h>

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QContextMenuEvent;
class QMenu;
class QPushButton;
class QResizeEvent;
class QShowEvent;
class QTimer;

namespace kv::client {

class AttributeEditorForm;
class WidgetBuilder;

/// The pop-up editor of the two filters that choose parts by the values of
/// one attribute: the attribute values set (type 3, set type 2), whose
/// values come from the attribute dictionary, and the dynamic attribute
/// values filter (type 7), whose values the user types. Every value is a
/// checkable button of a flowing list; a dynamic value cycles through exact
/// match, partial match and not selected. Each click, paste, edit or
/// removal is applied to the filter at once as an undoable update; valid
/// only closes; cancel puts back the data read at opening (refreshes caused
/// by the editor's own changes do not replace it).
///
/// Value buttons are borrowed from the widget builder's pool (not owned)
/// and go back to it, hidden, disconnected and without parent, on refill
/// (only the difference) and on destruction; when many are dropped at once,
/// or the builder was destroyed first, the others are deleted instead. A
/// long list of values shows its first buttons at once and makes the others
/// while the event loop turns, a slice at a time; whatever reads or acts on
/// all values (the filter's data, check all, invert, the search, a value's
/// menu, getValueButtons) makes the rest first. The form, the n/a toggle
/// and the legend pop-up are owned. The filter is looked up by id on each
/// use. GUI thread only.
class LUMERISPLUGIN_EXPORT AttributeEditorWidget : public CommonEditorWidget {
  Q_OBJECT

public:
  /// Runs a context menu at a global position; the entry chosen or null.
  using tMenuRunner = std::function<QAction*(QMenu& menu, const QPoint& globalPosition)>;
  /// Asks for a text: (title, label, pre-filled text) → the answer, empty
  /// when cancelled.
  using tTextAsker = std::function<QString(const QString& title, const QString& label, const QString& text)>;

  /// `builder` lends the value buttons. `flags` gain Qt::SubWindow.
  AttributeEditorWidget(FilterEditorEnvironment environment, WidgetBuilder* builder, QWidget* parent,
                        Qt::WindowFlags flags = Qt::WindowFlags());
  ~AttributeEditorWidget() override;

  /// The seams of the modal menus and of the text question (`QMenu::exec`
  /// and `QInputDialog::getText` by default).
  void setMenuRunner(tMenuRunner runner);
  void setTextAsker(tTextAsker asker);

  /// The value buttons, in value order, one for every value (those a long
  /// list has not made yet are made first); borrowed from the pool.
  const std::vector<QPushButton*>& getValueButtons() const;
  QPushButton* getNaButton() const { return mNaButton; }
  /// The data cancel puts back.
  const QVariant& getSavedData() const { return mSavedData; }
  const AttributeEditorForm& getForm() const { return *mForm; }
  QWidget* getLegendPopup() const { return mLegendPopup; }

  bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
  void on_cancelButton_clicked();
  /// Re-reads the edited filter: the user's changes start again.
  void initializeAttributeEditorWidget();
  /// A value button was clicked (Qt has toggled it): its next state, then
  /// the filter's new data. Also applies the buttons' data without sender.
  void onAttributeButtonClicked();
  /// The buttons from the edited filter's data.
  void fillAttributeButtons();
  void onNaButtonClicked();
  /// A dynamic filter takes the typed value as an exact match.
  void on_searchEdit_editingFinished();
  /// An attribute values set shows the values that contain the text.
  void on_searchEdit_textChanged(const QString& text);
  void on_searchButton_clicked();
  /// The clipboard's lines as chosen values.
  void onPasteAction();
  void checkAllAttributeAction();
  void uncheckAllAttributeAction();
  void invertAttributeAction();

protected:
  void initializeEditor() override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  /// The edited filter's type; type 0 without a filter.
  Filter::FilterType editedType() const;
  bool isDynamic() const { return editedType().mType == Filter::DynamicAttributeValuesFilter; }
  /// Whether the n/a toggle may show at all for this context, the search
  /// text aside; unknown (the toggle left as it is) when the parent set is
  /// not found.
  enum class NaRule { Shown, Hidden, Unchanged };
  NaRule naRule() const;
  /// The values of the attribute in the dictionary; empty without one.
  QStringList dictionaryValues(const QString& attributeName) const;
  QVariant buildFilterData() const;
  void applyFilterData(const QVariant& data);
  /// Elides the buttons' texts to the list's width when it changed.
  void elideValueTexts();
  void elideValueText(QPushButton* button, int width);
  void applyButtonClass(QPushButton* button);
  /// Gives the buttons from `first` on the values of the fill.
  void configureButtons(std::size_t first);
  /// Makes buttons for the values still without one: all of them, or those
  /// of one slice of the event loop's time (then the next slice is asked);
  /// none once the pool is gone, and the fill stays short.
  void makePendingButtons(bool all);
  void completeValueButtons() { makePendingButtons(true); }
  /// Makes the number of value buttons `count`: the missing ones borrowed
  /// and placed before the n/a toggle, shown or hidden, the surplus ones
  /// given back.
  void resizeButtonList(std::size_t count, bool shown = true);
  /// Shows the buttons a long list made hidden, once it is complete.
  void showMadeButtons();
  void giveBack(QPushButton* button);
  void checkVisibleButtons(bool checked);
  /// The value button's own menu: modify or remove a dynamic value. False
  /// when no entry was chosen.
  bool runValueMenu(QPushButton* button, const QPoint& globalPosition);

  std::unique_ptr<AttributeEditorForm> mForm;
  QWidget* mLegendPopup = nullptr;
  QPointer<WidgetBuilder> mWidgetBuilder;
  QPushButton* mNaButton = nullptr;
  QVariant mSavedData;
  std::vector<QPushButton*> mValueButtons;
  /// The values of the last fill and their states.
  struct Fill;
  std::unique_ptr<Fill> mFill;
  /// The next slice of buttons of a long list.
  QTimer* mFillTimer = nullptr;
  /// The width the buttons' texts were elided to; -1 before the first.
  int mElidedWidth = -1;
  /// The leading buttons shown; those after are made, hidden, by the
  /// slices of a long list.
  std::size_t mShownButtons = 0;
  /// The edited filter's data changes, while shown.
  QMetaObject::Connection mDataWatch;
  tMenuRunner mMenuRunner;
  tTextAsker mTextAsker;
};

} // namespace kv::client
