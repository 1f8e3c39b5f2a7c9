#pragma once

#include <QString>

// The texts that name the program to users and servers.
QString productName();
QString versionString();
// major + minor / 100 + release / 100000, compared with offered updates.
double versionNumber();
double versionNumberOf(const QString &version);
QString osName();
// "%1/%2 (Qt/%3) (%4)": product name with blanks as "-", version, Qt, system.
QString userAgent();
