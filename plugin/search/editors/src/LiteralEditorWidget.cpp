/*
 * Edits the query text of a literal filter in a pop-up with a single line field. The filter's data
 * keeps attribute names in database form; the field shows them translated, and finishing an edit
 * translates them back and commits the result if it differs. Opening the editor also watches the
 * filter's dataChanged signal, so a change made elsewhere refreshes the field.
 */
#include <LumerisPlugin/LiteralEditorWidget.h>

#include "EditorForm.h"

#include <3DAvaviSearch/SearchLineEdit.h>
#include <3DAvaviSearch/kalDMCompleter.h>
#include <TaskCore/CommonServicesInterface.h>
#include <TaskCore/CqlToElastic.h>

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>

namespace kv::client {

/// The editor's controls, by the object names its slots bind to.
struct LiteralEditorForm {
  // Owned by its Qt parent, so destroying this form does not delete the field.
  kal::SearchLineEdit* lineEdit = nullptr;

  void setupUi(QWidget* widget);
};

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("LiteralEditorWidget", text); }

// Caps the whole editor, 12 above the 70 at which the form inside it is fixed.
constexpr int cEditorMaximumHeight = 82;

} // namespace

void LiteralEditorForm::setupUi(QWidget* widget) {
  QFrame* mainFrame = PopupMainFrame(widget, "LiteralEditorWidget", QSize(345, 70), Tr("LiteralEditorWidget"), 0);
  widget->setFixedHeight(70);
  auto* main = static_cast<QVBoxLayout*>(mainFrame->layout());

  auto* field = NamedChild<QWidget>(mainFrame, "widget_2");
  field->setMinimumHeight(32);
  auto* fieldLayout = new QHBoxLayout(field);
  lineEdit = NamedChild<kal::SearchLineEdit>(field, "lineEdit");
  lineEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  lineEdit->setPlaceholderText(Tr("Type your filter here"));
  lineEdit->setProperty("class", QStringLiteral("lineEditBorderless"));
  fieldLayout->addWidget(lineEdit);
  main->addWidget(field);

  // Taking the focus, the button finishes the field's edit before it closes.
  CancelValidFooter(mainFrame)->setFocusPolicy(Qt::StrongFocus);
}

LiteralEditorWidget::LiteralEditorWidget(FilterEditorEnvironment environment, QWidget* parent,
                                         Qt::WindowFlags flags)
    : CommonEditorWidget(std::move(environment), parent, flags), mForm(std::make_unique<LiteralEditorForm>()) {
  // The named children have to exist before the connection by name below; a slot whose child is
  // missing would stay unbound.
  mForm->setupUi(getCentralWidget());
  // The valid button binds to the base's slot: edits are applied already.
  QMetaObject::connectSlotsByName(this);
  finishPopupSetup(Qt::RightDockWidgetArea);
  const FilterEditorEnvironment& env = getEnvironment();
  CommonServicesInterface* services = env.commonServices ? env.commonServices() : nullptr;
  mForm->lineEdit->setContentUpdater(services ? services->getCompleter() : nullptr);
  setMaximumHeight(cEditorMaximumHeight);
}

// mForm is destroyed before the QObject base drops its connections, so a late dataChanged could
// otherwise reach updateLiteralEditor without a form.
LiteralEditorWidget::~LiteralEditorWidget() { disconnect(mDataWatch); }

void LiteralEditorWidget::setLayerMode(int) {}

kal::SearchLineEdit* LiteralEditorWidget::getLineEdit() const { return mForm->lineEdit; }

// Compares the main type only, so a literal filter passes whatever its subtype; null for no filter
// or another type.
Filter* LiteralEditorWidget::literalFilter() const {
  Filter* filter = getFilter();
  return filter && filter->getFilterType().mType == Filter::LiteralFilter ? filter : nullptr;
}

QString LiteralEditorWidget::translated(const QString& query, bool toDatabaseNames) const {
  const FilterEditorEnvironment& env = getEnvironment();
  CommonServicesInterface* services = env.commonServices ? env.commonServices() : nullptr;
  CqlToElastic translator(services ? services->getAttributesDictionnary() : nullptr, QString(), nullptr);
  QString out;
  translator.translateCqlKeys(query, out, toDatabaseNames);
  return out;
}

void LiteralEditorWidget::initializeEditor() {
  // Without this, a reopening would add a second connection, and a filter edited earlier would
  // keep refreshing the field.
  disconnect(mDataWatch);
  if (!saveOpenedFilter()) return;
  if (Filter* filter = getFilter()) {
    mDataWatch = connect(filter, &Filter::dataChanged, this, &LiteralEditorWidget::updateLiteralEditor);
    mForm->lineEdit->setFocus(Qt::OtherFocusReason);
    updateLiteralEditor();
  }
}

void LiteralEditorWidget::updateLiteralEditor() {
  const Filter* filter = getFilter();
  if (!filter) return;
  mForm->lineEdit->setText(translated(filter->getFilterData().toString(), false));
  if (isVisible()) mForm->lineEdit->setFocus(Qt::OtherFocusReason);
}

void LiteralEditorWidget::on_lineEdit_editingFinished() {
  const Filter* filter = getFilter();
  if (!filter) return;
  const QString query = translated(mForm->lineEdit->text(), true);
  // Both sides are in database names, so leaving an unchanged field commits nothing when the
  // translation there and back gives the stored text.
  if (query != filter->getFilterData().toString()) commitFilterData(query, filter->isInverted());
}

void LiteralEditorWidget::commitFilterData(const QVariant& data, bool inverted) {
  if (!literalFilter()) return;
  // Return in the completer's list only takes the completion.
  const kal::kalSearchCompleter* completer = mForm->lineEdit->completer();
  // Nothing here resets the field, so a skipped edit still differs from the filter's data and the
  // next editingFinished tries it again.
  if ((completer && completer->isVisible()) || !mForm->lineEdit->isEnabled()) return;
  commitFilterUpdate(data, inverted);
}

void LiteralEditorWidget::on_cancelButton_clicked() { cancelToOpenedFilter(Filter::LiteralFilter); }

} // namespace kv::client
