// The envelope of a channel message: a gzip-like header that carries the zlib check value of
// the content, an optional document name, raw deflate data and eight ignored bytes.
#pragma once

#include "uplugerror.h"

#include <QByteArray>
#include <QString>

// A failure of the zlib layer: a catalogue text for the user, zlib's own words as the detail.
class EZDecompressionError : public EPluginError {
public:
    using EPluginError::EPluginError;
};

// The inflated content of one message may not grow beyond this.
inline constexpr qsizetype kMaxInflatedSize = qsizetype(1) << 30;

// Unwraps the envelope at data[0..size) and appends the inflated content to `output`,
// inflating straight from the message (no second copy of the compressed data) and checking
// the Adler-32. Returns the document name (empty when the envelope has none). Raises
// EZDecompressionError for anything that is not a sound envelope (zlib's text as the detail),
// and when the content would grow beyond `maxSize` (with a text that names the limit).
QString GZipDecompress(const char* data, qsizetype size, QByteArray& output,
                       qsizetype maxSize = kMaxInflatedSize);

// The document name in the envelope whose first `size` bytes are at `data` (a message still
// arriving), when those bytes hold the whole header; empty when they do not or it has none.
QString EnvelopeDocumentName(const char* data, qsizetype size);
