#pragma once

#include <QString>

// A file's location as editing systems read it, percent-encoded UTF-8: "file:///shoot/A%20001.mov".
QString fileUrl(const QString& path);
// The same with the host named, as FCP7 XML writes it: "file://localhost/shoot/A%20001.mov".
QString localhostUrl(const QString& path);
