/* The channel host (channelhost.h) for programs in C: one session of a host of the classic
 * virtual-channel ABI that loads a plug-in's file, enters it, gives it init events and hands it
 * messages in chunks. It pulls in nothing of Qt. */
#ifndef KRV_CHANNELHOST_C_H
#define KRV_CHANNELHOST_C_H

#include <freerdp/svc.h>

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KrvChannelHost KrvChannelHost;

/* The VirtualChannelEntry of the plug-in library at `path`, loaded for the rest of the process;
 * NULL when there is none, with the reason in `*error` (valid until the thread's next call). */
PVIRTUALCHANNELENTRY krv_channel_host_load(const char* path, const char** error);

/* A session of a host that accepts the channels and opens them; freeing it terminates a session
 * the plug-in took. */
KrvChannelHost* krv_channel_host_new(void);
void krv_channel_host_free(KrvChannelHost* host);

/* Calls `entry` with the session's entry points; its answer. */
BOOL krv_channel_host_enter(KrvChannelHost* host, PVIRTUALCHANNELENTRY entry);
/* The plug-in registered its channels, and it has a channel open. */
BOOL krv_channel_host_registered(const KrvChannelHost* host);
BOOL krv_channel_host_opened(const KrvChannelHost* host);
/* An init event (CHANNEL_EVENT_*). */
void krv_channel_host_event(KrvChannelHost* host, UINT event);
/* A whole message on the open channel in chunks of `chunk_size` bytes. */
void krv_channel_host_send(KrvChannelHost* host, const void* data, size_t size, size_t chunk_size);

#ifdef __cplusplus
}
#endif

#endif
