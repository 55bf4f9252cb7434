// One code base on FreeRDP 2.11 and on FreeRDP 3 (3.10 and later): the few places where their
// interfaces differ, each given one form here, so that no other file asks which FreeRDP it is
// built on. Used by the session control, the test server and the test host alike.
#pragma once

#include <freerdp/channels/channels.h>
#include <freerdp/client/cliprdr.h>
#include <freerdp/event.h>
#include <freerdp/freerdp.h>
#include <freerdp/graphics.h>
#include <freerdp/peer.h>
#include <freerdp/settings.h>
#include <freerdp/update.h>
#include <freerdp/version.h>
#include <type_traits>

#if FREERDP_VERSION_MAJOR >= 3
#include <freerdp/crypto/certificate.h>
#include <freerdp/crypto/privatekey.h>
#endif

namespace krv::rdpcompat {

constexpr bool kFreeRdp3 = FREERDP_VERSION_MAJOR >= 3;

// FreeRDP 3 keeps a clipboard message's type, flags and data length in a `common` member; 2.11
// has them at the top of the message itself. Either way this is where they are.
template <class Message> auto& ClipboardHeader(Message& message) {
    if constexpr (kFreeRdp3)
        return message.common;
    else
        return message;
}

// Arguments of the channel events' PubSub handlers, const from FreeRDP 3 on.
using ChannelConnectedArgs =
    std::conditional_t<kFreeRdp3, const ChannelConnectedEventArgs, ChannelConnectedEventArgs>;
using ChannelDisconnectedArgs =
    std::conditional_t<kFreeRdp3, const ChannelDisconnectedEventArgs, ChannelDisconnectedEventArgs>;

// The pointer that the graphics' `Set` callback is handed (const in 2.11 only).
using PointerToSet = std::conditional_t<kFreeRdp3, rdpPointer, const rdpPointer>;

// Makes `load` the moment a client loads its channels, in place of FreeRDP's default loader
// (which would add the sound, drive and dynamic channels besides). FreeRDP 3 asks through its
// LoadChannels callback, after PreConnect and with a channel manager of its own, dropping any
// channel loaded before; in 2.11 that moment is PreConnect. Reconnects keep the channels in both.
using ChannelLoader = BOOL (*)(freerdp* instance);
inline void SetChannelLoader(freerdp* instance, ChannelLoader load) {
#if FREERDP_VERSION_MAJOR >= 3
    instance->LoadChannels = load;
#else
    instance->PreConnect = load;
#endif
}

// Loads a classic channel plug-in's entry into a client's channels, from the channel loader.
// FreeRDP 2.11 takes it as it is. FreeRDP 3 (before 3.14.1) fails a classic VirtualChannelInit
// at that moment, so there the plug-in enters through the extended interface by the classic
// bridge; `bridge` is the bridge's entry for this plug-in (ClassicEntryThroughData). 0 on
// success, as FreeRDP's own loaders.
inline int LoadClassicChannel(rdpChannels* channels, rdpSettings* settings,
                              PVIRTUALCHANNELENTRY entry, PVIRTUALCHANNELENTRYEX bridge) {
#if FREERDP_VERSION_MAJOR >= 3
    return freerdp_channels_client_load_ex(channels, settings, bridge,
                                           reinterpret_cast<void*>(entry));
#else
    (void)bridge;
    return freerdp_channels_client_load(channels, settings, entry, nullptr);
#endif
}

inline BOOL ShallDisconnect(rdpContext* context) {
#if FREERDP_VERSION_MAJOR >= 3
    return freerdp_shall_disconnect_context(context);
#else
    return freerdp_shall_disconnect(context->instance);
#endif
}

inline BOOL AbortConnect(rdpContext* context) {
#if FREERDP_VERSION_MAJOR >= 3
    return freerdp_abort_connect_context(context);
#else
    return freerdp_abort_connect(context->instance);
#endif
}

// The decoders with thread pools of their own (RemoteFX, progressive, H.264's colour conversion)
// start none: a session frees those decoders after connecting (KeepUsedCodecs). FreeRDP 3 can
// be told so; 2.11 starts them from its registry's settings, and they end with the decoders.
inline bool StartNoCodecThreads(rdpSettings* settings) {
#if FREERDP_VERSION_MAJOR >= 3
    return freerdp_settings_set_uint32(settings, FreeRDP_ThreadingFlags,
                                       THREADING_FLAGS_DISABLE_THREADS);
#else
    (void)settings;
    return true;
#endif
}

// FreeRDP's lock over a connection's updates, held for as long as the object lives: its GDI
// draws into the frame buffer only while holding it (from BeginPaint to EndPaint, and while it
// replaces the buffer), so a thread that reads the buffer holds it too. Recursive, as FreeRDP
// takes it within itself.
class UpdateLock {
public:
    explicit UpdateLock(rdpContext* context) : update_(context->update) {
#if FREERDP_VERSION_MAJOR >= 3
        rdp_update_lock(update_);
#else
        EnterCriticalSection(&update_->mux);
#endif
    }
    ~UpdateLock() {
#if FREERDP_VERSION_MAJOR >= 3
        rdp_update_unlock(update_);
#else
        LeaveCriticalSection(&update_->mux);
#endif
    }
    UpdateLock(const UpdateLock&) = delete;
    UpdateLock& operator=(const UpdateLock&) = delete;

private:
    rdpUpdate* update_;
};

// ---- The server's side -----------------------------------------------------------------------

// A keyboard event's scan code, a byte from FreeRDP 3 on.
using KeyboardCode = std::conditional_t<kFreeRdp3, UINT8, UINT16>;
// The identity a peer's logon callback is handed (const from FreeRDP 3 on).
using LogonIdentity =
    std::conditional_t<kFreeRdp3, const SEC_WINNT_AUTH_IDENTITY, SEC_WINNT_AUTH_IDENTITY>;

// The setting that sets how large the server cuts channel chunks.
constexpr auto kChannelChunkSize =
#if FREERDP_VERSION_MAJOR >= 3
    FreeRDP_VCChunkSize;
#else
    FreeRDP_VirtualChannelChunkSize;
#endif

// The server's TLS certificate and RSA key from PEM files: file names in 2.11, objects read from
// them in FreeRDP 3. False when they cannot be read.
inline bool SetServerCertificate(rdpSettings* settings, const char* certificateFile,
                                 const char* keyFile) {
#if FREERDP_VERSION_MAJOR >= 3
    rdpCertificate* certificate = freerdp_certificate_new_from_file(certificateFile);
    rdpPrivateKey* key = freerdp_key_new_from_file(keyFile);
    if (!certificate || !key) {
        freerdp_certificate_free(certificate);
        freerdp_key_free(key);
        return false;
    }
    // The settings own both from here on.
    return freerdp_settings_set_pointer_len(settings, FreeRDP_RdpServerCertificate, certificate,
                                            1) &&
           freerdp_settings_set_pointer_len(settings, FreeRDP_RdpServerRsaKey, key, 1);
#else
    return freerdp_settings_set_string(settings, FreeRDP_CertificateFile, certificateFile) &&
           freerdp_settings_set_string(settings, FreeRDP_PrivateKeyFile, keyFile);
#endif
}

// A colour pointer's hot spot, named xPos/yPos in 2.11.
inline void SetHotSpot(POINTER_COLOR_UPDATE& pointer, UINT32 x, UINT32 y) {
#if FREERDP_VERSION_MAJOR >= 3
    pointer.hotSpotX = static_cast<UINT16>(x);
    pointer.hotSpotY = static_cast<UINT16>(y);
#else
    pointer.xPos = x;
    pointer.yPos = y;
#endif
}

} // namespace krv::rdpcompat
