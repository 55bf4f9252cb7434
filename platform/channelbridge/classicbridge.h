// A plug-in written to the classic channel interface (VirtualChannelEntry), entered by a host
// that offers the extended one (VirtualChannelEntryEx). FreeRDP hosts a channel add-in of a
// stock client through the extended interface, and FreeRDP 3 loads classic entries only through
// it at the moment it asks for channels (before 3.14.1 its classic VirtualChannelInit fails
// there). The bridge hands the plug-in classic entry points and translates each call between
// the two interfaces. Every session keeps its own translation record, found again through the
// handles and the user parameter the host passes back, so several sessions in one process stay
// apart; the record goes with the session's terminate event.
#pragma once

#include <freerdp/svc.h>

namespace krv {

// Enters `plugin` for one session of the host whose extended entry points and init handle are
// given, as the host's call of VirtualChannelEntryEx does. Returns what the plug-in's entry
// returned. Call it from inside the host's VirtualChannelEntryEx call.
BOOL EnterClassicPlugin(PVIRTUALCHANNELENTRY plugin, PCHANNEL_ENTRY_POINTS_EX host,
                        PVOID hostInitHandle);

// An extended entry for FreeRDP's freerdp_channels_client_load_ex that enters the classic entry
// given there as its data. FreeRDP loads one extended entry once per session, so each of the
// plug-ins of one session needs its own: `index` 0 to kClassicEntries - 1; null beyond.
constexpr int kClassicEntries = 4;
PVIRTUALCHANNELENTRYEX ClassicEntryThroughData(int index);

} // namespace krv
