#include "ui/ViaDlg.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/DialogSupport.h"
#include "ui/PatternPalette.h"
#include "ui/ViaSigmaCalculator.h"

using namespace DialogSupport;

namespace {

// A small calculator: body, display and a 3 x 3 keypad.
QIcon CalculatorIcon() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setPen(QColor(60, 60, 60));
  p.setBrush(QColor(230, 230, 230));
  p.drawRect(2, 0, 11, 15);
  p.fillRect(4, 2, 8, 3, QColor(150, 200, 150));
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column)
      p.fillRect(4 + 3 * column, 7 + 3 * row, 2, 2, QColor(60, 60, 60));
  return QIcon(pixmap);
}

}  // namespace

TViaDialog::TViaDialog(TPrompts& prompts, TViaCalculator& calculator, QWidget* parent)
    : QDialog(parent), prompts_(prompts), calculator_(calculator) {
  QLocale::setDefault(QLocale::c());
  setWindowTitle("Via Properties");
  setObjectName("ViaDialog");

  LayerChoiceBox = NewLayerChoiceBox();
  LayerName = NamedEdit("LayerName", "Layer name");
  LayerName->setToolTip(
      "Define the source layer name. Use drop down list to choose which layer mapping you want "
      "to use.");
  LayerBox = new QComboBox;
  LayerBox->setObjectName("LayerBox");
  LayerBox->setAccessibleName("Via position from");
  LayerToBox = new QComboBox;
  LayerToBox->setObjectName("LayerToBox");
  LayerToBox->setAccessibleName("Via position to");
  materialname = NamedEdit("materialname", "Material name");
  PatternPicker = new TPatternPicker;
  Sigma = NamedEdit("Sigma", "Conductivity");
  Sigma->setToolTip(
      "Via conductivity. Use calculator button to calculate from dimensions and resistance.");
  SigmaCalculatorAction = new QAction(CalculatorIcon(), "Via calculator", this);
  SigmaCalculatorAction->setObjectName("SigmaCalculatorAction");
  // The button takes no keyboard focus, so Alt+Down in the field opens the calculator too.
  SigmaCalculatorAction->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Down));
  SigmaCalculatorAction->setShortcutContext(Qt::WidgetShortcut);
  SigmaCalculatorAction->setToolTip("Via calculator (Alt+Down)");
  Sigma->addAction(SigmaCalculatorAction, QLineEdit::TrailingPosition);
  for (QToolButton* button : Sigma->findChildren<QToolButton*>())
    if (button->defaultAction() == SigmaCalculatorAction) {
      button->setAccessibleName("Via calculator");
      button->setObjectName("SigmaRightButton");
    }
  btnSolid = new QRadioButton("Solid via");
  btnSolid->setObjectName("btnSolid");
  btnArray = new QRadioButton("Array, fill factor ");
  btnArray->setObjectName("btnArray");
  Fillfactor = NamedEdit("Fillfactor", "Fill factor");
  Fillfactor->setToolTip(
      "Fill factor for the via array defintion. Solid is 100%. This via type can be used with "
      "Sonnet 13 or later.");
  FillfactorUnit = new QLabel("%");
  btnWallthickness = new QRadioButton("Wall thickness");
  btnWallthickness->setObjectName("btnWallthickness");
  thickness = NamedEdit("thickness", "Wall thickness");
  thicknessUnit = new QLabel(QString::fromUtf8("µm"));
  CurrentRatio = NamedEdit("CurrentRatio", "Current Ratio");
  CurrentRatio->setToolTip(
      "This is for compatibility with Sonnet 12 or earlier. Default value is 0.");
  auto* kinds = new QButtonGroup(this);
  kinds->addButton(btnSolid);
  kinds->addButton(btnArray);
  kinds->addButton(btnWallthickness);

  auto* mappingGroup = new QGroupBox("Mapping and position ");
  auto* mappingGrid = new QGridLayout(mappingGroup);
  mappingGrid->addWidget(LayerChoiceBox, 0, 0);
  mappingGrid->addWidget(LayerName, 0, 1, 1, 3);
  mappingGrid->addWidget(new QLabel("Via position"), 1, 0);
  auto* from = new QHBoxLayout;
  from->addWidget(BuddyLabel("from", LayerBox));
  from->addWidget(LayerBox, 1);
  from->addWidget(BuddyLabel("to", LayerToBox));
  from->addWidget(LayerToBox, 1);
  mappingGrid->addLayout(from, 1, 1, 1, 3);
  for (QComboBox* box : {LayerBox, LayerToBox}) {
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(14);
  }

  auto* metalGroup = new QGroupBox("Metal ");
  auto* grid = new QGridLayout(metalGroup);
  int row = 0;
  grid->addWidget(BuddyLabel("Material name", materialname), row, 0);
  grid->addWidget(materialname, row, 1);
  grid->addWidget(PatternPicker, row++, 2);
  grid->addWidget(BuddyLabel("Conductivity", Sigma), row, 0);
  grid->addWidget(Sigma, row, 1);
  grid->addWidget(new QLabel("S/m"), row++, 2);
  grid->addWidget(btnSolid, row++, 0, 1, 3);
  grid->addWidget(btnArray, row, 0);
  grid->addWidget(Fillfactor, row, 1);
  grid->addWidget(FillfactorUnit, row++, 2);
  grid->addWidget(btnWallthickness, row, 0);
  grid->addWidget(thickness, row, 1);
  grid->addWidget(thicknessUnit, row++, 2);
  CurrentRatioLabel = BuddyLabel("Current Ratio", CurrentRatio);
  grid->addWidget(CurrentRatioLabel, row, 0);
  grid->addWidget(CurrentRatio, row++, 1);
  grid->setColumnMinimumWidth(2, 60);

  QHBoxLayout* buttons = OkCancelRow(btnOK, btnCancel);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(mappingGroup);
  layout->addWidget(metalGroup);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  btnSolid->setChecked(true);
  ShowKind(TViaKind::Solid);

  OnLeave(LayerName, [this] { LayerNameExit(); });
  connect(btnSolid, &QRadioButton::clicked, this, &TViaDialog::btnSolidClick);
  connect(btnArray, &QRadioButton::clicked, this, &TViaDialog::btnArrayClick);
  connect(btnWallthickness, &QRadioButton::clicked, this, &TViaDialog::btnWallthicknessClick);
  connect(LayerChoiceBox, &QComboBox::currentIndexChanged, this, &TViaDialog::LayerChoiceBoxChange);
  connect(SigmaCalculatorAction, &QAction::triggered, this, &TViaDialog::SigmaRightButtonClick);
  connect(btnOK, &QPushButton::clicked, this, &TViaDialog::btnOKClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TViaDialog::~TViaDialog() { StopLeaveEvents(this); }

TLayerChoice TViaDialog::Choice() const { return LayerChoiceOf(LayerChoiceBox); }

TViaKind TViaDialog::Kind() const {
  if (btnArray->isChecked()) return TViaKind::Array;
  if (btnWallthickness->isChecked()) return TViaKind::Wall;
  return TViaKind::Solid;
}

void TViaDialog::ShowKind(TViaKind kind) {
  const TViaKindFields visible = ViaKindVisibility(kind);
  thickness->setVisible(visible.thickness);
  thicknessUnit->setVisible(visible.thickness);
  Fillfactor->setVisible(visible.fillfactor);
  FillfactorUnit->setVisible(visible.fillfactor);
  CurrentRatioLabel->setVisible(visible.currentRatio);
  CurrentRatio->setVisible(visible.currentRatio);
}

void TViaDialog::btnSolidClick() {
  btnSolid->setChecked(true);
  ShowKind(TViaKind::Solid);
}

void TViaDialog::btnArrayClick() {
  btnArray->setChecked(true);
  ShowKind(TViaKind::Array);
}

void TViaDialog::btnWallthicknessClick() {
  btnWallthickness->setChecked(true);
  ShowKind(TViaKind::Wall);
}

void TViaDialog::initValues(TVia* v, Tmatl* matl) {
  if (!v) return;
  theVia = v;
  theMatl = matl;
  const Tmatl none;
  const TViaFields f = FillViaFields(*v, matl ? *matl : none, Choice());
  mapping = f.mapping;
  LayerName->setText(Q(f.LayerName));
  materialname->setText(Q(f.materialname));
  thickness->setText(Q(f.thickness));
  Sigma->setText(Q(f.Sigma));
  CurrentRatio->setText(Q(f.CurrentRatio));
  Fillfactor->setText(Q(f.Fillfactor));
  switch (f.kind) {
    case TViaKind::Solid:
      btnSolidClick();
      break;
    case TViaKind::Array:
      btnArrayClick();
      break;
    case TViaKind::Wall:
      btnWallthicknessClick();
      break;
  }
  for (QComboBox* box : {LayerBox, LayerToBox}) {
    box->clear();
    for (const std::string& entry : f.levels) box->addItem(Q(entry));
  }
  LayerBox->setCurrentIndex(f.from);
  LayerToBox->setCurrentIndex(f.to);
  PatternPicker->setPosition(f.color);
  LayerName->setFocus();
}

void TViaDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  LayerName->setFocus();
}

