// The life of one client's session: TLS (and NLA when asked) with the server's certificate, the
// desktop picture once the session is active, the messages on the channel, the clipboard and
// pointer shapes when asked, the client's input printed as it comes, the ticketing screen's
// buttons, and the end the options ask for. Prints "connected", "active", "keyboard-layout",
// "channels ...", then what happens, and "ended".
#pragma once

#include "tools/krvtestserver/serveroptions.h"

struct rdp_freerdp_peer;

// Serves the client `peer` until its session ends, and frees it. Returns 0, or 1 when the
// session could not start or a message could not be written.
int ServePeer(const TestServerOptions& options, rdp_freerdp_peer* peer);
