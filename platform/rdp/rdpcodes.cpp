/*
 * Reduces what is known when a session ends to one report, a fatal flag and a code, and judges
 * from that report whether trying again makes sense. MapSessionEnd asks its questions in a fixed
 * order and the first that applies decides: changed certificate, failed setup, deadline,
 * unreadable certificate, the server's error info, a local request, and last FreeRDP's own error.
 * Two constant tables hold the code mappings, and the functions keep no state between calls.
 */
#include "platform/rdp/rdpcodes.h"

#include <freerdp/error.h>

namespace krv {

namespace {

// Both ends belong to the range, so a single code is written with first equal to last. The table
// is searched from the top and the first match wins.
struct CodeRange {
    std::uint32_t first;
    std::uint32_t last;
    int reason;
};

// The server's error info PDU: why it ended the session.
constexpr CodeRange kErrorInfoReasons[] = {
    {ERRINFO_RPC_INITIATED_DISCONNECT, ERRINFO_LOGON_TIMEOUT, kReasonRemoteByServer},
    {ERRINFO_DISCONNECTED_BY_OTHER_CONNECTION, ERRINFO_DISCONNECTED_BY_OTHER_CONNECTION,
     kReasonSessionTaken},
    {ERRINFO_OUT_OF_MEMORY, ERRINFO_OUT_OF_MEMORY, kReasonOutOfMemory},
    {ERRINFO_SERVER_DENIED_CONNECTION, ERRINFO_SERVER_FRESH_CREDENTIALS_REQUIRED,
     kReasonRemoteByServer},
    {ERRINFO_RPC_INITIATED_DISCONNECT_BY_USER, ERRINFO_LOGOFF_BY_USER, kReasonRemoteByUser},
    {ERRINFO_CLOSE_STACK_ON_DRIVER_NOT_READY, ERRINFO_SERVER_CSRSS_CRASH, kReasonRemoteByServer},
    {ERRINFO_LICENSE_INTERNAL, ERRINFO_LICENSE_NO_REMOTE_CONNECTIONS, kReasonLicensing},
    {ERRINFO_CB_DESTINATION_NOT_FOUND, ERRINFO_CB_SESSION_ONLINE_VM_SESSMON_FAILED,
     kReasonRemoteByServer},
    {ERRINFO_UNKNOWN_DATA_PDU_TYPE, ERRINFO_UPDATE_SESSION_KEY_FAILED - 1, kReasonInternal},
    {ERRINFO_UPDATE_SESSION_KEY_FAILED, ERRINFO_UPDATE_SESSION_KEY_FAILED, kReasonSecurity},
    {ERRINFO_DECRYPT_FAILED, ERRINFO_DECRYPT_FAILED, kReasonDecryption},
    {ERRINFO_ENCRYPT_FAILED, ERRINFO_ENCRYPT_FAILED, kReasonEncryption},
    {ERRINFO_ENCRYPTION_PACKAGE_MISMATCH, ERRINFO_ENCRYPTION_PACKAGE_MISMATCH,
     kReasonInvalidEncryption},
    {ERRINFO_DECRYPT_FAILED2, ERRINFO_DECRYPT_FAILED2, kReasonDecryption},
    {ERRINFO_PEER_DISCONNECTED, ERRINFO_PEER_DISCONNECTED, kReasonConnectionLost},
};

// FreeRDP's connect-class errors (the low 16 bits of the last error).
struct ConnectCode {
    std::uint32_t code;
    int reason;
};
// Only codes with one fixed meaning belong here. MapSessionEnd handles transport failure,
// cancellation and the pre- and post-connect failures before it searches this table, so entries
// for those would never be reached.
constexpr ConnectCode kConnectReasons[] = {
    {ERRCONNECT_DNS_ERROR, kReasonDnsNotFound},
    {ERRCONNECT_DNS_NAME_NOT_FOUND, kReasonDnsNotFound},
    {ERRCONNECT_CONNECT_FAILED, kReasonConnectFailed},
    {ERRCONNECT_MCS_CONNECT_INITIAL_ERROR, kReasonConnectFailed},
    {ERRCONNECT_TLS_CONNECT_FAILED, kReasonSecurity},
    {ERRCONNECT_SECURITY_NEGO_CONNECT_FAILED, kReasonSecurity},
    {ERRCONNECT_AUTHENTICATION_FAILED, kReasonLoginFailed},
    {ERRCONNECT_INSUFFICIENT_PRIVILEGES, kReasonLoginFailed},
    {ERRCONNECT_LOGON_FAILURE, kReasonLoginFailed},
    {ERRCONNECT_WRONG_PASSWORD, kReasonLoginFailed},
    {ERRCONNECT_ACCESS_DENIED, kReasonLoginFailed},
    {ERRCONNECT_ACCOUNT_RESTRICTION, kReasonLoginFailed},
    {ERRCONNECT_LOGON_TYPE_NOT_GRANTED, kReasonLoginFailed},
    {ERRCONNECT_NO_OR_MISSING_CREDENTIALS, kReasonLoginFailed},
    {ERRCONNECT_CLIENT_REVOKED, kReasonLoginFailed},
    {ERRCONNECT_KDC_UNREACHABLE, kReasonLoginFailed},
    {ERRCONNECT_ACCOUNT_DISABLED, kReasonAccountDisabled},
    {ERRCONNECT_ACCOUNT_LOCKED_OUT, kReasonAccountLockedOut},
    {ERRCONNECT_ACCOUNT_EXPIRED, kReasonAccountExpired},
    {ERRCONNECT_PASSWORD_EXPIRED, kReasonPasswordExpired},
    {ERRCONNECT_PASSWORD_CERTAINLY_EXPIRED, kReasonPasswordExpired},
    {ERRCONNECT_PASSWORD_MUST_CHANGE, kReasonPasswordMustChange},
};

} // namespace

int ReasonFromErrorInfo(std::uint32_t errorInfo) {
    // Both values mean that no reason was given. No disconnect reason is 0, which lets
    // MapSessionEnd use the result as a condition.
    if (errorInfo == ERRINFO_SUCCESS || errorInfo == ERRINFO_NONE)
        return 0;
    for (const CodeRange& range : kErrorInfoReasons) {
        if (errorInfo >= range.first && errorInfo <= range.last)
            return range.reason;
    }
    // An unlisted code still shows that the server reported something, so it counts as an end by
    // the server.
    return kReasonRemoteByServer;
}

RdpEnd MapSessionEnd(const RdpEndFacts& facts) {
    // A plain connect failure would be tried again by AnotherAttemptMayHelp; a fatal end is not,
    // so this has to be decided before the transport errors below.
    if (facts.certificateChanged)
        return {true, kFatalServerIdentityChanged};
    if (facts.setupFailed)
        return {true, kFatalInternal};
    // The deadline's own flag decides, whatever FreeRDP made of the cut connection.
    if (facts.deadlineFired)
        return {false, kReasonTimedOut};
    if (facts.certificateUnreadable)
        return {false, kReasonCertificateUnpack};

    // The server said why: its error info wins over the transport's view of the close.
    const std::uint32_t errorInfo = facts.errorInfo ? facts.errorInfo
                                    : (facts.lastError >> 16) == FREERDP_ERROR_ERRINFO_CLASS
                                        ? (facts.lastError & 0xFFFF)
                                        : 0;
    // With errorInfo 0 and lastError 0x0001000C, the high half 1 is the error info class and the
    // low half 0x0C is a logoff by the user, which gives kReasonRemoteByUser.
    if (const int reason = ReasonFromErrorInfo(errorInfo))
        return {false, reason};
    // Tested before the transport errors, since closing the connection locally can leave one
    // behind that would read as a lost connection.
    if (facts.localRequest)
        return {false, kReasonLocal};

    const std::uint32_t errorClass = facts.lastError >> 16;
    const std::uint32_t code = facts.lastError & 0xFFFF;
    if (errorClass == FREERDP_ERROR_CONNECT_CLASS) {
        // The same code covers a connection that never came up and one that broke later;
        // wasConnected separates them into 516 and 2308.
        if (code == ERRCONNECT_CONNECT_TRANSPORT_FAILED)
            return {false, facts.wasConnected ? kReasonConnectionLost : kReasonConnectFailed};
        if (code == ERRCONNECT_CONNECT_CANCELLED)
            return {false, kReasonLocal};
        if (code == ERRCONNECT_PRE_CONNECT_FAILED || code == ERRCONNECT_POST_CONNECT_FAILED)
            return {true, kFatalInternal};
        for (const ConnectCode& entry : kConnectReasons) {
            if (entry.code == code)
                return {false, entry.reason};
        }
    }
    if (facts.lastError == 0 && facts.wasConnected)
        return {false, kReasonConnectionLost};
    // Unlisted codes and other error classes end here. Both possible reasons allow another
    // attempt.
    return {false, facts.wasConnected ? kReasonConnectionLost : kReasonConnectFailed};
}

bool AnotherAttemptMayHelp(const RdpEnd& end) {
    // Must come before the switch: fatal codes and disconnect reasons share the code field and
    // overlap in value, as kFatalInternal and kReasonLocal are both 1.
    if (end.fatal || end.logonRefused)
        return false;
    switch (end.code) {
    case kReasonDnsNotFound:
    case kReasonTimedOut:
    case kReasonConnectFailed:
    case kReasonConnectionLost:
    case kReasonSecurity: // a TLS handshake the network cut
        return true;
    // This includes kReasonLocal, so a session that was ended on purpose is not taken up again.
    default:
        return false;
    }
}

} // namespace krv
