// An RDP server for tests and demonstrations: accepts one client over TLS, draws a plain desktop
// with a line of text, writes message files to channel "KRVRdp" once the session is active (or
// shows a firm's ticketing screen whose buttons write theirs when clicked), and ends the session
// the way it is asked to. It prints the channels the client joined, the
// keyboard layout it announced and the input it sent, can share a clipboard with it and show it
// pointer shapes.
#pragma once

#include "testdesktop.h"
#include "ticketingscreen.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

struct TestServerOptions {
    enum class End { None, Logoff, Drop, Error };
    static constexpr std::uint32_t kLargestChunkSize = 16256; // the largest the protocol allows

    QString host = QStringLiteral("127.0.0.1");
    std::uint16_t port = 0; // 0: any free port, printed as "listening PORT"
    QString certificateFile;
    QString keyFile;
    // Bytes per channel chunk, 8 to 16256: by default the largest, which our client (on
    // FreeRDP) takes whenever the server offers it. FreeRDP's server library keeps nothing of
    // the size a client's capabilities name, so the server cannot follow another client's.
    std::uint32_t chunkSize = kLargestChunkSize;
    End end = End::None;
    std::uint32_t errorInfo = 0; // with End::Error
    int afterMs = 1000;
    int sessions = 1;    // clients served one after the other before the server ends
    bool silent = false; // accept TCP and never answer (a server that hangs)
    QString nlaAccount;  // "USER:PASSWORD" turns network level authentication on
    QString nlaSamFile;  // where that account is written for NTLM
    std::vector<QByteArray> messages;
    // Clipboard (cliprdr): data offered to the client one after the other, each once the client
    // has fetched the one before, as (format id, bytes exactly as sent).
    std::vector<std::pair<std::uint32_t, QByteArray>> clipboardOffers;
    bool printClipboard = false; // fetch and print the text the client offers
    bool pointers = false;       // show pointer shapes, the next one at each key pressed
    DesktopOptions desktop;      // the pictures shown and when the session may end
    TicketingOptions ticketing;  // a ticketing screen whose buttons send their messages
};

// Parses the command line (without the program name). Empty result and `error` set on bad use.
bool ParseTestServerArguments(const QStringList& arguments, TestServerOptions& options,
                              QString& error);

// Serves one client; prints progress lines on standard output. Returns the exit status.
int RunTestServer(const TestServerOptions& options);
