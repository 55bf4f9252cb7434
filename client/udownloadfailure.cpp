/*
 * Maps a download failure to the sentence the user reads: the cause selects a catalogue key, and
 * the failure's detail is handed over as that text's one argument. The size helper stands apart
 * from this path and only formats a number.
 */
#include "client/udownloadfailure.h"

#include "texts/uorvekinilang.h"

namespace {

const char* keyOf(TDownloadCause cause) {
    switch (cause) {
    case TDownloadCause::Address:
        return "Client_Warning_DownloadFailAddress";
    case TDownloadCause::Untrusted:
        return "Client_Warning_DownloadFailUntrusted";
    case TDownloadCause::Refused:
        return "Client_Warning_DownloadFailRefused";
    case TDownloadCause::HostNotFound:
        return "Client_Warning_DownloadFailHostNotFound";
    case TDownloadCause::TimedOut:
        return "Client_Warning_DownloadFailTimedOut";
    case TDownloadCause::HttpStatus:
        return "Client_Warning_DownloadFailHttpStatus";
    case TDownloadCause::TooLarge:
        return "Client_Warning_DownloadFailTooLarge";
    case TDownloadCause::Redirect:
        return "Client_Warning_DownloadFailRedirect";
    case TDownloadCause::Signature:
        return "Client_Warning_DownloadFailSignature";
    case TDownloadCause::Store:
        return "Client_Warning_DownloadFailStore";
    case TDownloadCause::Unusable:
        return "Client_Warning_DownloadFailUnusable";
    case TDownloadCause::Archive:
        return "Client_Warning_DownloadFailArchive";
    case TDownloadCause::Network:
        // Shares the return below the switch, which also catches a value outside the enumeration,
        // so a key comes back in every case.
        break;
    }
    return "Client_Warning_DownloadFailNetwork";
}

} // namespace

QString DownloadFailureText(const TDownloadFailure& failure) {
    return FormatLangText(QLatin1String(keyOf(failure.cause)), {failure.detail});
}

QString SizeLimitText(qint64 bytes) {
    constexpr qint64 kKilo = 1024;
    // Megabytes are tried first because a whole number of them is also a whole number of
    // kilobytes. 8388608 gives "8 MB", 1536 leaves a remainder in both tests and gives "1536 B",
    // and zero, which divides evenly, is kept for "0 B".
    if (bytes > 0 && bytes % (kKilo * kKilo) == 0)
        return QStringLiteral("%1 MB").arg(bytes / (kKilo * kKilo));
    if (bytes > 0 && bytes % kKilo == 0)
        return QStringLiteral("%1 KB").arg(bytes / kKilo);
    return QStringLiteral("%1 B").arg(bytes);
}
