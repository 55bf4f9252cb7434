// FreeRDP's callbacks of a session, each passed on to the session it belongs to: the steps of
// the connection, channel data, painting and the server's pointer shapes.
#pragma once

#include "platform/rdp/sessioncodecs.h"

#include <freerdp/client.h>
#include <freerdp/freerdp.h>

namespace krv {

class RdpSession;

// The context FreeRDP makes for a session: FreeRDP's own, then the session it belongs to and
// what it knows of its decoders.
struct SessionContext {
    rdpClientContext common;
    RdpSession* session;
    SessionCodecs codecs;
};

// Sets the connection's callbacks on a new instance (the entry points' ClientNew).
BOOL SessionClientNew(freerdp* instance, rdpContext* context);

// Channel data from the server, handed to the session before the engine handles it.
BOOL SessionReceiveChannelData(freerdp* instance, UINT16 channelId, const BYTE* data, size_t size,
                               UINT32 flags, size_t totalSize);

// Painting and the server's pointer shapes, once the session's GDI is set up.
void RegisterSessionDrawing(rdpContext* context);

} // namespace krv
