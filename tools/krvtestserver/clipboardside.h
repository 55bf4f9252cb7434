// The server's side of the shared clipboard (cliprdr): offers the client data one piece after
// the other, each once the client has fetched the one before, and prints what the client does
// ("clipboard-formats IDS", "clipboard-sent FORMAT BYTES", and "clipboard-data HEX" of the text
// the client offers, when asked to fetch it).
#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <freerdp/server/cliprdr.h>

struct ClipboardOptions {
    // Offered to the client in this order, as (format id, bytes exactly as sent).
    std::vector<std::pair<std::uint32_t, QByteArray>> offers;
    bool printClient = false; // fetch and print the text the client offers

    // The session starts the clipboard at all.
    bool Wanted() const { return !offers.empty() || printClient; }
};

class ClipboardSide {
public:
    explicit ClipboardSide(const ClipboardOptions& options) : options_(options) {}
    ClipboardSide(const ClipboardSide&) = delete;
    ClipboardSide& operator=(const ClipboardSide&) = delete;
    // Stops the clipboard's thread.
    ~ClipboardSide();

    // Starts the clipboard's thread on the session's channel manager `vcm` once the client has
    // joined "cliprdr"; false when FreeRDP cannot.
    bool Start(HANDLE vcm, rdpContext* session);

private:
    struct Callbacks; // FreeRDP's, on the clipboard's thread: the only one that touches the state

    UINT offerNext();

    const ClipboardOptions& options_;
    CliprdrServerContext* context_ = nullptr;
    std::size_t next_ = 0;     // the next offer
    bool offering_ = false;    // an offer is out and not fetched yet
    bool initialised_ = false; // the client's first format list has come
};
