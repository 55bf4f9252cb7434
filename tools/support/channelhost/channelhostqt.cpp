/*
 * Lets Qt programs drive the channel host with byte arrays, run a call on a second thread while
 * the calling thread handles events, and collect message boxes in place of showing them.
 */
#include "tools/support/channelhost/channelhostqt.h"

#include <QCoreApplication>
#include <atomic>
#include <thread>

namespace krvhost {

void Chunk(ChannelHost& host, const QByteArray& data, UINT32 total, UINT32 flags) {
    host.Chunk(data.constData(), static_cast<UINT32>(data.size()), total, flags);
}

void Send(ChannelHost& host, const QByteArray& message, qsizetype chunkSize) {
    host.Send(message.constData(), static_cast<std::size_t>(message.size()),
              static_cast<std::size_t>(chunkSize));
}

void CallFromHostThread(const std::function<void()>& call) {
    std::atomic<bool> done = false;
    std::thread session([&] {
        call();
        // Set last, because the loop below ends on it. `call` must not throw: an exception leaving
        // the thread would end the process.
        done = true;
    });
    // Joining at once would block this thread, and a call waiting for a window to be answered here
    // would never return.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    session.join();
}

MessageBoxes::MessageBoxes(bool answer) {
    // The handler holds `this`, which is why the object cannot be copied and its destructor must
    // replace the handler.
    SetMessageBoxHandler([this, answer](TMessageBoxKind kind, const QString& text) {
        const std::lock_guard lock(mutex_);
        boxes_.append({kind, text});
        return answer;
    });
}

MessageBoxes::~MessageBoxes() {
    SetMessageBoxHandler({});
}

QList<MessageBoxes::Box> MessageBoxes::Boxes() const {
    const std::lock_guard lock(mutex_);
    return boxes_;
}

QStringList MessageBoxes::Texts() const {
    const std::lock_guard lock(mutex_);
    QStringList texts;
    for (const Box& box : boxes_)
        texts << box.text;
    return texts;
}

void MessageBoxes::Clear() {
    const std::lock_guard lock(mutex_);
    boxes_.clear();
}

} // namespace krvhost
