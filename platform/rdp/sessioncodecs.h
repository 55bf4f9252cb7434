// The decoders a session keeps. FreeRDP's connection sequence makes every decoder it has at
// each connect and reconnect, several of them with buffers of the desktop's size (FreeRDP 3
// zero-fills them, so they take memory at once), the thread pools of RemoteFX besides. A session
// of this control draws only what the server sends without the graphics pipeline and without
// RemoteFX, neither of which it announces: bitmaps (interleaved and planar), surface bits and
// orders. So it keeps those decoders and frees the rest, and its planar decoder grows with the
// bitmaps it is given instead of being made for the whole desktop.
#pragma once

#include <freerdp/freerdp.h>
#include <freerdp/graphics.h>

namespace krv {

// What a session knows of its decoders (kept in its FreeRDP context).
struct SessionCodecs {
    // The size the planar decoder holds buffers for; 0 × 0 while the session does not know it.
    UINT32 planarWidth;
    UINT32 planarHeight;
    // FreeRDP's GDI's bitmap decoding, which the session's own wraps.
    pBitmap_Decompress engineDecompress;
};

// Before each connect or reconnect: FreeRDP makes its decoders afresh, of a size the session no
// longer knows.
void ForgetCodecs(SessionCodecs& codecs);

// After each connect and reconnect, on the session's thread: frees the decoders of the graphics
// pipeline and of RemoteFX (when the settings do not ask for them) and gives the planar decoder
// buffers of one tile (64 × 64) in place of the desktop's. The session can always go on: when a
// smaller decoder cannot be made, FreeRDP's stays.
void KeepUsedCodecs(rdpContext* context, SessionCodecs& codecs);

// Once the session's GDI is set up: every bitmap is decoded by GDI as before, once the planar
// decoder holds buffers for its size (a larger one is made first). A planar bitmap larger than
// the desktop, or one no decoder can be made for, is refused.
void RegisterBitmapDecoding(rdpContext* context, SessionCodecs& codecs);

} // namespace krv
