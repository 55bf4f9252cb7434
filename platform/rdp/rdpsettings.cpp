#include "platform/rdp/rdpsettings.h"

#include <freerdp/settings.h>

// How each property reaches FreeRDP 2.11:
//
// | property                     | FreeRDP                                                    |
// |------------------------------|------------------------------------------------------------|
// | PluginDlls                   | each library loaded in PreConnect, VirtualChannelEntry     |
// | RDPPort                      | the port of our own TCP connection (ServerPort is "|ext")   |
// | ClearTextPassword            | Password                                                   |
// | Compress                     | CompressionEnabled                                         |
// | BitmapPersistence,           | BitmapCachePersistEnabled (either one turns it on)         |
// |   CachePersistenceActive     |                                                            |
// | EncryptionEnabled            | always on: TLS or NLA only, never legacy RDP security,     |
// |                              | whose server identity cannot be checked                    |
// | keepAliveInterval            | TCP keep-alive on our socket, probing every interval       |
// | overallConnectionTimeout     | the connect deadline (our watchdog); TcpAckTimeout above it |
// | RedirectDrives               | RedirectDrives                                             |
// | RedirectPrinters             | RedirectPrinters                                           |
// | RedirectPorts                | RedirectSerialPorts, RedirectParallelPorts                 |
// | RedirectSmartCards           | RedirectSmartCards                                         |
// | DisableRdpdr, RedirectDevices| DeviceRedirection = not DisableRdpdr and something to      |
// |                              | redirect; the rdpdr channel itself is not loaded           |
// | PerformanceFlags             | PerformanceFlags, split into the Disable* flags            |
// | EnableAutoReconnect          | AutoReconnectionEnabled (the server's reconnect cookie)    |
// | MaxReconnectAttempts         | AutoReconnectMaxRetries                                    |
// | AudioRedirectionMode         | 0 AudioPlayback, 1 RemoteConsoleAudio, 2 neither           |
// | RedirectClipboard            | RedirectClipboard (the cliprdr channel is not loaded)      |
// | AuthenticationLevel          | kept; the server is always checked (trust on first use)     |
// | allowBackgroundInput         | kept; the widget takes input only while it has the focus   |
// | GrabFocusOnConnect           | the widget takes the focus when the session is up          |
// | ContainerHandledFullScreen,  | kept: the control has no connection bar and no full-screen |
// |   DisplayConnectionBar,      |   mode of its own                                          |
// |   PinConnectionBar,          |                                                            |
// |   ConnectionBarShow*         |                                                            |
// | RedirectPOSDevices           | kept (no counterpart in FreeRDP 2)                          |

