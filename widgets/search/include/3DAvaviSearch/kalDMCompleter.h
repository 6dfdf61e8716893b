#pragma once

#include <3DAvaviSearch/3DAvaviSearchExport.h>

#include <KalKernel/kalSearchCompleter.h>

#include <QString>

#include <map>
#include <memory>
#include <vector>

class QFocusEvent;
class QKeyEvent;
class QListWidgetItem;

namespace kal {

struct kalDMTypes;
class SearchLineEdit;
class kalCompleterListWidget;

/// The completion pop-up of search fields: proposes the field names of its
/// model (and, when its search object allows, the operators and, or, not)
/// for the word at the cursor, and hands the choice to the field it is
/// bound to as one quoted search token. It binds to the field that last
/// asked for proposals. It owns every proposal item; the search object is
/// not owned. GUI thread only.
class AVAVISEARCH_EXPORT kalDMCompleter : public kalSearchCompleter {
  Q_OBJECT

public:
  /// Tells whether the operators may be proposed at a cursor position.
  class AVAVISEARCH_EXPORT SearchObject {
  public:
    virtual ~SearchObject();
    virtual bool isKeywordExpected(const QString& text, int cursorPosition) = 0;
  };

  kalDMCompleter(SearchObject* searchObject, QWidget* parent, Qt::WindowFlags flags);
  ~kalDMCompleter() override;

  /// The field names of `fields` (and `extraText` when not empty) become the
  /// proposals under `prefix`, replacing those it had.
  void setModel(const std::map<QString, kalDMTypes>& fields, const QString& extraText, char prefix);
  void clearModel();

  void onEditing(QWidget* editor, const QString& text, int cursorPosition) override;
  void giveFocus() override;
  bool isFocusOnTheCompleter() override;
  void onMainWidgetMoved(QWidget* editor) override;

  /// The list inside the pop-up.
  kalCompleterListWidget* results() const;

signals:
  void wordSelected(const QString& word);
  void wordCancelled();

public slots:
  void onEditingFinished();
  void onEditingCancelled();
  void onFocusChanged(QWidget* old, QWidget* now);
  void onItemDoubleClicked(QListWidgetItem* item);
  void onWidgetDelete();

protected:
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  struct Ui;

  void setCurrentSearchLineEdit(SearchLineEdit* line);
  void takeItemsOutOfList();
  void closePopup();

  SearchObject* searchObject;
  std::map<char, std::vector<QListWidgetItem*>> proposals;
  std::vector<QListWidgetItem*> keywordItems;
  std::unique_ptr<Ui> ui;
  SearchLineEdit* currentSearchLine = nullptr;
};

} // namespace kal
