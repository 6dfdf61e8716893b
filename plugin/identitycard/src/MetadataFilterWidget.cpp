/*
 * Lets the user tick which metadata attributes go into the session's key list, with one box per
 * attribute that the dictionary does not hide. The form is built in code, and the boxes are made
 * anew on each dmuLoaded. Boxes and session settings follow each other: a tick writes the full key
 * list at once, and a change of the settings sets the ticks with signals blocked, so the two do
 * not trigger each other in a loop. The search text only shows or hides boxes.
 */
#include <LumerisPlugin/MetadataFilterWidget.h>

#include <LumerisPlugin/IdCardRowNeighbours.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/SessionSettingsModel.h>

#include <TaskCore/AttributesDictionnaryInterface.h>
#include <qzGlView/qzMovableObject.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <limits>

namespace kv::client {

namespace {

QString Translated(const char* text) { return QCoreApplication::translate("MetadataFilterWidget", text); }

// The object name is what connectSlotsByName() and findChild() look for, so renaming a widget can
// cut it off from its slot.
template <class T> T* Named(QWidget* parent, const char* name) {
  auto* widget = new T(parent);
  widget->setObjectName(QLatin1String(name));
  return widget;
}

QPushButton* RaisedButton(QWidget* parent, const char* name, const char* text) {
  auto* button = Named<QPushButton>(parent, name);
  button->setMinimumWidth(110);
  button->setText(Translated(text));
  button->setProperty("class", QStringLiteral("raisedButton"));
  return button;
}

} // namespace

const QString MetadataFilterWidget::cGeometricInformationKey = QStringLiteral("..Geometric Information");

MetadataFilterWidget::MetadataFilterWidget(kal::qzDMIApplication* application, QWidget* parent,
                                           Qt::WindowFlags flags)
    : qz::qzResizableDialog(parent, flags | Qt::FramelessWindowHint), mApplication(application) {
  buildForm();
  // buildForm() must have run: slots such as on_okButton_clicked() are bound to children found by
  // name, and the mover below needs headerFrame to exist.
  QMetaObject::connectSlotsByName(this);
  setWindowTitle(getCentralWidget()->windowTitle());
  setProperty("class", QStringLiteral("defaultBack"));
  mMover = std::make_unique<qz::qzMovableObject>();
  mMover->setAnchorObject(findChild<QWidget*>(QStringLiteral("headerFrame")), this);
  mMover->setExpandOnDlbClick(false);
  // Without a plugin nothing announces a load, and the list stays empty until
  // initializeFilterWidget() is called some other way.
  if (KevranePlugin* plugin = KevranePlugin::FromApplication(application))
    connect(plugin, &KevranePlugin::dmuLoaded, this, &MetadataFilterWidget::initializeFilterWidget);
}

MetadataFilterWidget::~MetadataFilterWidget() {
  // The boxes are deleted here while the layout and the frame around them still exist; a deleted
  // child leaves its parent, so Qt does not delete it again.
  clearCheckBoxes();
  mMover.reset();
}

void MetadataFilterWidget::buildForm() {
  QWidget* root = getCentralWidget();
  if (root->objectName().isEmpty()) root->setObjectName(QStringLiteral("MetadataFilterWidget"));
  root->resize(790, 1031);
  root->setProperty("class", QStringLiteral("defaultBack"));
  auto* rootLayout = new QVBoxLayout(root);
  rootLayout->setObjectName(QStringLiteral("verticalLayout"));
  rootLayout->setSpacing(0);
  rootLayout->setContentsMargins(0, 0, 0, 0);

  auto* header = Named<QWidget>(root, "headerFrame");
  auto* headerLayout = new QHBoxLayout(header);
  headerLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
  // Only the bottom margin keeps the value the style gave the layout.
  headerLayout->setContentsMargins(0, 13, 0, headerLayout->contentsMargins().bottom());
  auto* logo = Named<QLabel>(header, "label_10");
  logo->setPixmap(QPixmap(QStringLiteral(":/logo/Logo/miniLogo.png")));
  auto* title = Named<QLabel>(header, "metadataKeyLabel");
  title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  title->setStyleSheet(QStringLiteral("font-size:12pt;"));
  title->setText(Translated("Select metadata attribute"));
  auto* close = Named<QPushButton>(header, "closeButton");
  close->setFixedSize(28, 28);
  for (QWidget* widget : std::initializer_list<QWidget*>{logo, title, close}) headerLayout->addWidget(widget);
  rootLayout->addWidget(header);

  auto* search = Named<QWidget>(root, "widget");
  search->setMaximumHeight(32);
  search->setProperty("class", QStringLiteral("searchContainer"));
  auto* searchLayout = new QHBoxLayout(search);
  searchLayout->setObjectName(QStringLiteral("horizontalLayout"));
  searchLayout->setSpacing(0);
  searchLayout->setContentsMargins(0, 0, 0, 0);
  mLineEdit = Named<QLineEdit>(search, "lineEdit");
  mLineEdit->setFixedHeight(32);
  mLineEdit->setPlaceholderText(Translated("Search"));
  auto* searchButton = Named<QPushButton>(search, "searchButton");
  searchButton->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
  searchButton->setMaximumSize(32, 32);
  searchButton->setIcon(QIcon(QStringLiteral(":/icons/icons/search.png")));
  searchButton->setIconSize(QSize(22, 22));
  searchButton->setProperty("class", QStringLiteral("iconButton"));
  searchLayout->addWidget(mLineEdit);
  searchLayout->addWidget(searchButton);
  rootLayout->addWidget(search);

  auto* scroll = Named<QScrollArea>(root, "scrollArea");
  scroll->setWidgetResizable(true);
  // Made without a parent, since setWidget() below hands it to the scroll area, which then owns
  // it.
  auto* boxes = Named<QWidget>(nullptr, "metadataFrame");
  boxes->setGeometry(0, 0, 788, 882);
  mBoxLayout = new QVBoxLayout(boxes);
  mBoxLayout->setObjectName(QStringLiteral("verticalLayout_2"));
  // The stretch stays the last item and pushes the boxes to the top; boxes and lines are inserted
  // in front of it.
  mBoxLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
  scroll->setWidget(boxes);
  rootLayout->addWidget(scroll);

  auto* footer = Named<QWidget>(root, "footerFrame");
  auto* footerLayout = new QHBoxLayout(footer);
  footerLayout->setObjectName(QStringLiteral("horizontalLayout_3"));
  footerLayout->setSpacing(26);
  footerLayout->addItem(new QSpacerItem(452, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  footerLayout->addWidget(RaisedButton(footer, "okButton", "OK"));
  footerLayout->addWidget(RaisedButton(footer, "cancelButton", "CANCEL"));
  rootLayout->addWidget(footer);
}

void MetadataFilterWidget::clearCheckBoxes() {
  for (QCheckBox* box : mCheckBoxes) delete box;
  mCheckBoxes.clear();
  // The lines go with the boxes they stood between, or every load would
  // add its own.
  for (QWidget* line : mSeparators) delete line;
  mSeparators.clear();
}

QString MetadataFilterWidget::boxText(const QCheckBox& box) {
  // Undoes the doubling of addBox(): a box text of "R&&D" gives "R&D" again, so a search compares
  // with what the user sees.
  return QString(box.text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

void MetadataFilterWidget::addBox(const QString& text, const QString& key) {
  // The labels are the dictionary's: an ampersand is shown, not taken as
  // the box's shortcut letter.
  auto* box = new QCheckBox(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")));
  // The key travels with the box, as the label is for display and need not be the name the
  // settings store.
  box->setProperty("virtualKey", key);
  box->setProperty("class", QStringLiteral("classicCheckbox"));
  connect(box, &QCheckBox::stateChanged, this, &MetadataFilterWidget::updateFilterSettings);
  // count() - 1 is the place just before the stretch: with the stretch alone it is 0, with two
  // boxes it is 2. The layout also gives the box its parent.
  mBoxLayout->insertWidget(mBoxLayout->count() - 1, box);
  mCheckBoxes.push_back(box);
}

void MetadataFilterWidget::initializeFilterWidget() {
  clearCheckBoxes();
  const IdCardRowNeighbours neighbours = IdCardRowNeighbours::Of(mApplication);
  // The old boxes are gone by now, so a missing dictionary leaves an empty list.
  if (!neighbours.dictionary) return;
  // Not translated: the rows show the geometric information by this text.
  addBox(QStringLiteral("Geometric information"), cGeometricInformationKey);
  constexpr int cLastPriority = std::numeric_limits<int>::max();
  bool first = true;
  int remembered = 0;
  for (const AttributesDictionnaryInterface::AttributeInfo& attribute : neighbours.dictionary->getDictionnary()) {
    if (attribute.mHide) continue;
    // A line is drawn once, where the priorities first reach the last value. For 1, 2, last, last
    // it comes before the third attribute; remembered is then the last value and no second line
    // follows. If the first shown attribute already has the last priority, there is none.
    if (first) {
      remembered = attribute.mDisplayPriority;
      first = false;
    } else if (attribute.mDisplayPriority != remembered && attribute.mDisplayPriority == cLastPriority) {
      auto* line = new QFrame();
      line->setStyleSheet(QStringLiteral("border-top:1px solid #3A3A3A;"));
      line->setFixedHeight(1);
      mBoxLayout->insertWidget(mBoxLayout->count() - 1, line);
      mSeparators.push_back(line);
      remembered = attribute.mDisplayPriority;
    }
    addBox(attribute.mLabel, attribute.mName);
  }
  // Each load comes through here; the unique connection keeps updateFilterState() from being
  // connected again every time.
  if (neighbours.settings)
    connect(neighbours.settings, &SessionSettingsModel::filteredIdCardKeysChanged, this,
            &MetadataFilterWidget::updateFilterState, Qt::UniqueConnection);
  updateFilterState();
  // New boxes start visible, so a search text still in the field is applied to them.
  filterBoxes(mLineEdit->text());
}

void MetadataFilterWidget::updateFilterState() {
  const SessionSettingsModel* settings = IdCardRowNeighbours::Of(mApplication).settings;
  const QStringList keys = settings ? settings->getFilteredIdCardKeys() : QStringList();
  for (QCheckBox* box : mCheckBoxes) {
    // A tick set here must not reach updateFilterSettings(): it would write the list while the
    // boxes further down still show the old state.
    const bool blocked = box->blockSignals(true);
    box->setChecked(keys.contains(box->property("virtualKey").toString(), Qt::CaseSensitive));
    box->blockSignals(blocked);
  }
}

void MetadataFilterWidget::updateFilterSettings() {
  SessionSettingsModel* settings = IdCardRowNeighbours::Of(mApplication).settings;
  if (!settings) return;
  QStringList keys;
  // Boxes hidden by the search count too, so narrowing the list does not drop their keys.
  for (const QCheckBox* box : mCheckBoxes)
    if (box->isChecked()) keys << box->property("virtualKey").toString();
  settings->setFilteredIdCardKeys(keys);
}

void MetadataFilterWidget::filterBoxes(const QString& text) {
  for (QCheckBox* box : mCheckBoxes)
    box->setVisible(text.isEmpty() || boxText(*box).contains(text, Qt::CaseInsensitive));
}

void MetadataFilterWidget::on_lineEdit_textChanged(const QString& text) { filterBoxes(text); }

void MetadataFilterWidget::on_searchButton_clicked() { filterBoxes(mLineEdit->text()); }

void MetadataFilterWidget::on_okButton_clicked() { accept(); }

void MetadataFilterWidget::on_cancelButton_clicked() { reject(); }

void MetadataFilterWidget::on_closeButton_clicked() { reject(); }

void MetadataFilterWidget::showEvent(QShowEvent* event) {
  // Reading the ticks again at each showing also covers a settings model that was absent when the
  // boxes were loaded.
  updateFilterState();
  qz::qzResizableDialog::showEvent(event);
}

} // namespace kv::client
