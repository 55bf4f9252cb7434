// The envelope of a channel message: a gzip-like header that carries the zlib check value of
// the content, an optional document name, raw deflate data and eight ignored bytes.
#pragma once

#include "plugin/umessages.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <zlib.h>

// A failure of the zlib layer: a catalogue key for the user's text, zlib's own words as the
// detail.
class EZDecompressionError : public krv::Error {
public:
    explicit EZDecompressionError(QString key, QStringList args = {}, QString detail = {})
        : krv::Error(krv::ErrorCode::Decompression, std::move(key), std::move(args),
                     std::move(detail)) {}
};

// The inflate limit: the content of one channel message, inflated, may not grow beyond this. A
// raw document passes through a buffer of fixed size whatever its size up to it; a report, a PDF
// document or a fiscal command is held whole. The messages themselves are capped on arrival
// (kMaxMessageSize), and a prepared report's text once more by the report reader
// (kMaxReportTextSize).
inline constexpr qsizetype kMaxInflatedSize = qsizetype(1) << 30;

// Unwraps the envelope at data[0..size), which must outlive the object, and inflates its content a
// piece at a time into memory the caller holds, so that content of any size passes through a
// buffer of fixed size. zlib checks the Adler-32 when the content ends.
class TEnvelopeInflater {
public:
    // Raises EZDecompressionError when the header is not a sound one. The content may not grow
    // beyond `maxSize`.
    TEnvelopeInflater(const char* data, qsizetype size, qsizetype maxSize = kMaxInflatedSize);
    ~TEnvelopeInflater();
    TEnvelopeInflater(const TEnvelopeInflater&) = delete;
    TEnvelopeInflater& operator=(const TEnvelopeInflater&) = delete;

    // The document name in the envelope, read as Windows-1254; empty when it has none.
    const QString& DocumentName() const { return name_; }
    // Writes the next inflated bytes to out[0..room) and returns their count, which is below
    // `room` only when the content ended and its check value matched. Raises
    // EZDecompressionError for damaged data, a check value that does not match and data that
    // ends before the content does (zlib's text as the detail), and for content beyond the
    // limit (with a text that names it).
    qsizetype Read(char* out, qsizetype room);
    // Appends the rest of the content to `output`, growing it as the content comes.
    void ReadAll(QByteArray& output);
    // Inflates the rest of the content through a buffer of fixed size and drops it, so that a
    // damaged message is still told as such.
    void Skip();
    // Lowers the limit once what the content is has been read (its first bytes): from here on
    // the content may not grow beyond `maxSize`, and inflating stops as soon as it would.
    void SetLimit(qsizetype maxSize) { maxSize_ = std::min(maxSize_, maxSize); }
    qsizetype Limit() const { return maxSize_; }
    bool AtEnd() const { return atEnd_; }
    // The count of content bytes read so far.
    qsizetype Produced() const { return produced_; }

private:
    qsizetype inflateInto(char* out, qsizetype room);

    struct Piece {
        const unsigned char* data = nullptr;
        qsizetype length = 0;
    };
    QString name_;
    Piece pieces_[3];
    int piece_ = 0;
    qsizetype deflateLength_ = 0;
    qsizetype statedSize_ = 0;
    qsizetype maxSize_;
    qsizetype produced_ = 0;
    bool atEnd_ = false;
    z_stream stream_{};
};

// Unwraps the envelope at data[0..size) and appends the inflated content to `output`,
// inflating straight from the message (no second copy of the compressed data) and checking
// the Adler-32: the whole content at once. Content dispatch reads it a piece at a time through
// TEnvelopeInflater instead, so that a raw document needs no memory of its size; the readers of
// envelopes are checked against this whole form. Returns the document name (empty when the envelope
// has none). Raises EZDecompressionError for anything that is not a sound envelope (zlib's text as
// the detail), and when the content would grow beyond `maxSize` (with a text that names the limit).
QString GZipDecompress(const char* data, qsizetype size, QByteArray& output,
                       qsizetype maxSize = kMaxInflatedSize);

// The document name in the envelope whose first `size` bytes are at `data` (a message still
// arriving), when those bytes hold the whole header; empty when they do not or it has none.
QString EnvelopeDocumentName(const char* data, qsizetype size);

// Where the deflate data begins in the envelope whose first `size` bytes are at `data`, when
// those bytes hold its whole header; -1 when they do not or are no envelope.
qsizetype EnvelopeDataOffset(const char* data, qsizetype size);

// Whether `data[0..size)` begins an envelope: its signature and a flag byte the envelope may
// carry. A message's first chunk tells this; the whole header may need more bytes.
bool BeginsEnvelope(const char* data, qsizetype size);
