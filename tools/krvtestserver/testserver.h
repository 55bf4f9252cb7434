// An RDP server for tests and demonstrations: accepts clients over TLS one after the other,
// draws a plain desktop with a line of text, writes message files to channel "KRVRdp" once a
// session is active (or shows a firm's ticketing screen whose buttons write theirs when
// clicked), and ends each session the way it is asked to. It prints the channels the client
// joined, the keyboard layout it announced and the input it sent, can share a clipboard with it
// and show it pointer shapes. The parts: serveroptions (the command line), peersession (a
// session's life), channelsender, clipboardside, pointershapes, testdesktop, ticketingscreen.
#pragma once

#include "tools/krvtestserver/serveroptions.h"

// Checks the certificate and key, listens, prints "listening PORT" and serves the sessions;
// prints progress lines on standard output. Returns the exit status.
int RunTestServer(const TestServerOptions& options);
