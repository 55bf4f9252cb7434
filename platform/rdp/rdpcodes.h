// How a session's end is reported: FreeRDP's errors mapped to the disconnect reasons and
// fatal-error codes that the remote-desktop control reports to its window.
#pragma once

#include <cstdint>

namespace krv {

// The states of a session, valued as the control's Connected property reports them.
enum RdpConnectionState : int {
    kStateDisconnected = 0,
    kStateConnected = 1,
    kStateConnecting = 2, // also while it reconnects
};

// Disconnect reasons (the control's documented codes).
enum RdpDisconnectReason : int {
    kReasonLocal = 1,          // the client itself disconnected
    kReasonRemoteByUser = 2,   // the remote user logged off or disconnected
    kReasonRemoteByServer = 3, // the server or its administrator ended the session
    kReasonDnsNotFound = 260,  // the host name does not resolve
    kReasonOutOfMemory = 262,
    kReasonTimedOut = 264,      // no answer within the connection deadline
    kReasonConnectFailed = 516, // refused or unreachable
    kReasonInternal = 1032,     // a protocol error the server reported
    kReasonInvalidEncryption = 1286,
    kReasonCertificateUnpack = 1798,
    kReasonLoginFailed = 2055,
    kReasonLicensing = 2056,
    kReasonConnectionLost = 2308, // the connection broke after it was up
    kReasonSecurity = 2310,       // TLS or security negotiation failed
    kReasonEncryption = 2822,
    kReasonSessionTaken = 2824, // another connection took over the session
    kReasonAccountDisabled = 2823,
    kReasonDecryption = 3078,
    kReasonAccountLockedOut = 3079,
    kReasonAccountExpired = 3335,
    kReasonPasswordExpired = 3591,
    kReasonPasswordMustChange = 3847,
};

// Fatal-error codes.
enum RdpFatalError : int {
    kFatalInternal = 1, // the engine could not be set up for the connection
    kFatalOutOfMemory = 2,
    kFatalInvalidState = 5,
    kFatalSocket = 100,                // no socket could be created
    kFatalServerIdentityChanged = 200, // the server's certificate differs from the one trusted
};

// What the session saw when it ended.
struct RdpEndFacts {
    std::uint32_t lastError = 0; // freerdp_get_last_error
    std::uint32_t errorInfo = 0; // freerdp_error_info (server's error info PDU)
    bool wasConnected = false;   // the session had been active
    bool deadlineFired = false;  // the connection deadline cut the attempt
    bool localRequest = false;   // the control asked to disconnect
    bool certificateChanged = false;
    bool certificateUnreadable = false;
    bool setupFailed = false; // plug-in or engine setup before connecting failed
};

struct RdpEnd {
    bool fatal = false;
    int code = 0;
    // The server accepted the connection and ended it before it drew anything, with no reason,
    // twice in a row: it refused the logon without saying so (code: kReasonLoginFailed).
    bool logonRefused = false;
    bool operator==(const RdpEnd&) const = default;
};

// The report for a session that ended with these facts.
RdpEnd MapSessionEnd(const RdpEndFacts& facts);

// Whether an attempt to take up a lost connection that ended so is worth another: the network
// or the server may be back a second later. The server's own refusals (a logon, an account, a
// changed certificate) end the attempts.
bool AnotherAttemptMayHelp(const RdpEnd& end);

// The reason for a server's error info code alone (0 when it carries none).
int ReasonFromErrorInfo(std::uint32_t errorInfo);

} // namespace krv
