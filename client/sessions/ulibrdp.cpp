/*
 * Writes a firm's port and password and then constant values into a control's advanced settings;
 * the session window calls it after setting server, user and desktop size, and before Connect.
 */
#include "client/sessions/ulibrdp.h"

// A write that raises ends the function there: the settings before it stay in the control and
// those after it are not made.
void ApplyConnectionSettings(TMsRdpClientClass& control, std::uint16_t port,
                             const QString& password) {
    krv::RdpAdvancedSettings* s = control.AdvancedSettings6();
    s->setRDPPort(port);
    s->setClearTextPassword(password);
    s->setCompress(1);
    s->setBitmapPersistence(1);
    s->setallowBackgroundInput(0);
    s->setContainerHandledFullScreen(1);
    s->setDisableRdpdr(0);
    s->setEncryptionEnabled(1);
    s->setCachePersistenceActive(1);
    s->setkeepAliveInterval(60000);
    s->setoverallConnectionTimeout(20);
    s->setDisplayConnectionBar(false);
    s->setPinConnectionBar(true);
    s->setGrabFocusOnConnect(true);
    // Drives, printers, ports and smart cards get false here, devices and POS devices below; the
    // clipboard is the redirection switched on.
    s->setRedirectDrives(false);
    s->setRedirectPrinters(false);
    s->setRedirectPorts(false);
    s->setRedirectSmartCards(false);
    s->setPerformanceFlags(0x6D);
    s->setEnableAutoReconnect(true);
    s->setMaxReconnectAttempts(10);
    s->setConnectionBarShowMinimizeButton(false);
    s->setConnectionBarShowRestoreButton(false);
    // The control checks the server whatever this says: trust on first use.
    s->setAuthenticationLevel(0);
    s->setAudioRedirectionMode(2);
    s->setConnectionBarShowPinButton(false);
    s->setRedirectClipboard(true);
    s->setRedirectDevices(false);
    s->setRedirectPOSDevices(false);
}
