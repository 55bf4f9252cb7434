// libKRVRdp-client.so: the channel add-in through which a stock FreeRDP 2 client loads our
// plug-in. Such a client (`xfreerdp /vc:KRVRdp`, the static virtual channel field of a client
// built on FreeRDP) looks for lib<name>-client.so in FreeRDP's add-in folder and calls its
// extended entry point VirtualChannelEntryEx. This library loads krvrdpplugin.so and hands the
// session to the plug-in's classic VirtualChannelEntry, translating each call between the two
// interfaces. Every session keeps its own translation record, found again through the handles
// and the user parameter FreeRDP passes back, so several sessions in one process stay apart.
#pragma once

#include <freerdp/svc.h>

// The plug-in library: beside this add-in when it lies there (a build's folder, a portable
// installation), else in the installation folder the build names.
const char* AddinPluginPath();

extern "C" BOOL VCAPITYPE VirtualChannelEntryEx(PCHANNEL_ENTRY_POINTS_EX pEntryPointsEx,
                                                PVOID pInitHandle);
