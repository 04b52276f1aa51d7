#pragma once
// Profile files ("[Section]" lines, then "key=value" lines), read and written with the
// usual profile-file rules: section and key names ignore letter case, values are trimmed,
// a missing file or key reads as absent, and writing keeps every other line of the file.
#include <QString>

// The value, or `fallback` when the file, the section or the key is absent.
QString ReadProfileString(const QString &path, const QString &section, const QString &key,
                          const QString &fallback = QString());
// Sets one key, creating the file and the section when needed. Returns false when the file cannot be written.
bool WriteProfileString(const QString &path, const QString &section, const QString &key, const QString &value);
