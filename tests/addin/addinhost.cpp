// addinhost ADDIN PORT...: loads a channel add-in the way a stock FreeRDP client that runs
// several sessions in one process does: one session per PORT on 127.0.0.1, all at once, each
// on its own thread, and in each session's pre-connect the add-in's VirtualChannelEntryEx
// handed to FreeRDP, as FreeRDP does for `/vc:NAME` once it has found lib<NAME>-client.so.
// Prints "session N: ended 0xCODE" for each (FreeRDP's last error); exit code 0 when every
// session connected and the server ended it by logging off.
#include <freerdp/channels/channels.h>
#include <freerdp/client.h>
#include <freerdp/error.h>
#include <freerdp/freerdp.h>
#include <freerdp/gdi/gdi.h>
#include <freerdp/svc.h>

#include "platform/rdp/compat/freerdpcompat.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <thread>
#include <vector>

namespace {

PVIRTUALCHANNELENTRYEX gEntry = nullptr;

BOOL loadChannels(freerdp* instance) {
    return freerdp_channels_client_load_ex(instance->context->channels, instance->context->settings,
                                           gEntry, nullptr) == 0;
}

BOOL paint(rdpContext*) {
    return TRUE;
}

// The server's desktop is drawn into memory, as a client without a window would; a paint has
// nowhere further to go.
BOOL postConnect(freerdp* instance) {
    if (!gdi_init(instance, PIXEL_FORMAT_XRGB32))
        return FALSE;
    instance->context->update->BeginPaint = paint;
    instance->context->update->EndPaint = paint;
    return TRUE;
}

void postDisconnect(freerdp* instance) {
    gdi_free(instance);
}

BOOL clientNew(freerdp* instance, rdpContext*) {
    krv::rdpcompat::SetChannelLoader(instance, loadChannels);
    instance->PostConnect = postConnect;
    instance->PostDisconnect = postDisconnect;
    return TRUE;
}

// FreeRDP's last error once the session is over.
UINT32 runSession(int port, const std::string& configDir) {
    RDP_CLIENT_ENTRY_POINTS entry = {};
    entry.Size = sizeof(entry);
    entry.Version = RDP_CLIENT_INTERFACE_VERSION;
    entry.ContextSize = sizeof(rdpClientContext);
    entry.ClientNew = clientNew;
    rdpContext* context = freerdp_client_context_new(&entry);
    if (!context)
        return UINT32(-1);
    rdpSettings* settings = context->settings;
    freerdp_settings_set_string(settings, FreeRDP_ServerHostname, "127.0.0.1");
    freerdp_settings_set_uint32(settings, FreeRDP_ServerPort, UINT32(port));
    freerdp_settings_set_string(settings, FreeRDP_Username, "T001");
    freerdp_settings_set_string(settings, FreeRDP_Password, "secret");
    freerdp_settings_set_string(settings, FreeRDP_ConfigPath, configDir.c_str());
    freerdp_settings_set_bool(settings, FreeRDP_TlsSecurity, TRUE);
    freerdp_settings_set_bool(settings, FreeRDP_NlaSecurity, FALSE);
    freerdp_settings_set_bool(settings, FreeRDP_RdpSecurity, FALSE);
    freerdp_settings_set_bool(settings, FreeRDP_IgnoreCertificate, TRUE);
    freerdp_settings_set_bool(settings, FreeRDP_NetworkAutoDetect, FALSE);
    freerdp_settings_set_bool(settings, FreeRDP_SupportHeartbeatPdu, FALSE);
    freerdp_settings_set_bool(settings, FreeRDP_AutoReconnectionEnabled, FALSE);
    // The test server's desktop comes as 32-bit surface commands.
    freerdp_settings_set_uint32(settings, FreeRDP_ColorDepth, 32);
    freerdp_settings_set_bool(settings, FreeRDP_SurfaceCommandsEnabled, TRUE);
    freerdp_settings_set_bool(settings, FreeRDP_SupportGraphicsPipeline, FALSE);

    UINT32 error = FREERDP_ERROR_CONNECT_FAILED;
    if (freerdp_connect(context->instance)) {
        while (!krv::rdpcompat::ShallDisconnect(context)) {
            HANDLE handles[MAXIMUM_WAIT_OBJECTS] = {};
            const DWORD count = freerdp_get_event_handles(context, handles, ARRAYSIZE(handles));
            if (count == 0 || WaitForMultipleObjects(count, handles, FALSE, 100) == WAIT_FAILED ||
                !freerdp_check_event_handles(context))
                break;
        }
        error = freerdp_get_last_error(context);
        freerdp_disconnect(context->instance);
    } else {
        error = freerdp_get_last_error(context);
    }
    freerdp_client_context_free(context);
    return error;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: addinhost ADDIN PORT...\n");
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    gEntry =
        library
            ? reinterpret_cast<PVIRTUALCHANNELENTRYEX>(dlsym(library, CHANNEL_EXPORT_FUNC_NAME_EX))
            : nullptr;
    if (!gEntry) {
        std::fprintf(stderr, "addinhost: %s offers no %s\n", argv[1], CHANNEL_EXPORT_FUNC_NAME_EX);
        return 2;
    }
    const char* home = std::getenv("HOME");
    std::vector<UINT32> errors(argc - 2);
    std::vector<std::thread> sessions;
    for (int i = 2; i < argc; ++i)
        sessions.emplace_back([&, i] {
            errors[i - 2] = runSession(std::atoi(argv[i]),
                                       std::string(home ? home : "/tmp") + "/.config/freerdp");
        });
    for (std::thread& session : sessions)
        session.join();
    int failed = 0;
    for (std::size_t i = 0; i < errors.size(); ++i) {
        std::printf("session %zu: ended 0x%08X\n", i, errors[i]);
        if (errors[i] != ((FREERDP_ERROR_ERRINFO_CLASS << 16) | ERRINFO_LOGOFF_BY_USER))
            ++failed;
    }
    return failed == 0 ? 0 : 1;
}
