#include "tools/krvtestserver/serveroptions.h"

#include <QFile>
#include <QtEndian>

#include <freerdp/channels/cliprdr.h>

#include <climits>

using krvtool::UsageError;

namespace {

QByteArray readFile(const QString& name) {
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        throw UsageError(QStringLiteral("cannot read ") + name);
    return file.readAll();
}

TestServerOptions::End end(const QString& text, std::uint32_t& errorInfo) {
    if (text == u"logoff")
        return TestServerOptions::End::Logoff;
    if (text == u"drop")
        return TestServerOptions::End::Drop;
    bool ok = false;
    if (text.startsWith(u"error="))
        errorInfo = text.mid(6).toUInt(&ok, 0);
    if (!ok)
        throw UsageError(
            QStringLiteral("--end takes logoff, drop or error=CODE, not \"%1\"").arg(text));
    return TestServerOptions::End::Error;
}

// The offers in the order given, --clipboard-text and --clipboard-data in turns.
std::vector<std::pair<std::uint32_t, QByteArray>> clipboardOffers(const krvtool::Arguments& a) {
    std::vector<std::pair<std::uint32_t, QByteArray>> offers;
    for (const auto& [name, value] : a.All({"--clipboard-text", "--clipboard-data"})) {
        if (name == u"--clipboard-text") {
            // Offered as CF_UNICODETEXT: UTF-16LE with its terminator.
            QByteArray data((value.size() + 1) * 2, '\0');
            qToLittleEndian<char16_t>(value.utf16(), value.size(), data.data());
            offers.emplace_back(CF_UNICODETEXT, data);
            continue;
        }
        // FORMAT:FILE: the file's bytes as they are, offered as that format.
        bool ok = false;
        const std::uint32_t format = value.section(u':', 0, 0).toUInt(&ok, 0);
        if (!ok || !value.contains(u':'))
            throw UsageError(
                QStringLiteral("--clipboard-data takes FORMAT:FILE, not \"%1\"").arg(value));
        offers.emplace_back(format, readFile(value.section(u':', 1)));
    }
    return offers;
}

DesktopOptions desktopOptions(const krvtool::Arguments& a) {
    DesktopOptions desktop;
    desktop.label = a.Value("--label");
    desktop.pictureFile = a.Value("--picture-file");
    desktop.endFile = a.Value("--end-on");
    desktop.framesSeconds = static_cast<int>(a.Integer("--frames", 1, 1000, 0));
    desktop.framesPerSecond =
        static_cast<int>(a.Integer("--fps", 1, 1000, desktop.framesPerSecond));
    desktop.planarTile = static_cast<int>(a.Integer("--planar-tiles", 4, 1024, 0));
    return desktop;
}

TicketingOptions ticketingOptions(const krvtool::Arguments& a) {
    TicketingOptions ticketing;
    ticketing.title = a.Value("--screen");
    for (const auto& button : a.All({"--button"})) {
        const QString& value = button.second;
        const qsizetype separator = value.indexOf(u'=');
        if (separator <= 0)
            throw UsageError(QStringLiteral("--button needs CAPTION=MESSAGE_FILE"));
        ticketing.buttons.push_back({value.left(separator), readFile(value.mid(separator + 1))});
    }
    return ticketing;
}

} // namespace

