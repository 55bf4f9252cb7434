// Where the programs find the files they write: the settings file, the cached configuration,
// the language file, the certificate store and downloads. An installation folder the user may
// write to (the portable layout) keeps them beside the programs; a folder the user may not
// write to (a packaged installation) sends them to the user's own folder. The client and the
// plug-in, in our client or in a stock remote-desktop client, find them through these
// functions, so they always agree.
#pragma once

#include <QString>

// The name of the per-user folder below the user's data folder.
inline constexpr const char* UserFolderName = "krvclient";

// The language file the client downloads.
inline constexpr const char* ClientLangFileName = "krvclient.lang.ini";

// True when the user may create files in `folder`.
bool IsFolderWritable(const QString& folder);

// $XDG_DATA_HOME/krvclient, by default (or when it is not an absolute path)
// ~/.local/share/krvclient.
QString UserDataFolder();

// The folder of the written files for an installation folder: that folder itself when the user
// may write there, else UserDataFolder().
QString WritableFolder(const QString& installFolder);

// Where one of those files is read from: from WritableFolder(); while the user has no copy
// there yet, the installation folder's own copy (one the administrator put there) when it
// exists.
QString InstalledFile(const QString& installFolder, const QString& name);

// The settings file "krvclient.ini" of an installation folder (InstalledFile's rule).
QString SettingsFilePath(const QString& installFolder);

// The language file a plug-in in `pluginFolder` applies: the host program's own (named after
// the host, beside it or in the user's copy) when there is one, else the client's.
QString PluginLangFilePath(const QString& pluginFolder);
