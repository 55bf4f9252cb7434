// The control's advanced settings: every property a window writes before connecting, checked
// on write, and how each reaches FreeRDP (the table in rdpsettings.cpp).
#pragma once

#include "texts/krverror.h"

#include <QString>
#include <functional>

struct rdp_settings;

namespace krv {

// The error of a failure of the remote-desktop engine, or of a property write whose status is a
// failure (a bad value, or a write while the control is connected or connecting): the user
// reads that the remote-desktop component cannot be used; `detail` says what failed.
Error RdpError(const QString& detail);

// The values; defaults are the control's own.
struct RdpSettingValues {
    QString PluginDlls; // full paths of channel plug-ins, separated by commas
    int RDPPort = 3389;
    QString ClearTextPassword;
    int Compress = 1;
    int BitmapPersistence = 0;
    int allowBackgroundInput = 0;
    int ContainerHandledFullScreen = 0;
    int DisableRdpdr = 0;
    int EncryptionEnabled = 1;
    int CachePersistenceActive = 0;
    int keepAliveInterval = 0;          // milliseconds, 0 = off
    int overallConnectionTimeout = 120; // seconds
    bool DisplayConnectionBar = true;
    bool PinConnectionBar = true;
    bool GrabFocusOnConnect = true;
    bool RedirectDrives = false;
    bool RedirectPrinters = false;
    bool RedirectPorts = false;
    bool RedirectSmartCards = false;
    int PerformanceFlags = 0;
    bool EnableAutoReconnect = true;
    int MaxReconnectAttempts = 20;
    bool ConnectionBarShowMinimizeButton = true;
    bool ConnectionBarShowRestoreButton = true;
    int AuthenticationLevel = 0;
    int AudioRedirectionMode = 0;
    bool ConnectionBarShowPinButton = true;
    bool RedirectClipboard = true;
    bool RedirectDevices = false;
    bool RedirectPOSDevices = false;
};

// `AdvancedSettings` and `AdvancedSettings6` of the control (one object: the later interface
// extends the first). Each write checks its value and raises RdpError on a failing status.
class RdpAdvancedSettings {
public:
    explicit RdpAdvancedSettings(std::function<bool()> writable) : writable_(std::move(writable)) {}

    const RdpSettingValues& Values() const { return values_; }

    void setPluginDlls(const QString& v);
    void setRDPPort(int v);
    void setClearTextPassword(const QString& v);
    void setCompress(int v);
    void setBitmapPersistence(int v);
    void setallowBackgroundInput(int v);
    void setContainerHandledFullScreen(int v);
    void setDisableRdpdr(int v);
    void setEncryptionEnabled(int v);
    void setCachePersistenceActive(int v);
    void setkeepAliveInterval(int v);
    void setoverallConnectionTimeout(int v);
    void setDisplayConnectionBar(bool v);
    void setPinConnectionBar(bool v);
    void setGrabFocusOnConnect(bool v);
    void setRedirectDrives(bool v);
    void setRedirectPrinters(bool v);
    void setRedirectPorts(bool v);
    void setRedirectSmartCards(bool v);
    void setPerformanceFlags(int v);
    void setEnableAutoReconnect(bool v);
    void setMaxReconnectAttempts(int v);
    void setConnectionBarShowMinimizeButton(bool v);
    void setConnectionBarShowRestoreButton(bool v);
    void setAuthenticationLevel(int v);
    void setAudioRedirectionMode(int v);
    void setConnectionBarShowPinButton(bool v);
    void setRedirectClipboard(bool v);
    void setRedirectDevices(bool v);
    void setRedirectPOSDevices(bool v);

private:
    template <typename T> void put(const char* name, T& field, T value, bool valid);

    std::function<bool()> writable_;
    RdpSettingValues values_;
};

// Writes the values that have a FreeRDP counterpart into a session's settings (the password
// included: it goes to FreeRDP and nowhere else). False when FreeRDP refuses one.
bool ApplyToFreeRdp(const RdpSettingValues& values, rdp_settings* settings);

} // namespace krv
