#include "ui/SettingsDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>

#include "model/Str_util.h"

namespace {

const char* const kOrganisation = "Varnholt";
const char* const kApplication = "plyfile";

QString General(double x) { return QString::fromStdString(FormatGeneral(x)); }

double Strict(const QLineEdit* edit) { return StrToFloatStrict(edit->text().toStdString()); }

// A stored real: missing, not a number or not finite gives the default.
double ReadReal(QSettings& s, const char* name, double fallback) {
  bool ok = false;
  const double v = s.value(name).toDouble(&ok);
  return ok && std::isfinite(v) ? v : fallback;
}

int ReadInt(QSettings& s, const char* name, int fallback) {
  bool ok = false;
  const int v = s.value(name).toInt(&ok);
  return ok ? v : fallback;
}

// A stored text; a missing or empty one gives the default text.
std::string ReadText(QSettings& s, const char* name, const std::string& fallback) {
  const QVariant v = s.value(name);
  const QString text = v.typeId() == QMetaType::QStringList ? QString() : v.toString();
  return text.isEmpty() ? fallback : text.toStdString();
}

QLabel* RightLabel(const QString& text) {
  auto* label = new QLabel(text);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

}  // namespace

TSettingsDialog::TSettingsDialog(TPrompts& prompts, QWidget* parent)
    : QDialog(parent), prompts_(prompts) {
  QLocale::setDefault(QLocale::c());
  setWindowTitle("Settings");
  setObjectName("SettingsDialog");

  PageControl1 = new QTabWidget(this);

  // Display Settings
  auto* displaySheet = new QWidget;
  auto* displayLayout = new QVBoxLayout(displaySheet);
  auto* viewGroup = new QGroupBox("Cross section view ");
  auto* viewLayout = new QGridLayout(viewGroup);
  RadioFixed = new QRadioButton("Fixed layer height ");
  RadioProportional = new QRadioButton("Proportional layer height ");
  RadioSemi = new QRadioButton("Semi-proportional layer height with these limits:");
  EditMinHeight = new QLineEdit;
  EditMaxHeight = new QLineEdit;
  viewLayout->addWidget(RadioFixed, 0, 0, 1, 3);
  viewLayout->addWidget(RadioProportional, 1, 0, 1, 3);
  viewLayout->addWidget(RadioSemi, 2, 0, 1, 3);
  viewLayout->addItem(new QSpacerItem(24, 1), 3, 0);
  viewLayout->addWidget(new QLabel("Display very thin layers as"), 3, 1);
  viewLayout->addWidget(EditMinHeight, 3, 2);
  viewLayout->addWidget(new QLabel("Display very thick layers as"), 4, 1);
  viewLayout->addWidget(EditMaxHeight, 4, 2);
  displayLayout->addWidget(viewGroup);
  auto* lossRow = new QHBoxLayout;
  MetalLossBox = new QComboBox;
  MetalLossBox->addItems({"Conductivity", "Resistance"});
  lossRow->addWidget(new QLabel("Show metal loss property "));
  lossRow->addWidget(MetalLossBox);
  lossRow->addStretch();
  displayLayout->addLayout(lossRow);
  displayLayout->addStretch();
  PageControl1->addTab(displaySheet, "Display Settings");

  // Box Size and Cell Size
  auto* boxSheet = new QWidget;
  auto* boxLayout = new QVBoxLayout(boxSheet);
  auto* boxGroup = new QGroupBox("Box and cell size ");
  auto* boxGrid = new QGridLayout(boxGroup);
  EditCellsizeX = new QLineEdit;
  EditCellsizeY = new QLineEdit;
  EditNumCellsX = new QLineEdit;
  EditNumCellsY = new QLineEdit;
  for (QLineEdit* digitsOnly : {EditNumCellsX, EditNumCellsY})
    digitsOnly->setValidator(
        new QRegularExpressionValidator(QRegularExpression("[0-9]*"), digitsOnly));
  for (QLineEdit* edit : {EditCellsizeX, EditCellsizeY, EditNumCellsX, EditNumCellsY})
    edit->setAlignment(Qt::AlignRight);
  boxGrid->addWidget(RightLabel("Cell size x"), 0, 0);
  boxGrid->addWidget(EditCellsizeX, 0, 1);
  boxGrid->addWidget(new QLabel(QString::fromUtf8("µm")), 0, 2);
  boxGrid->addWidget(RightLabel("Cell size y"), 1, 0);
  boxGrid->addWidget(EditCellsizeY, 1, 1);
  boxGrid->addWidget(new QLabel(QString::fromUtf8("µm")), 1, 2);
  boxGrid->addWidget(RightLabel("Number of cells x"), 2, 0);
  boxGrid->addWidget(EditNumCellsX, 2, 1);
  boxGrid->addWidget(RightLabel("Number of cells y"), 3, 0);
  boxGrid->addWidget(EditNumCellsY, 3, 1);
  boxLayout->addWidget(boxGroup);
  boxLayout->addWidget(new QLabel("These settings are only needed for export  to *.son,"));
  boxLayout->addWidget(new QLabel("Empire *.gym or Asitic *.tek files."));
  boxLayout->addWidget(new QLabel("They are not used for creating Sonnet *.matl files."));
  boxLayout->addStretch();
  PageControl1->addTab(boxSheet, "Box Size and Cell Size");

  // Assura Import Settings
  auto* assuraSheet = new QWidget;
  auto* assuraLayout = new QVBoxLayout(assuraSheet);
  auto* substrateGroup = new QGroupBox("Substrate defaults ");
  auto* substrateGrid = new QGridLayout(substrateGroup);
  EditSubstrateThickness = new QLineEdit;
  EditSubstrateEpsilon = new QLineEdit;
  EditSubstrateConductivity = new QLineEdit;
  substrateGrid->addWidget(RightLabel("Thickness"), 0, 0);
  substrateGrid->addWidget(EditSubstrateThickness, 0, 1);
  substrateGrid->addWidget(new QLabel(QString::fromUtf8("µm")), 0, 2);
  substrateGrid->addWidget(RightLabel("epsilon r"), 1, 0);
  substrateGrid->addWidget(EditSubstrateEpsilon, 1, 1);
  substrateGrid->addWidget(RightLabel("Conductivity"), 2, 0);
  substrateGrid->addWidget(EditSubstrateConductivity, 2, 1);
  substrateGrid->addWidget(new QLabel("S/m"), 2, 2);
  auto* viaGroup = new QGroupBox("Via defaults ");
  auto* viaGrid = new QGridLayout(viaGroup);
  EditViaConductivity = new QLineEdit;
  viaGrid->addWidget(RightLabel("Conductivity"), 0, 0);
  viaGrid->addWidget(EditViaConductivity, 0, 1);
  viaGrid->addWidget(new QLabel("S/m"), 0, 2);
  assuraLayout->addWidget(substrateGroup);
  assuraLayout->addWidget(viaGroup);
  assuraLayout->addStretch();
  PageControl1->addTab(assuraSheet, "Assura Import Settings");

  btnOK = new QPushButton("OK");
  btnOK->setDefault(true);
  btnCancel = new QPushButton("Cancel");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PageControl1);
  layout->addLayout(buttons);

