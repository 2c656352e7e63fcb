#include "ui/BuildInfo.h"

#ifndef PLYSTACK_VERSION
#define PLYSTACK_VERSION "0.0.0"
#endif
#ifndef PLYSTACK_BUILD_DATE
#define PLYSTACK_BUILD_DATE "unknown"
#endif
#ifndef PLYSTACK_HOMEPAGE_URL
#define PLYSTACK_HOMEPAGE_URL "https://github.com/plystack/plystack"
#endif

QString PlystackVersion() { return QStringLiteral(PLYSTACK_VERSION); }
QString PlystackBuildDate() { return QStringLiteral(PLYSTACK_BUILD_DATE); }
QUrl PlystackHomepage() { return QUrl(QStringLiteral(PLYSTACK_HOMEPAGE_URL)); }
