#include "ui/ObjectDialogs.h"

#include "ui/DielectricDlg.h"
#include "ui/MetalDlg.h"
#include "ui/ViaDlg.h"

TQtObjectDialogs::TQtObjectDialogs(TDielectricDialog& dielectricDialog, TMetalDialog& metalDialog,
                                   TViaDialog& viaDialog)
    : dielectricDialog_(dielectricDialog), metalDialog_(metalDialog), viaDialog_(viaDialog) {}

bool TQtObjectDialogs::EditDielectric(QWidget*, TDielectric& dielectric) {
  dielectricDialog_.initFromDielectric(&dielectric);
  return dielectricDialog_.exec() == QDialog::Accepted;
}

bool TQtObjectDialogs::EditMetal(QWidget*, TMetal& metal, const Tmatl& matl) {
  metalDialog_.initValues(&metal, &matl);
  return metalDialog_.exec() == QDialog::Accepted;
}

bool TQtObjectDialogs::EditVia(QWidget*, TVia& via, Tmatl& matl) {
  viaDialog_.initValues(&via, &matl);
  return viaDialog_.exec() == QDialog::Accepted;
}

TSplitAnswer TQtObjectDialogs::AskSplit(QWidget* parent, bool metalEnabled) {
  return askSplit ? askSplit(parent, metalEnabled) : TSplitAnswer{};
}
