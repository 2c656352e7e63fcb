#include "ui/MetalDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ui/DialogSupport.h"
#include "ui/PatternPalette.h"

using namespace DialogSupport;

TMetalDialog::TMetalDialog(TPrompts& prompts, QWidget* parent)
    : QDialog(parent), prompts_(prompts) {
  QLocale::setDefault(QLocale::c());
  setWindowTitle("Metal Properties");
  setObjectName("MetalDialog");

  LayerChoiceBox = NewLayerChoiceBox();
  LayerName = NamedEdit("LayerName", "Layer name");
  LayerBox = new QComboBox;
  LayerBox->setObjectName("LayerBox");
  materialname = NamedEdit("materialname", "Material name");
  PatternPicker = new TPatternPicker;
  thickness = NamedEdit("thickness", "Thickness");
  ConductivityButton = new QRadioButton("Conductivity");
  ConductivityButton->setObjectName("ConductivityButton");
  sigma = NamedEdit("sigma", "Conductivity");
  ResistanceButton = new QRadioButton("Resistance");
  ResistanceButton->setObjectName("ResistanceButton");
  resistance = NamedEdit("resistance", "Resistance");
  CurrentRatio = NamedEdit("CurrentRatio", "Current ratio");
  MetalModel = new QComboBox;
  MetalModel->setObjectName("MetalModel");
  MetalModel->setEditable(true);
  for (const char* text : kMetalModelTexts) MetalModel->addItem(text);
  Meshing = new QComboBox;
  Meshing->setObjectName("Meshing");
  Meshing->setEditable(true);
  for (const char* text : kMeshingTexts) Meshing->addItem(text);
  // Typed texts stay texts: no completion into an entry, no new entries.
  for (QComboBox* box : {MetalModel, Meshing}) {
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setCompleter(nullptr);
  }

  auto* mappingGroup = new QGroupBox("Mapping and position ");
  auto* mappingGrid = new QGridLayout(mappingGroup);
  mappingGrid->addWidget(LayerChoiceBox, 0, 0);
  mappingGrid->addWidget(LayerName, 0, 1);
  mappingGrid->addWidget(BuddyLabel("Position in stackup", LayerBox), 1, 0);
  mappingGrid->addWidget(LayerBox, 1, 1);

  auto* metalGroup = new QGroupBox("Metal ");
  auto* grid = new QGridLayout(metalGroup);
  int row = 0;
  grid->addWidget(BuddyLabel("Material name", materialname), row, 0);
  grid->addWidget(materialname, row, 1);
  grid->addWidget(PatternPicker, row++, 2);
  grid->addWidget(BuddyLabel("Thickness", thickness), row, 0);
  grid->addWidget(thickness, row, 1);
  grid->addWidget(new QLabel(QString::fromUtf8("µm")), row++, 2);
  grid->addWidget(ConductivityButton, row, 0);
  grid->addWidget(sigma, row, 1);
  grid->addWidget(new QLabel("S/m"), row++, 2);
  grid->addWidget(ResistanceButton, row, 0);
  grid->addWidget(resistance, row, 1);
  grid->addWidget(new QLabel("mOhm/sq"), row++, 2);
  CurrentRatioLabel = BuddyLabel("Current ratio", CurrentRatio);
  grid->addWidget(CurrentRatioLabel, row, 0);
  grid->addWidget(CurrentRatio, row++, 1);

  auto* meshingGroup = new QGroupBox("Meshing ");
  auto* meshingGrid = new QGridLayout(meshingGroup);
  meshingGrid->addWidget(BuddyLabel("Metal model", MetalModel), 0, 0);
  meshingGrid->addWidget(MetalModel, 0, 1);
  meshingGrid->addWidget(BuddyLabel("Filltype", Meshing), 1, 0);
  meshingGrid->addWidget(Meshing, 1, 1);
  meshingGrid->setColumnStretch(1, 1);

  QHBoxLayout* buttons = OkCancelRow(btnOK, btnCancel);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(mappingGroup);
  layout->addWidget(metalGroup);
  layout->addWidget(meshingGroup);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  ConductivityButton->setChecked(true);
  ConductivityButtonClick();

  OnLeave(sigma, [this] { sigmaChange(); });
  OnLeave(thickness, [this] { sigmaChange(); });
  OnLeave(resistance, [this] { resistanceChange(); });
  OnLeave(CurrentRatio, [this] { CurrentRatioExit(); });
  OnLeave(LayerName, [this] { LayerNameExit(); });
  connect(ConductivityButton, &QRadioButton::toggled, this, &TMetalDialog::ConductivityButtonClick);
  connect(MetalModel, &QComboBox::editTextChanged, this, &TMetalDialog::MetalModelChange);
  connect(Meshing, &QComboBox::editTextChanged, this, &TMetalDialog::MetalModelChange);
  connect(LayerChoiceBox, &QComboBox::currentIndexChanged, this,
          &TMetalDialog::LayerChoiceBoxChange);
  connect(btnOK, &QPushButton::clicked, this, &TMetalDialog::btnOKClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TMetalDialog::~TMetalDialog() { StopLeaveEvents(this); }

TLayerChoice TMetalDialog::Choice() const { return LayerChoiceOf(LayerChoiceBox); }

void TMetalDialog::initValues(TMetal* m, const Tmatl* matl) {
  if (!m) return;
  theMetal = m;
  const Tmatl none;
  const TMetalFields f = FillMetalFields(*m, matl ? *matl : none, Choice());
  mapping = f.mapping;
  LayerName->setText(Q(f.LayerName));
  materialname->setText(Q(f.materialname));
  thickness->setText(Q(f.thickness));
  MetalModel->setCurrentText(Q(f.MetalModel));
  sigma->setText(Q(f.sigma));
  resistance->setText(Q(f.resistance));
  LayerBox->clear();
  for (const std::string& entry : f.positions) LayerBox->addItem(Q(entry));
  LayerBox->setCurrentIndex(f.position);
  Meshing->setCurrentText(Q(f.Meshing));
  MetalModelChange();
  CurrentRatio->setText(Q(f.CurrentRatio));
  PatternPicker->setPosition(f.color);
  LayerName->setFocus();
}

void TMetalDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  LayerName->setFocus();
}

TMetalFields TMetalDialog::Fields() const {
  TMetalFields f;
  f.choice = Choice();
  f.mapping = mapping;
  f.LayerName = S(LayerName->text());
  f.position = LayerBox->currentIndex();
  f.materialname = S(materialname->text());
  f.thickness = S(thickness->text());
  f.sigma = S(sigma->text());
  f.resistance = S(resistance->text());
  f.CurrentRatio = S(CurrentRatio->text());
  f.MetalModel = S(MetalModel->currentText());
  f.Meshing = S(Meshing->currentText());
  f.color = PatternPicker->position();
  return f;
}

void TMetalDialog::sigmaChange() {
  TMetalFields f = Fields();
  MetalSigmaChange(f);
  resistance->setText(Q(f.resistance));
}

void TMetalDialog::resistanceChange() {
  TMetalFields f = Fields();
  MetalResistanceChange(f);
  sigma->setText(Q(f.sigma));
}

void TMetalDialog::CurrentRatioExit() {
  TMetalFields f = Fields();
  MetalCurrentRatioExit(f, ResistanceButton->isChecked());
  sigma->setText(Q(f.sigma));
}

void TMetalDialog::ConductivityButtonClick() {
  sigma->setEnabled(ConductivityButton->isChecked());
  resistance->setEnabled(ResistanceButton->isChecked());
}

void TMetalDialog::MetalModelChange() {
  const bool visible = CurrentRatioVisible(S(MetalModel->currentText()));
  CurrentRatioLabel->setVisible(visible);
  CurrentRatio->setVisible(visible);
}

void TMetalDialog::LayerChoiceBoxChange() {
  TMetalFields f = Fields();
  MetalLayerChoiceChange(f, Choice());
  LayerName->setText(Q(f.LayerName));
}

void TMetalDialog::LayerNameExit() {
  TMetalFields f = Fields();
  MetalLayerNameExit(f);
  mapping = f.mapping;
  materialname->setText(Q(f.materialname));
}

void TMetalDialog::btnOKClick() {
  CloseOnOk(this, prompts_, theMetal != nullptr,
            [this] { return ApplyMetalFields(Fields(), *theMetal); });
}
