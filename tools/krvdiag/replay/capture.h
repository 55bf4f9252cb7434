// A captured channel message as the replay host sees it before handing it to a plug-in: whether
// it is whole, and what its envelope and content header say.
#pragma once

#include <QByteArray>
#include <QString>

struct Capture {
    QString file;
    QByteArray bytes;
    // Why the capture cannot be replayed at all (unreadable, empty, cut off); empty when it can.
    QString unusable;
    // Why the plug-in will refuse it although it is whole (not an envelope, corrupt data, a
    // check value that does not match); empty when it is sound.
    QString unsound;
    // From a sound capture: the envelope's document name and the content.
    QString name;
    int kind = -1;
    int copies = 0;
    int autoPrint = 0;
    int raw = 0;
    qint64 payloadSize = 0;
    QByteArray payloadStart; // the first bytes of the payload (a fiscal record is 20)
};

// Reads `file` and checks its envelope by inflating it completely (nothing is kept but the
// content header and the payload's start).
Capture ReadCapture(const QString& file);
