#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <TaskCore/TypedId.h>

#include <QString>
#include <QStringList>
#include <QWidget>

#include <map>
#include <memory>

class QLabel;

namespace kv::client {

/// One row of the search results list: a found part, a search-history
/// entry or the "..." row closing a full page. Shows the label elided to the
/// row's width with a tool tip listing where the search text matched, the
/// located instance count, a warning when instances cannot be shown, a
/// "hidden" icon outside the filter context and a history icon. Handles no
/// input: the list filters its events and decides the selection. GUI thread
/// only.
class LUMERISPLUGIN_EXPORT SearchResultsItem : public QWidget {
public:
  /// Per field name, the highlighted fragments found in it.
  using tHighlights = std::map<QString, QStringList>;

  explicit SearchResultsItem(QWidget* parent = nullptr);
  ~SearchResultsItem() override;

  void setData(const QString& label, const QString& literal, kv::tPartId partId, const tHighlights& highlights,
               bool inFilterContext, bool historyEntry);
  /// A negative located count hides the counter (a part not located).
  void setInstanceCounts(int located, int notDisplayable, bool tooMany);
  void setSelected(bool selected);
  bool isSelected() const;

  kv::tPartId getPartId() const { return mPartId; }
  const QString& getLabel() const { return mLabel; }
  const QString& getLiteral() const { return mLiteral; }
  /// The label as shown, elided.
  QString getDisplayedText() const;
  const QString& getHighlightsHtml() const { return mHighlightsHtml; }
  /// Lays the label out anew for the current width.
  void refreshLabel();

  /// The tool tip's rich text for `highlights`: at most three fragment lines
  /// under their field titles, then "..." when fragments were left out.
  /// Field names and fragments come from other users' metadata: they are
  /// escaped, and only the search engine's "<h>" markers become markup.
  static QString BuildHighlightsHtml(const tHighlights& highlights);

protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  struct Form;
  /// Re-applies the style sheet so that the property selectors run again.
  void restyle();

  std::unique_ptr<Form> mForm;
  kv::tPartId mPartId;
  QString mLiteral;
  QString mLabel;
  QString mHighlightsHtml;
};

} // namespace kv::client