TViaFields TViaDialog::Fields() const {
  TViaFields f;
  f.choice = Choice();
  f.mapping = mapping;
  f.LayerName = S(LayerName->text());
  for (int i = 0; i < LayerBox->count(); ++i) f.levels.push_back(S(LayerBox->itemText(i)));
  f.from = LayerBox->currentIndex();
  f.to = LayerToBox->currentIndex();
  f.materialname = S(materialname->text());
  f.Sigma = S(Sigma->text());
  f.thickness = S(thickness->text());
  f.Fillfactor = S(Fillfactor->text());
  f.CurrentRatio = S(CurrentRatio->text());
  f.color = PatternPicker->position();
  f.kind = Kind();
  return f;
}

void TViaDialog::evaluateLayers() {
  if (theVia) EvaluateViaLayers(Fields(), *theVia);
}

void TViaDialog::SigmaRightButtonClick() {
  if (!theVia) return;
  if (btnWallthickness->isChecked()) {
    prompts_.ShowInfo(this, QGuiApplication::applicationDisplayName(), kViaCalculatorWallMessage);
    return;
  }
  evaluateLayers();
  const Tmatl none;
  calculator_.vialength->setText(Q(ViaCalculatorLength(theMatl ? *theMatl : none, *theVia)));
  if (calculator_.exec() == QDialog::Accepted && !calculator_.Sigma.isEmpty())
    Sigma->setText(calculator_.Sigma);
}

void TViaDialog::LayerChoiceBoxChange() {
  TViaFields f = Fields();
  ViaLayerChoiceChange(f, Choice());
  LayerName->setText(Q(f.LayerName));
}

void TViaDialog::LayerNameExit() {
  TViaFields f = Fields();
  ViaLayerNameExit(f);
  mapping = f.mapping;
  materialname->setText(Q(f.materialname));
}

void TViaDialog::btnOKClick() {
  CloseOnOk(this, prompts_, theVia != nullptr,
            [this] { return ApplyViaFields(Fields(), *theVia); });
}
