/*
 * Shows one row of the search results: an icon, a shortened label, an instance counter, a warning
 * and a visibility sign. Form builds the child widgets, setData and setInstanceCounts fill them,
 * and refreshLabel derives the visible text and tool tip from the stored label and highlights. The
 * row's look depends on dynamic properties that the style sheet tests, so a changed property must
 * be followed by restyle.
 */
#include <LumerisPlugin/SearchResultsItem.h>

#include <LumerisPlugin/KevranePlugin.h>

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QSet>
#include <QTextDocument>
#include <QVariant>

#include "EditorForm.h"

namespace kv::client {

namespace {

// The rows' look, through "isselected" and "isInFilterCtx".
const char* const cStyleSheet =
    "#contentButton[isselected=\"true\"], #contentButton[isselected=\"true\"]:hover {"
    " background-color: #4B6896; }\n"
    "#contentButton:hover { background-color: rgba(204, 204, 204, 38); }\n"
    "#resultLabel { font-size: 10pt; }\n"
    "#contentFrame[isInFilterCtx=\"true\"] QLabel { color: rgb(255, 255, 255); }\n"
    "#contentFrame[isInFilterCtx=\"false\"] QLabel { color: rgb(210, 210, 210); }\n";

const char* const cMarkedWord = "<h style=\"color:#297FB8;font-weight: bold;\">";
// The limit holds for the whole tool tip, not per field.
constexpr int cShownFragments = 3;

QString Tr(const char* text) { return QCoreApplication::translate("SearchResultItem", text); }

QLabel* IconLabel(QWidget* parent, const char* name, const char* pixmap) {
  auto* label = NamedChild<QLabel>(parent, name);
  label->setPixmap(QPixmap(QString::fromLatin1(pixmap)));
  label->setScaledContents(true);
  return label;
}

/// The title of a highlighted field, or empty when the field is not shown.
QString FieldTitle(QString field) {
  // The suffixes go first so that the tests below see the plain name: metadata.Name._lc_trigram
  // becomes metadata.Name and yields the title Name, 9 being the length of the prefix.
  field.remove(QStringLiteral("._lc_unigram"));
  field.remove(QStringLiteral("._lc_trigram"));
  if (field.endsWith(QStringLiteral("_all_strings"))) return QStringLiteral("full text search");
  if (field.startsWith(QStringLiteral("metadata."))) return field.mid(9);
  return QString();
}

/// `fragment` as text, but for the engine's markers around matched words.
QString MarkedFragment(const QString& fragment) {
  // Escaping comes first so that markup within the fragment stays text; afterwards just the
  // engine's own markers are turned back into elements. In the opposite order the inserted
  // elements would be escaped too.
  QString html = fragment.toHtmlEscaped();
  html.replace(QStringLiteral("&lt;h&gt;"), QString::fromLatin1(cMarkedWord));
  html.replace(QStringLiteral("&lt;/h&gt;"), QStringLiteral("</h>"));
  return html;
}

} // namespace

// Holds plain pointers: the widgets belong to their Qt parents and are destroyed with the row, so
// Form deletes nothing.
struct SearchResultsItem::Form {
  QWidget* contentButton = nullptr;
  QFrame* contentFrame = nullptr;
  QLabel* icon = nullptr;
  QLabel* resultLabel = nullptr;
  QLabel* highlightCounterLabel = nullptr;
  QLabel* warningLabel = nullptr;
  QLabel* visibilityIcon = nullptr;

