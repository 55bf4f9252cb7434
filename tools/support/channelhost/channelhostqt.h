// The channel host (channelhost.h) in programs built on Qt: messages held in a QByteArray, a
// call made from a session thread of the host's while the GUI thread goes on, and the message
// boxes of a plug-in linked into the program, read through its box handler.
#pragma once

#include "shared/ulib.h"
#include "tools/support/channelhost/channelhost.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

namespace krvhost {

// One chunk of a `total`-byte message, and a whole message in chunks (ChannelHost::Send).
void Chunk(ChannelHost& host, const QByteArray& data, UINT32 total, UINT32 flags);
void Send(ChannelHost& host, const QByteArray& message,
          qsizetype chunkSize = ChannelHost::kDefaultChunk);

// Runs `call` on a thread of its own, as a remote-desktop client calls a plug-in from a
// session's thread, while this (the GUI) thread handles events, so that the windows the call
// brings can be looked at and answered; returns when the call has.
void CallFromHostThread(const std::function<void()>& call);

// While it lives, every message box of the plug-in (linked into this program, so that its box
// handler is this program's) is recorded instead of shown, and answered with `answer`. From any
// thread.
class MessageBoxes {
public:
    struct Box {
        TMessageBoxKind kind;
        QString text;
    };

    explicit MessageBoxes(bool answer = true);
    // The boxes are shown again.
    ~MessageBoxes();
    MessageBoxes(const MessageBoxes&) = delete;
    MessageBoxes& operator=(const MessageBoxes&) = delete;

    // The boxes since the start or the last Clear, oldest first.
    QList<Box> Boxes() const;
    QStringList Texts() const;
    void Clear();

private:
    mutable std::mutex mutex_;
    QList<Box> boxes_;
};

} // namespace krvhost
