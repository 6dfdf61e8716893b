#pragma once

#include <LumerisPlugin/IdCard.h>
#include <LumerisPlugin/IdCardItemView.h>
#include <LumerisPlugin/LumerisPluginExport.h>

#include <QByteArray>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class QResizeEvent;
class QScrollBar;
class QWheelEvent;

namespace Ui {
class MetadataLumerisWidget;
}
namespace kal {
class qzDMIApplication;
}

namespace kv::client {

class FullIdCardWidget;

/// The endless list of the identity-card panel: it turns the cards into one
/// flat vector of row records (its model, `tIdCardItemView`) and shows only
/// the rows that meet the viewport, each with a row widget of the row's
/// kind taken from the process-wide widget builder's pools. A widget that
/// shows a row keeps it while the row stays in view; widgets of rows that
/// left are reused for rows that came in before new ones are asked for, and
/// surplus widgets go back to the pool (reset, without parent).
///
/// Kinds whose row class the pool cannot supply (no builder, or a class not
/// registered) take their space but show no widget.
///
/// Owns its form, its model and its row widgets while they show a row; the
/// application and the panel (which owns the list and outlives it) are not
/// owned. GUI thread only.
class LUMERISPLUGIN_EXPORT MetadataLumerisWidget : public QWidget {
  Q_OBJECT

public:
  MetadataLumerisWidget(kal::qzDMIApplication* application, FullIdCardWidget* panel, QWidget* parent = nullptr,
                        Qt::WindowFlags flags = Qt::WindowFlags());
  ~MetadataLumerisWidget() override;

  /// Replaces every row by those of `cards` and scrolls to the header of
  /// the selected level (the top without one). A null panel counts as the
  /// favourite mode.
  void setIdCards(const std::vector<tIdCard>& cards, int selectedLevel);
  /// Brings the header of `level` to the top, within the scroll range.
  void scrollToLevel(int level);
  void getVisibleLevelRange(std::uint32_t& firstLevel, float& firstFraction, std::uint32_t& lastLevel,
                            float& lastFraction) const;
  QScrollBar* getScrollBar() const;
  /// The row record at a row index of the current rows (asserted).
  const tIdCardRow& getRow(std::size_t index) const;
  const tIdCardItemView& getModel() const { return *mModel; }
  /// Registers the row classes' creators with the widget builder, warms
  /// its pools and lets the rows open rich text in the HTML viewer. Once,
  /// at start-up; nothing without a builder.
  void initializeWidgetPool();

  /// The row kind of a widget class name (its Qt meta-object name); -1
  /// for a class that shows no row.
  int kindOfClassName(const QByteArray& className) const;
  /// The row height of a kind, in pixels.
  static std::uint64_t rowHeight(int kind);

public slots:
  void onScrollChanged(int pValue);
  void onChildExpandingChanged(std::size_t pChild, bool pIsExpanded);

protected:
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

private:
  /// Rows into widgets, in the three passes: own rows kept, free widgets
  /// of the kind reused, the rest given back.
  void layoutRows();
  void placeRowWidget(const tIdCardRow& row, QWidget* widget, std::int64_t y);
  /// A widget of the kind from the pool, without parent; null when the
  /// pool cannot supply one.
  QWidget* takeWidget(int kind) const;
  /// Hides the widget, drops its parent and gives it back to the pool of
  /// its kind.
  void giveBackWidget(int kind, QWidget* widget) const;
  /// Range, value and visibility of the scroll bar for `maximum`; true
  /// when the bar's visibility changed the rows' width.
  bool updateScrollBar(std::int64_t maximum, int value);

  std::unique_ptr<Ui::MetadataLumerisWidget> mForm;
  kal::qzDMIApplication* mApplication;
  std::unique_ptr<tIdCardItemView> mModel;
  FullIdCardWidget* mPanel;
  std::map<QByteArray, int> mKindByClassName;
};

} // namespace kv::client
