#include "ui/DocWindowPlace.h"

#include <QMdiSubWindow>
#include <QSettings>
#include <QWidget>

namespace {
// An integer setting; false when it is missing or not an integer.
bool ReadInt(QSettings& s, const QString& key, int& value) {
  const QVariant v = s.value(key);
  if (!v.isValid()) return false;
  bool ok = false;
  const int i = v.toInt(&ok);
  if (!ok) return false;
  value = i;
  return true;
}
}  // namespace

QWidget* PlaceTarget(QWidget* w) {
  if (!w) return nullptr;
  if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget())) return sub;
  return w;
}

void ReadWindowPlace(QWidget* target, const QString& prefix) {
  if (!target) return;
  QSettings s("Varnholt", "plyfile");
  s.beginGroup("Window");
  int v = 0;
  if (!ReadInt(s, prefix + "xpos", v)) return;
  target->move(v, target->pos().y());
  if (!ReadInt(s, prefix + "ypos", v)) return;
  target->move(target->pos().x(), v);
  if (!ReadInt(s, prefix + "ysize", v)) return;
  target->resize(target->width(), v);
  if (!ReadInt(s, prefix + "xsize", v)) return;
  target->resize(v, target->height());
}

void WriteWindowPlace(QWidget* target, const QString& prefix) {
  if (!target || target->isMinimized() || target->isMaximized()) return;
  QSettings s("Varnholt", "plyfile");
  s.beginGroup("Window");
  s.setValue(prefix + "xpos", target->pos().x());
  s.setValue(prefix + "ypos", target->pos().y());
  s.setValue(prefix + "xsize", target->width());
  s.setValue(prefix + "ysize", target->height());
}
