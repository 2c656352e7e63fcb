// What the running program knows about itself: its version, the day it was
// built and the project's address. The build system sets the values.
#pragma once

#include <QString>
#include <QUrl>

QString PlystackVersion();
// The build day as YYYY-MM-DD (UTC; SOURCE_DATE_EPOCH when set, so package
// builds are reproducible).
QString PlystackBuildDate();
QUrl PlystackHomepage();
