// The runtime folder of a program (XDG_RUNTIME_DIR): a login session names one that is the
// user's alone, and Qt warns on standard error, in every run, when it is missing or unfit. A
// program started outside such a session (by a service, over a plain remote shell, in a test)
// sets one up itself before its application object exists.
#pragma once

#include <QString>

namespace krv {

// True for a folder Qt takes as a runtime folder without a word: an absolute path to a folder
// owned by this user with mode 0700.
bool IsUsableRuntimeFolder(const QString& path);

// Keeps a usable XDG_RUNTIME_DIR; otherwise points it at a private folder of this user's in the
// temporary folder (made with mode 0700, or mended to it when it is the user's already). Call
// before the application object is created. Returns the folder in use, empty when none could be
// had (the environment is left as it was).
QString UsePrivateRuntimeFolder();

} // namespace krv