  // All three tabs in view: wider than the classic 455 pixels when the
  // font's captions need it.
  PageControl1->setUsesScrollButtons(false);
  const int tabsWidth = PageControl1->tabBar()->sizeHint().width() +
                        layout->contentsMargins().left() + layout->contentsMargins().right() + 8;
  setFixedSize(std::max(455, tabsWidth), 423);

  connect(btnOK, &QPushButton::clicked, this, &TSettingsDialog::OKButtonClick);
  connect(btnCancel, &QPushButton::clicked, this, &TSettingsDialog::reject);

  FormShow();
}

void TSettingsDialog::ReadPreferences() {
  QSettings settings(kOrganisation, kApplication);
  ReadPreferences(settings);
}

void TSettingsDialog::ReadPreferences(QSettings& s) {
  const Preferences defaults;
  s.beginGroup("Preferences");
  Prefs.MinDisplayHeight = ReadReal(s, "MinDisplayHeight", defaults.MinDisplayHeight);
  Prefs.MaxDisplayHeight = ReadReal(s, "MaxDisplayHeight", defaults.MaxDisplayHeight);
  // A stored number that names no mode or no list item selects the default.
  Prefs.DisplayMode = DisplayModeFromNumber(
      ReadInt(s, "DisplayMode", DisplayModeNumber(defaults.DisplayMode)), defaults.DisplayMode);
  Prefs.MetalLoss = MetalLossFromNumber(
      ReadInt(s, "MetalLoss", MetalLossNumber(defaults.MetalLoss)), defaults.MetalLoss);
  Prefs.CellSizeX = ReadText(s, "CellSizeX", defaults.CellSizeX);
  Prefs.CellSizeY = ReadText(s, "CellSizeY", defaults.CellSizeY);
  Prefs.NumCellsX = ReadText(s, "NumCellsX", defaults.NumCellsX);
  Prefs.NumCellsY = ReadText(s, "NumCellsY", defaults.NumCellsY);
  Prefs.AssuraSubstrateThickness =
      ReadReal(s, "AssuraSubstrateThickness", defaults.AssuraSubstrateThickness);
  Prefs.AssuraSubstrateEpsilon =
      ReadReal(s, "AssuraSubstrateEpsilon", defaults.AssuraSubstrateEpsilon);
  Prefs.AssuraSubstrateConductivity =
      ReadReal(s, "AssuraSubstrateConductivity", defaults.AssuraSubstrateConductivity);
  Prefs.AssuraViaConductivity =
      ReadReal(s, "AssuraViaConductivity", defaults.AssuraViaConductivity);
  s.endGroup();
  if (Prefs.MaxDisplayHeight < 1e-8) Prefs.MaxDisplayHeight = 5.0;
  FormShow();
}