  explicit Form(QWidget* row) {
    if (row->objectName().isEmpty()) row->setObjectName(QStringLiteral("SearchResultsItem"));
    row->resize(534, 36);
    row->setMinimumHeight(36);
    row->setWindowTitle(Tr("SearchResultsItem"));
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setSpacing(0);
    rowLayout->setContentsMargins(0, 0, 0, 0);

    contentButton = NamedChild<QWidget>(row, "contentButton");
    // Lets a plain QWidget paint the background that the style sheet gives it for hover and
    // selection.
    contentButton->setAttribute(Qt::WA_StyledBackground);
    rowLayout->addWidget(contentButton);
    auto* buttonLayout = new QHBoxLayout(contentButton);
    buttonLayout->setSpacing(0);
    buttonLayout->setContentsMargins(0, 0, 0, 0);

    contentFrame = NamedChild<QFrame>(contentButton, "contentFrame");
    contentFrame->setFrameShape(QFrame::NoFrame);
    contentFrame->setFrameShadow(QFrame::Plain);
    contentFrame->setLineWidth(0);
    contentFrame->setProperty("checked", false);
    // Set from the start, so one of the two label colour rules applies before setData is called.
    contentFrame->setProperty("isInFilterCtx", false);
    buttonLayout->addWidget(contentFrame);
    auto* frameLayout = new QHBoxLayout(contentFrame);
    frameLayout->setSpacing(6);
    int left = 0;
    // The left margin stays as the style chose it, while the other three are fixed.
    frameLayout->getContentsMargins(&left, nullptr, nullptr, nullptr);
    frameLayout->setContentsMargins(left, 0, 9, 0);

    icon = IconLabel(contentFrame, "icon", ":/icons/icons/history.png");
    icon->setFixedSize(20, 20);
    frameLayout->addWidget(icon);
    resultLabel = NamedChild<QLabel>(contentFrame, "resultLabel");
    resultLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Labels are metadata of other users or the user's own queries.
    resultLabel->setTextFormat(Qt::PlainText);
    resultLabel->setText(Tr("Search Result"));
    frameLayout->addWidget(resultLabel);

    auto* indicators = NamedChild<QWidget>(contentFrame, "indicatorsFrame");
    auto* indicatorLayout = new QHBoxLayout(indicators);
    indicatorLayout->setContentsMargins(0, 0, 0, 0);
    highlightCounterLabel = NamedChild<QLabel>(indicators, "highlightCounterLabel");
    highlightCounterLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // Placeholder text; the constructor hides the label and setInstanceCounts replaces the text
    // before showing it.
    highlightCounterLabel->setText(Tr("999M"));
    indicatorLayout->addWidget(highlightCounterLabel);
    warningLabel = IconLabel(indicators, "mWarningLabel", ":/icons/icons/warning.png");
    warningLabel->setMaximumSize(18, 18);
    indicatorLayout->addWidget(warningLabel);
    visibilityIcon = IconLabel(indicators, "visibilityIcon", ":/icons/icons/hidden.png");
    visibilityIcon->setFixedSize(20, 20);
    visibilityIcon->setToolTip(Tr("Hidden part in current visibility"));
    indicatorLayout->addWidget(visibilityIcon);
    frameLayout->addWidget(indicators);
  }
};

SearchResultsItem::SearchResultsItem(QWidget* parent) : QWidget(parent), mForm(std::make_unique<Form>(this)) {
  setStyleSheet(QString::fromLatin1(cStyleSheet));
  mForm->highlightCounterLabel->hide();
  mForm->warningLabel->hide();
  mForm->visibilityIcon->hide();
  mForm->icon->hide();
}

// Defined here, where Form is a complete type, as the unique_ptr needs that to delete it.
SearchResultsItem::~SearchResultsItem() = default;

// Counts distinct fragments per field but shares the display limit among the fields. With a, a, b
// in one field and c, d in the next, total is 4 and shown is 3: a, b and c appear, and a line of
// dots stands for d.
QString SearchResultsItem::BuildHighlightsHtml(const tHighlights& highlights) {
  QString html;
  int shown = 0;
  int total = 0;
  for (const auto& [field, fragments] : highlights) {
    const QString title = FieldTitle(field);
    if (title.isEmpty()) continue;
    // Once the limit is reached, later fields add no title but are still counted.
    if (shown < cShownFragments)
      html += QStringLiteral("<div><span style=\"font-weight: bold;\">") + title.toHtmlEscaped() +
              QStringLiteral("</span></div>");
    QSet<QString> met;
    for (const QString& fragment : fragments) {
      // Repeats are skipped within a field; the same fragment in another field counts again.
      if (met.contains(fragment)) continue;
      met.insert(fragment);
      ++total;
      if (shown >= cShownFragments) continue;
      html += QStringLiteral("<div><span>&nbsp;&nbsp;") + MarkedFragment(fragment) + QStringLiteral("</span></div>");
      ++shown;
    }
  }
  if (total > shown) html += QStringLiteral("<div><span>&nbsp;&nbsp;...</span></div>");
  return html;
}

void SearchResultsItem::setData(const QString& label, const QString& literal, kv::tPartId partId,
                                const tHighlights& highlights, bool inFilterContext, bool historyEntry) {
  mHighlightsHtml = BuildHighlightsHtml(highlights);
  mLiteral = literal;
  mForm->visibilityIcon->setVisible(!inFilterContext);
  mForm->contentFrame->setProperty("isInFilterCtx", inFilterContext);
  // Has to follow the property change, or the label would keep its former colour.
  restyle();
  mPartId = partId;
  mLabel = label;
  mForm->icon->setVisible(historyEntry);
  // Comes last because it reads the label and the highlights stored above.
  refreshLabel();
}

void SearchResultsItem::setInstanceCounts(int located, int notDisplayable, bool tooMany) {
  // Both indicators are hidden first, so a row that is filled again shows nothing from earlier
  // counts.
  mForm->highlightCounterLabel->hide();
  mForm->warningLabel->hide();
  // A negative count, which getInstanceCounts uses for a part not located, leaves the counter
  // hidden, while 0 is shown as a number.
  if (located >= 0) {
    mForm->highlightCounterLabel->setText(QString::number(located));
    mForm->highlightCounterLabel->show();
  }
  QString warning;
  if (notDisplayable > 0) warning = QString::number(notDisplayable) + QStringLiteral(" instance(s) not displayable");
  if (tooMany) {
    // Both warnings can apply at once and then share the tool tip on separate lines.
    if (!warning.isEmpty()) warning += QLatin1Char('\n');
    warning += QStringLiteral("too many instances, display of closest results is disabled");
  }
  if (!warning.isEmpty()) {
    mForm->warningLabel->setToolTip(warning);
    mForm->warningLabel->show();
  }
}

void SearchResultsItem::setSelected(bool selected) {
  // An unchanged state returns early and saves evaluating the style sheet again.
  if (mForm->contentButton->property("isselected") == QVariant(selected)) return;
  mForm->contentButton->setProperty("isselected", selected);
  restyle();
}

bool SearchResultsItem::isSelected() const { return mForm->contentButton->property("isselected").toBool(); }

QString SearchResultsItem::getDisplayedText() const { return mForm->resultLabel->text(); }

void SearchResultsItem::refreshLabel() {
  QLabel* label = mForm->resultLabel;
  // The tool tip is read back below as the label's full text, so one left from the last run,
  // possibly with matches in it, must be gone before.
  label->setToolTip(QString());
  KevranePlugin::SetElidedText(label, mLabel, label->width());
  // The elided label's tool tip is the label as text, before the matches.
  const QString full = label->toolTip();
  if (mHighlightsHtml.isEmpty()) {
    // Converted because Qt would show a tool tip that looks like rich text as such; this way
    // markup in a label appears as typed.
    if (!full.isEmpty()) label->setToolTip(Qt::convertFromPlainText(full));
    return;
  }
  label->setToolTip(full.isEmpty() ? mHighlightsHtml
                                   : QStringLiteral("<div>") + full.toHtmlEscaped() + QStringLiteral("<div>") +
                                         mHighlightsHtml);
}

void SearchResultsItem::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The shortened text depends on the label's width, so it is computed again here and when the row
  // is shown.
  refreshLabel();
}

void SearchResultsItem::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  refreshLabel();
}

// Qt does not re-evaluate property selectors when a dynamic property changes; setting the same
// sheet again makes it do so for the row and its children.
void SearchResultsItem::restyle() { setStyleSheet(styleSheet()); }

} // namespace kv::client
