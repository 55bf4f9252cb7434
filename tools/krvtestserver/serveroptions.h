// krvtestserver's command line: every option explained in one usage, and read into the
// options of the server and of each of its parts (the desktop, the ticketing screen, the
// clipboard). Message files are read here, so that a file that cannot be read stops the server
// before it listens.
#pragma once

#include "tools/krvtestserver/clipboardside.h"
#include "tools/krvtestserver/testdesktop.h"
#include "tools/krvtestserver/ticketingscreen.h"
#include "tools/support/tooloptions.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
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
    int sessions = 1;         // clients served one after the other before the server ends
    bool silent = false;      // accept TCP and never answer (a server that hangs)
    bool refuseLogon = false; // end each connection where the logon is checked, without a word
    QString nlaAccount;       // "USER:PASSWORD" turns network level authentication on
    QString nlaSamFile;       // where that account is written for NTLM
    std::vector<QByteArray> messages;
    ClipboardOptions clipboard;
    bool pointers = false;      // show pointer shapes, the next one at each key pressed
    DesktopOptions desktop;     // the pictures shown and when the session may end
    TicketingOptions ticketing; // a ticketing screen whose buttons send their messages
};

// The usage: what --help prints and a bad command line shows.
krvtool::Usage TestServerUsage();

// The options of a command line read by TestServerUsage(); a krvtool::UsageError for a value
// it cannot take or a file it cannot read.
TestServerOptions ReadTestServerOptions(const krvtool::Arguments& arguments);
