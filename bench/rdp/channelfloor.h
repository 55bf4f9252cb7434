// The floors of the channel road: the bytes of an RDP round over a loopback socket, plain TCP
// or TLS, handed to the channel plug-in through the same entry points as a remote-desktop
// client hands FreeRDP's chunks. TLS is set up as FreeRDP sets up its own (the same protocol
// versions, options and security level, the RDP server's certificate), so both ends negotiate
// the cipher an RDP session on this machine negotiates, and the sender writes one record per
// chunk, as the server writes one per channel PDU.
#pragma once

#include "tools/support/channelhost/channelhost.h"

#include <QByteArray>
#include <QString>

namespace krvbench {

enum class FloorLink { Tcp, Tls };

struct FloorRun {
    bool ok = false;
    QString tls; // the protocol and cipher a TLS link negotiated ("TLSv1.3 TLS_AES_...")
};

// Sends `count` copies of `message` over a loopback link from a thread of its own and hands
// what arrives to the plug-in in `host`, `chunk` bytes at a time, message by message; the
// receiving end reads as much as has arrived at a time, as FreeRDP's transport does. Over TCP
// the sender writes as much as the socket takes; over TLS one record of `chunk` bytes at a
// time, with `certificateFile` and `keyFile` on the sending side.
FloorRun FeedFloor(krvhost::ChannelHost& host, FloorLink link, const QByteArray& message, int count,
                   int chunk, const QString& certificateFile = QString(),
                   const QString& keyFile = QString());

} // namespace krvbench
