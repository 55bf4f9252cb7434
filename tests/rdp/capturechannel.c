/* A channel plug-in for tests: joins channel "KRVRdp" and writes every complete message to
 * $KRV_CAPTURE_DIR/<instance>-<n>.bin, and its events, one a line, to
 * $KRV_CAPTURE_DIR/<instance>-events.txt ("connected NS": when the session came up;
 * "message LENGTH FIRST_NS LAST_NS": when its first and last chunks arrived; all on the
 * monotonic clock, which every process of the machine shares). With KRV_CAPTURE_TIMES_ONLY=1
 * only the events are written, so that a benchmark's next message does not wait for a file. */
#include <freerdp/svc.h>
#include <winpr/wtsapi.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>

typedef struct {
    int instance;
    int slot; /* in g_captures, taken back when the session is over */
    CHANNEL_ENTRY_POINTS entry;
    void* initHandle;
    DWORD openHandle;
    char* buffer;
    UINT32 length;
    UINT32 filled;
    int messages;
    long long firstNs;
} Capture;

static int g_instances = 0;

static void capturePath(const Capture* c, const char* suffix, char* out, size_t size) {
    const char* dir = getenv("KRV_CAPTURE_DIR");
    snprintf(out, size, "%s/%d-%s", dir ? dir : ".", c->instance, suffix);
}

static void note(const Capture* c, const char* text) {
    char path[4096];
    capturePath(c, "events.txt", path, sizeof path);
    FILE* f = fopen(path, "a");
    if (f) {
        fprintf(f, "%s\n", text);
        fclose(f);
    }
}

static Capture* captureForOpen(DWORD openHandle);

static long long nowNs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static VOID VCAPITYPE openEvent(DWORD openHandle, UINT event, LPVOID data, UINT32 dataLength,
                                UINT32 totalLength, UINT32 flags) {
    Capture* c = captureForOpen(openHandle);
    if (!c || event != CHANNEL_EVENT_DATA_RECEIVED)
        return;
    if (flags & CHANNEL_FLAG_FIRST) {
        free(c->buffer);
        /* A large message's buffer asks for huge pages, as the real plug-in's does. */
        c->buffer = NULL;
        if (totalLength >= (4u << 20)) {
            void* p = NULL;
            if (posix_memalign(&p, 2u << 20, totalLength) == 0) {
                madvise(p, totalLength, MADV_HUGEPAGE);
                c->buffer = p;
            }
        } else
            c->buffer = malloc(totalLength ? totalLength : 1);
        c->length = totalLength;
        c->filled = 0;
        c->firstNs = nowNs();
    }
    if (!c->buffer || c->filled + dataLength > c->length) {
        note(c, "overflow");
        return;
    }
    memcpy(c->buffer + c->filled, data, dataLength);
    c->filled += dataLength;
    if (flags & CHANNEL_FLAG_LAST) {
        const long long lastNs = nowNs();
        char line[128];
        char suffix[32];
        char path[4096];
        char temp[4200];
        const char* timesOnly = getenv("KRV_CAPTURE_TIMES_ONLY");
        snprintf(suffix, sizeof suffix, "%d.bin", ++c->messages);
        capturePath(c, suffix, path, sizeof path);
        snprintf(temp, sizeof temp, "%s.part", path);
        FILE* f = timesOnly && strcmp(timesOnly, "1") == 0 ? NULL : fopen(temp, "wb");
        if (f) {
            fwrite(c->buffer, 1, c->filled, f);
            fclose(f);
            rename(temp, path);
        }
        snprintf(line, sizeof line, "message %u %lld %lld", c->filled, c->firstNs, lastNs);
        note(c, line);
    }
}

#define MAX_CAPTURES 64
static Capture* g_captures[MAX_CAPTURES];

static Capture* captureFor(LPVOID initHandle) {
    for (int i = 0; i < MAX_CAPTURES; ++i)
        if (g_captures[i] && g_captures[i]->initHandle == initHandle)
            return g_captures[i];
    return NULL;
}

static Capture* captureForOpen(DWORD openHandle) {
    for (int i = 0; i < MAX_CAPTURES; ++i)
        if (g_captures[i] && g_captures[i]->openHandle == openHandle)
            return g_captures[i];
    return NULL;
}

static VOID VCAPITYPE initEvent(LPVOID initHandle, UINT event, LPVOID data, UINT dataLength) {
    Capture* c = NULL;
    (void)data;
    (void)dataLength;
    /* The init handle is the only way back to our state. */
    c = captureFor(initHandle);
    if (!c)
        return;
    switch (event) {
    case CHANNEL_EVENT_INITIALIZED:
        note(c, "initialized");
        break;
    case CHANNEL_EVENT_CONNECTED: {
        char line[64];
        snprintf(line, sizeof line, "connected %lld", nowNs());
        note(c, line);
        c->entry.pVirtualChannelOpen(initHandle, &c->openHandle, "KRVRdp", openEvent);
        break;
    }
    case CHANNEL_EVENT_DISCONNECTED:
        note(c, "disconnected");
        break;
    case CHANNEL_EVENT_TERMINATED:
        /* The session is over: a later session may be given the same handles. */
        note(c, "terminated");
        __atomic_store_n(&g_captures[c->slot], NULL, __ATOMIC_SEQ_CST);
        free(c->buffer);
        free(c);
        break;
    default:
        break;
    }
}

__attribute__((visibility("default"))) BOOL VCAPITYPE
VirtualChannelEntry(PCHANNEL_ENTRY_POINTS entryPoints) {
    CHANNEL_DEF channel;
    Capture* c;
    c = calloc(1, sizeof *c);
    if (!c)
        return FALSE;
    c->instance = __atomic_add_fetch(&g_instances, 1, __ATOMIC_SEQ_CST);
    c->entry = *entryPoints;
    /* Any slot that no live session holds: a process may run many sessions one after another. */
    c->slot = -1;
    for (int i = 0; i < MAX_CAPTURES && c->slot < 0; ++i) {
        Capture* expected = NULL;
        if (__atomic_compare_exchange_n(&g_captures[i], &expected, c, 0, __ATOMIC_SEQ_CST,
                                        __ATOMIC_SEQ_CST))
            c->slot = i;
    }
    if (c->slot < 0) {
        free(c);
        return FALSE;
    }
    memset(&channel, 0, sizeof channel);
    strcpy(channel.name, "KRVRdp");
    channel.options = CHANNEL_OPTION_INITIALIZED | CHANNEL_OPTION_ENCRYPT_RDP;
    if (entryPoints->pVirtualChannelInit(&c->initHandle, &channel, 1,
                                         VIRTUAL_CHANNEL_VERSION_WIN2000,
                                         initEvent) != CHANNEL_RC_OK) {
        __atomic_store_n(&g_captures[c->slot], NULL, __ATOMIC_SEQ_CST);
        free(c);
        return FALSE;
    }
    return TRUE;
}
