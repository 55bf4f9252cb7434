// libKRVRdp-client.so: the channel add-in through which a stock FreeRDP client (2.11 or 3) loads
// our plug-in. Such a client (`xfreerdp /vc:KRVRdp`, `xfreerdp3 /vc:KRVRdp`, the static virtual
// channel field of a client built on FreeRDP) looks for lib<name>-client.so in its FreeRDP's
// add-in folder and calls its extended entry point VirtualChannelEntryEx. This library loads
// krvrdpplugin.so and enters the plug-in's classic VirtualChannelEntry through the classic
// bridge (platform/channelbridge), which translates each call between the two interfaces.
#pragma once

#include <freerdp/svc.h>

// The plug-in library: beside this add-in when it lies there (a build's folder, a portable
// installation), else in the installation folder the build names.
const char* AddinPluginPath();

extern "C" BOOL VCAPITYPE VirtualChannelEntryEx(PCHANNEL_ENTRY_POINTS_EX pEntryPointsEx,
                                                PVOID pInitHandle);