namespace krv {

Error RdpError(const QString& detail) {
    return Error(ErrorCode::RemoteDesktop, QStringLiteral("Client_Error_RDPNotFound"), {}, detail);
}

template <typename T>
void RdpAdvancedSettings::put(const char* name, T& field, T value, bool valid) {
    if (!writable_ || !writable_())
        throw RdpError(QString::fromLatin1(name) +
                       QStringLiteral(": cannot be changed while connected"));
    if (!valid)
        throw RdpError(QString::fromLatin1(name) + QStringLiteral(": value out of range"));
    field = std::move(value);
}

namespace {
bool flag(int v) {
    return v == 0 || v == 1;
}
} // namespace

#define KRV_PUT(name, valid) put(#name, values_.name, v, valid)

void RdpAdvancedSettings::setPluginDlls(const QString& v) {
    KRV_PUT(PluginDlls, true);
}
void RdpAdvancedSettings::setRDPPort(int v) {
    KRV_PUT(RDPPort, v > 0 && v <= 65535);
}
void RdpAdvancedSettings::setClearTextPassword(const QString& v) {
    KRV_PUT(ClearTextPassword, v.size() <= 512);
}
void RdpAdvancedSettings::setCompress(int v) {
    KRV_PUT(Compress, flag(v));
}
void RdpAdvancedSettings::setBitmapPersistence(int v) {
    KRV_PUT(BitmapPersistence, flag(v));
}
void RdpAdvancedSettings::setallowBackgroundInput(int v) {
    KRV_PUT(allowBackgroundInput, flag(v));
}
void RdpAdvancedSettings::setContainerHandledFullScreen(int v) {
    KRV_PUT(ContainerHandledFullScreen, flag(v));
}
void RdpAdvancedSettings::setDisableRdpdr(int v) {
    KRV_PUT(DisableRdpdr, flag(v));
}
void RdpAdvancedSettings::setEncryptionEnabled(int v) {
    KRV_PUT(EncryptionEnabled, flag(v));
}
void RdpAdvancedSettings::setCachePersistenceActive(int v) {
    KRV_PUT(CachePersistenceActive, flag(v));
}
// The control accepts 0 (off) or at least ten seconds.
void RdpAdvancedSettings::setkeepAliveInterval(int v) {
    KRV_PUT(keepAliveInterval, v == 0 || v >= 10000);
}
void RdpAdvancedSettings::setoverallConnectionTimeout(int v) {
    KRV_PUT(overallConnectionTimeout, v > 0 && v <= 600);
}
void RdpAdvancedSettings::setDisplayConnectionBar(bool v) {
    KRV_PUT(DisplayConnectionBar, true);
}
void RdpAdvancedSettings::setPinConnectionBar(bool v) {
    KRV_PUT(PinConnectionBar, true);
}
void RdpAdvancedSettings::setGrabFocusOnConnect(bool v) {
    KRV_PUT(GrabFocusOnConnect, true);
}
void RdpAdvancedSettings::setRedirectDrives(bool v) {
    KRV_PUT(RedirectDrives, true);
}
void RdpAdvancedSettings::setRedirectPrinters(bool v) {
    KRV_PUT(RedirectPrinters, true);
}
void RdpAdvancedSettings::setRedirectPorts(bool v) {
    KRV_PUT(RedirectPorts, true);
}
void RdpAdvancedSettings::setRedirectSmartCards(bool v) {
    KRV_PUT(RedirectSmartCards, true);
}
void RdpAdvancedSettings::setPerformanceFlags(int v) {
    KRV_PUT(PerformanceFlags, v >= 0);
}
void RdpAdvancedSettings::setEnableAutoReconnect(bool v) {
    KRV_PUT(EnableAutoReconnect, true);
}
void RdpAdvancedSettings::setMaxReconnectAttempts(int v) {
    KRV_PUT(MaxReconnectAttempts, v >= 0 && v <= 200);
}
void RdpAdvancedSettings::setConnectionBarShowMinimizeButton(bool v) {
    KRV_PUT(ConnectionBarShowMinimizeButton, true);
}
void RdpAdvancedSettings::setConnectionBarShowRestoreButton(bool v) {
    KRV_PUT(ConnectionBarShowRestoreButton, true);
}
void RdpAdvancedSettings::setAuthenticationLevel(int v) {
    KRV_PUT(AuthenticationLevel, v >= 0 && v <= 2);
}
void RdpAdvancedSettings::setAudioRedirectionMode(int v) {
    KRV_PUT(AudioRedirectionMode, v >= 0 && v <= 2);
}
void RdpAdvancedSettings::setConnectionBarShowPinButton(bool v) {
    KRV_PUT(ConnectionBarShowPinButton, true);
}
void RdpAdvancedSettings::setRedirectClipboard(bool v) {
    KRV_PUT(RedirectClipboard, true);
}
void RdpAdvancedSettings::setRedirectDevices(bool v) {
    KRV_PUT(RedirectDevices, true);
}
void RdpAdvancedSettings::setRedirectPOSDevices(bool v) {
    KRV_PUT(RedirectPOSDevices, true);
}

#undef KRV_PUT

bool ApplyToFreeRdp(const RdpSettingValues& v, rdpSettings* s) {
    const QByteArray password = v.ClearTextPassword.toUtf8();
    const bool persist = v.BitmapPersistence || v.CachePersistenceActive;
    const bool anyRedirect = v.RedirectDrives || v.RedirectPrinters || v.RedirectPorts ||
                             v.RedirectSmartCards || v.RedirectDevices;
    const bool ok =
        freerdp_settings_set_string(s, FreeRDP_Password, password.constData()) &&
        freerdp_settings_set_bool(s, FreeRDP_CompressionEnabled, v.Compress != 0) &&
        freerdp_settings_set_bool(s, FreeRDP_BitmapCachePersistEnabled, persist) &&
        freerdp_settings_set_bool(s, FreeRDP_RdpSecurity, FALSE) &&
        freerdp_settings_set_bool(s, FreeRDP_TlsSecurity, TRUE) &&
        freerdp_settings_set_bool(s, FreeRDP_NlaSecurity, TRUE) &&
        freerdp_settings_set_bool(s, FreeRDP_UseRdpSecurityLayer, FALSE) &&
        freerdp_settings_set_bool(s, FreeRDP_RedirectDrives, v.RedirectDrives) &&
        freerdp_settings_set_bool(s, FreeRDP_RedirectPrinters, v.RedirectPrinters) &&
        freerdp_settings_set_bool(s, FreeRDP_RedirectSerialPorts, v.RedirectPorts) &&
        freerdp_settings_set_bool(s, FreeRDP_RedirectParallelPorts, v.RedirectPorts) &&
        freerdp_settings_set_bool(s, FreeRDP_RedirectSmartCards, v.RedirectSmartCards) &&
        freerdp_settings_set_bool(s, FreeRDP_DeviceRedirection, !v.DisableRdpdr && anyRedirect) &&
        freerdp_settings_set_uint32(s, FreeRDP_PerformanceFlags,
                                    static_cast<UINT32>(v.PerformanceFlags)) &&
        freerdp_settings_set_bool(s, FreeRDP_AutoReconnectionEnabled, v.EnableAutoReconnect) &&
        freerdp_settings_set_uint32(s, FreeRDP_AutoReconnectMaxRetries,
                                    static_cast<UINT32>(v.MaxReconnectAttempts)) &&
        freerdp_settings_set_bool(s, FreeRDP_AudioPlayback, v.AudioRedirectionMode == 0) &&
        freerdp_settings_set_bool(s, FreeRDP_RemoteConsoleAudio, v.AudioRedirectionMode == 1) &&
        freerdp_settings_set_bool(s, FreeRDP_RedirectClipboard, v.RedirectClipboard);
    if (ok)
        freerdp_performance_flags_split(s);
    return ok;
}

} // namespace krv
