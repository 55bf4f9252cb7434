/*
 * Gives C programs a ChannelHost session behind an opaque pointer, made by the new function and
 * ended by the free function. The calls in between go straight to the C++ object and do not check
 * the pointer, so it must not be null there.
 */
#include "tools/support/channelhost/channelhost_c.h"

#include "tools/support/channelhost/channelhost.h"

struct KrvChannelHost {
    krvhost::ChannelHost host;
};

namespace {

thread_local std::string tLoadError;

} // namespace

extern "C" {

PVIRTUALCHANNELENTRY krv_channel_host_load(const char* path, const char** error) {
    krvhost::LoadedEntry loaded = krvhost::LoadEntry(path ? path : "");
    // Replaced at each load, by an empty text on success, so failure shows in the returned entry
    // and not in whether `*error` is null.
    tLoadError = std::move(loaded.error);
    if (error)
        *error = tLoadError.c_str();
    return loaded.entry;
}

KrvChannelHost* krv_channel_host_new(void) {
    return new KrvChannelHost;
}

void krv_channel_host_free(KrvChannelHost* host) {
    delete host;
}

BOOL krv_channel_host_enter(KrvChannelHost* host, PVIRTUALCHANNELENTRY entry) {
    return host->host.Enter(entry) ? TRUE : FALSE;
}

BOOL krv_channel_host_registered(const KrvChannelHost* host) {
    return host->host.Registered() ? TRUE : FALSE;
}

BOOL krv_channel_host_opened(const KrvChannelHost* host) {
    return host->host.Opened() ? TRUE : FALSE;
}

void krv_channel_host_event(KrvChannelHost* host, UINT event) {
    host->host.Event(event);
}

void krv_channel_host_send(KrvChannelHost* host, const void* data, size_t size, size_t chunk_size) {
    host->host.Send(data, size, chunk_size);
}

} // extern "C"
