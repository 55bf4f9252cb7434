// The mode of the files the programs write for the user (settings, exports, saved documents,
// printer output to a file): its owner reads and writes it, others may read it at most, and
// never what the umask happens to leave, so a umask of 000 makes nothing world-writable.
#pragma once

#include <QFile>
#include <QString>
#include <cstdio>

class QSaveFile;

namespace krv {

// Owner read and write, others read: 0644.
inline constexpr QFile::Permissions kWrittenFileMode =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;

// The mode a file written to `path` gets: kWrittenFileMode when it is new; a file it replaces
// keeps its owner's read and write and at most its read for others, so a file made private
// stays private and a world-writable one is mended.
QFile::Permissions WrittenFileMode(const QString& path);

// Opens `file` for writing with WrittenFileMode set on it before a byte goes in.
bool OpenForWriting(QSaveFile& file);

// Opens `path` for writing through C stdio, created or truncated. A new file is created with
// kWrittenFileMode, a regular file keeps the rule of WrittenFileMode, and anything else (a
// printer's device) keeps its mode. Null when it cannot be opened.
std::FILE* OpenStreamForWriting(const QString& path);

} // namespace krv