void TSettingsDialog::WritePreferences() {
  QSettings settings(kOrganisation, kApplication);
  WritePreferences(settings);
}

void TSettingsDialog::WritePreferences(QSettings& s) {
  s.beginGroup("Preferences");
  s.setValue("MinDisplayHeight", Prefs.MinDisplayHeight);
  s.setValue("MaxDisplayHeight", Prefs.MaxDisplayHeight);
  s.setValue("DisplayMode", DisplayModeNumber(Prefs.DisplayMode));
  s.setValue("MetalLoss", MetalLossNumber(Prefs.MetalLoss));
  s.setValue("CellSizeX", QString::fromStdString(Prefs.CellSizeX));
  s.setValue("CellSizeY", QString::fromStdString(Prefs.CellSizeY));
  s.setValue("NumCellsX", QString::fromStdString(Prefs.NumCellsX));
  s.setValue("NumCellsY", QString::fromStdString(Prefs.NumCellsY));
  s.setValue("AssuraSubstrateThickness", Prefs.AssuraSubstrateThickness);
  s.setValue("AssuraSubstrateEpsilon", Prefs.AssuraSubstrateEpsilon);
  s.setValue("AssuraSubstrateConductivity", Prefs.AssuraSubstrateConductivity);
  s.setValue("AssuraViaConductivity", Prefs.AssuraViaConductivity);
  s.endGroup();
  s.sync();
}

void TSettingsDialog::FillKeptControls() {
  EditCellsizeX->setText(QString::fromStdString(Prefs.CellSizeX));
  EditCellsizeY->setText(QString::fromStdString(Prefs.CellSizeY));
  EditNumCellsX->setText(QString::fromStdString(Prefs.NumCellsX));
  EditNumCellsY->setText(QString::fromStdString(Prefs.NumCellsY));
  MetalLossBox->setCurrentIndex(MetalLossNumber(Prefs.MetalLoss));
}