krvtool::Usage TestServerUsage() {
    return krvtool::Usage{
        .program = QStringLiteral("krvtestserver"),
        .description = QStringLiteral(
            "An RDP server for tests and demonstrations. It accepts clients over TLS one after "
            "the other, shows each a desktop picture (or a firm's ticketing screen), writes "
            "every MESSAGE_FILE to the channel \"KRVRdp\" once the session is active, and ends "
            "the session as --end says. It prints a line for what happens: \"listening PORT\" "
            "once it takes connections, then \"connected\", \"active\", the security layer chosen "
            "(\"security nla\", \"tls\" or \"rdp\"), the channels the client "
            "joined, its keyboard layout, \"sent BYTES\" for each message, the client's input "
            "(\"key\", \"unicode\", \"mouse\") and \"ended\"."),
        .options =
            {{"--host", "ADDRESS", "the IPv4 address to listen on; default 127.0.0.1"},
             {"--port", "P",
              "the port, 0 to 65535; 0 (the default) takes any free one, which the \"listening\" "
              "line names"},
             {"--cert", "FILE",
              "the server's TLS certificate (PEM); required unless --silent, and checked with "
              "its key before the server listens"},
             {"--key", "FILE", "the certificate's private key (PEM); required unless --silent"},
             {"--chunk-size", "N",
              "bytes per channel chunk, 8 to 16256; default 16256, the largest"},
             {"--end", "HOW",
              "how the server ends each session --after milliseconds after it is active: "
              "logoff (the user logged off), drop (the connection cut without a word) or "
              "error=CODE (that error info sent, then the session closed); default: the client "
              "ends it"},
             {"--after", "MS", "the wait before --end, 0 or more milliseconds; default 1000"},
             {"--sessions", "N",
              "clients served one after the other before the server ends, 1 or more (a client "
              "that reconnects comes back as the next); default 1"},
             {"--nla", "USER:PASSWORD",
              "network level authentication (NTLM) against this one account"},
             {"--silent", "", "accept connections and never answer: a server that hangs"},
             {"--refuse-logon", "",
              "refuse every logon as a server that checks the password itself does: the "
              "connection ends where the logon is checked, with no reason and before any "
              "picture (prints \"refusing logon\"); each refusal counts as a session"},
             {"--clipboard-text", "TEXT",
              "offer TEXT on the shared clipboard (as Unicode text); with --clipboard-data, may "
              "be given more than once: the offers go in order, each once the client fetched "
              "the one before"},
             {"--clipboard-data", "FORMAT:FILE",
              "offer the bytes of FILE as they are, as clipboard format FORMAT (a number)"},
             {"--print-clipboard", "", "fetch the text the client offers and print it in hex"},
             {"--pointers", "",
              "show a pointer shape of the server's, then at each key pressed no pointer, the "
              "arrow and the shape from the client's cache"},
             {"--label", "TEXT",
              "draw TEXT large on the desktop, whose colour comes from it, with marked corners"},
             {"--picture-file", "FILE", "write the first desktop picture to FILE (PNG)"},
             {"--frames", "SECONDS",
              "send full-screen pictures for that long, 1 to 1000, a second after the first "
              "(for benchmarks)"},
             {"--fps", "N", "pictures per second with --frames, 1 to 1000; default 30"},
             {"--planar-tiles", "SIDE",
              "send the first picture as planar-compressed bitmaps of SIDE x SIDE pixels, 4 to "
              "1024, instead of surface bits"},
             {"--end-on", "FILE", "end the session (as --end says) only once FILE exists"},
             {"--screen", "TITLE", "the firm's name at the top of its ticketing screen"},
             {"--button", "CAPTION=MESSAGE_FILE",
              "a button of the ticketing screen whose click writes MESSAGE_FILE to the channel; "
              "once per button, in order"}},
        .operands = {{"MESSAGE_FILE",
                      "a channel message (as krvsend writes it), written once the session is "
                      "active, in order",
                      true, true}},
        .exitStatuses = {{0, "every session was served and its messages written"},
                         {1, "the certificate or key cannot be used, the port cannot be taken, "
                             "or a session failed"}}};
}

TestServerOptions ReadTestServerOptions(const krvtool::Arguments& a) {
    TestServerOptions options;
    options.host = a.Value("--host", options.host);
    options.port = static_cast<std::uint16_t>(a.Integer("--port", 0, 65535, 0));
    options.certificateFile = a.Value("--cert");
    options.keyFile = a.Value("--key");
    options.chunkSize = static_cast<std::uint32_t>(
        a.Integer("--chunk-size", 8, TestServerOptions::kLargestChunkSize, options.chunkSize));
    if (a.Has("--end"))
        options.end = end(a.Value("--end"), options.errorInfo);
    options.afterMs = static_cast<int>(a.Integer("--after", 0, INT_MAX, options.afterMs));
    options.sessions = static_cast<int>(a.Integer("--sessions", 1, INT_MAX, options.sessions));
    options.nlaAccount = a.Value("--nla");
    if (a.Has("--nla") && !options.nlaAccount.contains(u':'))
        throw UsageError(QStringLiteral("--nla takes USER:PASSWORD"));
    options.silent = a.Has("--silent");
    options.refuseLogon = a.Has("--refuse-logon");
    options.clipboard.offers = clipboardOffers(a);
    options.clipboard.printClient = a.Has("--print-clipboard");
    options.pointers = a.Has("--pointers");
    options.desktop = desktopOptions(a);
    options.ticketing = ticketingOptions(a);
    for (const QString& file : a.Operands())
        options.messages.push_back(readFile(file));
    if (!options.silent && (options.certificateFile.isEmpty() || options.keyFile.isEmpty()))
        throw UsageError(QStringLiteral("--cert and --key are required"));
    return options;
}
