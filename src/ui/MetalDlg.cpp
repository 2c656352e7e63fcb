#include "ui/MetalDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "ui/DialogSupport.h"

using namespace DialogSupport;

TMetalDialog::TMetalDialog(TPrompts& prompts, QWidget* parent)
    : TConductorDialog(prompts, "Metal Properties", "MetalDialog", TMetal().MetalName, parent) {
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

  QGroupBox* mappingGroup = nullptr;
  QGridLayout* mappingGrid = NewMappingGroup(mappingGroup, 1);
  mappingGrid->addWidget(BuddyLabel("Position in stackup", LayerBox), 1, 0);
  mappingGrid->addWidget(LayerBox, 1, 1);

  QGroupBox* metalGroup = nullptr;
  QGridLayout* grid = NewMaterialGroup(metalGroup);
  int row = 1;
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

  LayOut({mappingGroup, metalGroup, meshingGroup});

  ConductivityButton->setChecked(true);
  ConductivityButtonClick();

  OnLeave(sigma, [this] { sigmaChange(); });
  OnLeave(thickness, [this] { sigmaChange(); });
  OnLeave(resistance, [this] { resistanceChange(); });
  OnLeave(CurrentRatio, [this] { CurrentRatioExit(); });
  connect(ConductivityButton, &QRadioButton::toggled, this, &TMetalDialog::ConductivityButtonClick);
  connect(MetalModel, &QComboBox::editTextChanged, this, &TMetalDialog::MetalModelChange);
  connect(Meshing, &QComboBox::editTextChanged, this, &TMetalDialog::MetalModelChange);
}

void TMetalDialog::initValues(TMetal* m, const Tmatl* matl) {
  if (!m) return;
  theMetal = m;
  const Tmatl none;
  const TMetalFields f = FillMetalFields(*m, matl ? *matl : none, Choice());
  ShowConductorFields(f);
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
  LayerName->setFocus();
}

TMetalFields TMetalDialog::Fields() const {
  TMetalFields f;
  ReadConductorFields(f);
  f.position = LayerBox->currentIndex();
  f.thickness = S(thickness->text());
  f.sigma = S(sigma->text());
  f.resistance = S(resistance->text());
  f.CurrentRatio = S(CurrentRatio->text());
  f.MetalModel = S(MetalModel->currentText());
  f.Meshing = S(Meshing->currentText());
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

TDialogResult TMetalDialog::Apply() { return ApplyMetalFields(Fields(), *theMetal); }