void TSettingsDialog::FormShow() {
  shownPrefs_ = Prefs;
  okCarriesResult_ = true;
  EditMinHeight->setText(General(Prefs.MinDisplayHeight));
  EditMaxHeight->setText(General(Prefs.MaxDisplayHeight));
  EditSubstrateThickness->setText(General(Prefs.AssuraSubstrateThickness));
  EditSubstrateEpsilon->setText(General(Prefs.AssuraSubstrateEpsilon));
  EditSubstrateConductivity->setText(General(Prefs.AssuraSubstrateConductivity));
  EditViaConductivity->setText(General(Prefs.AssuraViaConductivity));
  // Radio buttons of one group cannot all be unchecked while exclusive.
  for (QRadioButton* radio : {RadioFixed, RadioProportional, RadioSemi}) {
    radio->setAutoExclusive(false);
    radio->setChecked(false);
  }
  if (Prefs.DisplayMode == TDisplayMode::Fixed) RadioFixed->setChecked(true);
  if (Prefs.DisplayMode == TDisplayMode::Proportional) RadioProportional->setChecked(true);
  if (Prefs.DisplayMode == TDisplayMode::SemiProportional) RadioSemi->setChecked(true);
  for (QRadioButton* radio : {RadioFixed, RadioProportional, RadioSemi})
    radio->setAutoExclusive(true);
  // Prefs hold what the last OK (or the stored preferences) gave them, so
  // these controls show what they last held after an OK, and their state
  // before the dialog was shown after a Cancel.
  FillKeptControls();
}

bool TSettingsDialog::btnOKClick() {
  try {
    Prefs.MinDisplayHeight = Strict(EditMinHeight);
    Prefs.MaxDisplayHeight = Strict(EditMaxHeight);
    Prefs.AssuraSubstrateThickness = Strict(EditSubstrateThickness);
    Prefs.AssuraSubstrateEpsilon = Strict(EditSubstrateEpsilon);
    Prefs.AssuraSubstrateConductivity = Strict(EditSubstrateConductivity);
    Prefs.AssuraViaConductivity = Strict(EditViaConductivity);
  } catch (const std::exception& e) {
    prompts_.ShowError(this, "Plystack", QString::fromUtf8(e.what()));
    return false;
  }
  if (RadioFixed->isChecked())
    Prefs.DisplayMode = TDisplayMode::Fixed;
  else if (RadioProportional->isChecked())
    Prefs.DisplayMode = TDisplayMode::Proportional;
  else if (RadioSemi->isChecked())
    Prefs.DisplayMode = TDisplayMode::SemiProportional;
  return true;
}

bool TSettingsDialog::CanClose() {
  try {
    for (const QLineEdit* edit :
         {EditMinHeight, EditMaxHeight, EditCellsizeX, EditCellsizeY, EditSubstrateThickness,
          EditSubstrateEpsilon, EditSubstrateConductivity, EditViaConductivity})
      (void)Strict(edit);
  } catch (const std::exception& e) {
    prompts_.ShowInfo(this, "Settings", "Property error: " + QString::fromUtf8(e.what()));
    okCarriesResult_ = false;
    return false;
  }
  return true;
}

void TSettingsDialog::OKButtonClick() {
  const bool parsed = btnOKClick();
  // After a refused close, OK closes only when btnOKClick succeeded; before,
  // the close check runs either way (and then reports the failing field too).
  if (!parsed && !okCarriesResult_) return;
  if (!CanClose() || !parsed) return;
  Prefs.CellSizeX = EditCellsizeX->text().toStdString();
  Prefs.CellSizeY = EditCellsizeY->text().toStdString();
  Prefs.NumCellsX = EditNumCellsX->text().toStdString();
  Prefs.NumCellsY = EditNumCellsY->text().toStdString();
  Prefs.MetalLoss = MetalLossFromNumber(MetalLossBox->currentIndex(), Prefs.MetalLoss);
  shownPrefs_ = Prefs;
  accept();
}

void TSettingsDialog::reject() {
  if (!CanClose()) return;
  // Discard everything done since the dialog was shown, including fields a
  // refused OK had already parsed, the cell texts and the metal-loss choice.
  Prefs = shownPrefs_;
  FormShow();
  QDialog::reject();
}

void TSettingsDialog::showEvent(QShowEvent* event) {
  FormShow();
  QDialog::showEvent(event);
}
