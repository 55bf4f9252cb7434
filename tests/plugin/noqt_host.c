/* A channel host without Qt, like a stock remote-desktop client: it loads the plug-in by path
 * and drives one session from a thread of its own, delivering each message file in chunks of
 * 1600 bytes. Usage: noqt_host PLUGIN MESSAGE_FILE... */
#include <freerdp/svc.h>

#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static PCHANNEL_INIT_EVENT_FN initEvent;
static PCHANNEL_OPEN_EVENT_FN openEvent;
static int initHandle;
static int argCount;
static char** args;
static int status = 1;

static UINT VCAPITYPE hostInit(LPVOID* ppInitHandle, PCHANNEL_DEF pChannel, INT count,
                               ULONG version, PCHANNEL_INIT_EVENT_FN proc) {
    (void)version;
    *ppInitHandle = &initHandle;
    for (INT i = 0; i < count; ++i)
        pChannel[i].options |= CHANNEL_OPTION_INITIALIZED;
    initEvent = proc;
    return CHANNEL_RC_OK;
}

static UINT VCAPITYPE hostOpen(LPVOID pInitHandle, LPDWORD pOpenHandle, PCHAR name,
                               PCHANNEL_OPEN_EVENT_FN proc) {
    (void)pInitHandle;
    (void)name;
    *pOpenHandle = 42;
    openEvent = proc;
    return CHANNEL_RC_OK;
}

static void* session(void* unused) {
    (void)unused;
    void* library = dlopen(args[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "noqt_host: %s\n", dlerror());
        return NULL;
    }
    PVIRTUALCHANNELENTRY entry = (PVIRTUALCHANNELENTRY)dlsym(library, "VirtualChannelEntry");
    CHANNEL_ENTRY_POINTS points;
    memset(&points, 0, sizeof(points));
    points.cbSize = sizeof(points);
    points.protocolVersion = VIRTUAL_CHANNEL_VERSION_WIN2000;
    points.pVirtualChannelInit = hostInit;
    points.pVirtualChannelOpen = hostOpen;
    if (!entry || !entry(&points) || !initEvent)
        return NULL;
    initEvent(&initHandle, CHANNEL_EVENT_INITIALIZED, NULL, 0);
    initEvent(&initHandle, CHANNEL_EVENT_CONNECTED, NULL, 0);
    for (int f = 2; f < argCount; ++f) {
        FILE* file = fopen(args[f], "rb");
        if (!file)
            return NULL;
        fseek(file, 0, SEEK_END);
        const long size = ftell(file);
        fseek(file, 0, SEEK_SET);
        char* data = malloc(size ? size : 1);
        if (fread(data, 1, size, file) != (size_t)size)
            return NULL;
        fclose(file);
        for (long offset = 0; offset < size; offset += 1600) {
            const long length = size - offset < 1600 ? size - offset : 1600;
            UINT32 flags = offset == 0 ? CHANNEL_FLAG_FIRST : 0;
            if (offset + length >= size)
                flags |= CHANNEL_FLAG_LAST;
            openEvent(42, CHANNEL_EVENT_DATA_RECEIVED, data + offset, (UINT32)length, (UINT32)size,
                      flags);
        }
        free(data);
    }
    initEvent(&initHandle, CHANNEL_EVENT_DISCONNECTED, NULL, 0);
    initEvent(&initHandle, CHANNEL_EVENT_TERMINATED, NULL, 0);
    status = 0;
    return NULL;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: noqt_host PLUGIN MESSAGE_FILE...\n");
        return 2;
    }
    argCount = argc;
    args = argv;
    pthread_t thread;
    pthread_create(&thread, NULL, session, NULL);
    pthread_join(thread, NULL);
    return status;
}
