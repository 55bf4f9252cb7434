// The plug-in's entry and its channel's lifecycle: one set of state per VirtualChannelEntry call
// (one per session), found again through the init and open handles the host passes back. The
// entry hands each chunk of data to the channel's buffer (ureassembly), which hands complete
// messages to content dispatch (ucontent), which hands documents to the session's outputs
// (uoutputs).
#pragma once

#include "plugin/ureassembly.h"

#include <QString>
#include <freerdp/svc.h>

#include <array>
#include <cstdint>

// The name of the one channel.
inline constexpr const char* ChannelName = "KRVRdp";

// The return-code texts 0..17, filled when the library is loaded.
extern std::array<QString, 18> ChannelReturnCodeTexts;

// The folder of the plug-in library, and its settings file: beside it, or in the user's own
// folder when the library's folder is not the user's to write (ufolders.h).
QString PluginFolder();
QString PluginSettingsFile();

// Reads the language from the plug-in's settings file, applies the language file of the host
// program (the client's, in a host that has none) and fills ChannelReturnCodeTexts. Runs once, at
// the first VirtualChannelEntry, before anything else of the library is used.
void InitializePlugin();

extern "C" BOOL VCAPITYPE VirtualChannelEntry(PCHANNEL_ENTRY_POINTS pEntryPoints);

void VCAPITYPE ChannelInitEvent(LPVOID pInitHandle, UINT event, LPVOID pData, UINT dataLength);
void VCAPITYPE ChannelOpenEvent(DWORD openHandle, UINT event, LPVOID pData, UINT32 dataLength,
                                UINT32 totalLength, UINT32 dataFlags);

// How many sessions are alive (for tests).
int LiveSessionCount();
