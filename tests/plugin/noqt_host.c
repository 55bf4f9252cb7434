/* A channel host without Qt, like a stock remote-desktop client: it loads the plug-in by path
 * and drives one session from a thread of its own, delivering each message file in chunks of
 * 1600 bytes. With --glib its main thread runs a GLib main loop on GLib's default context
 * meanwhile, as a GTK program's does. Usage: noqt_host [--glib] PLUGIN MESSAGE_FILE... */
#include "tools/support/channelhost/channelhost_c.h"

#include <glib.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int argCount;
static char** args;
static int status = 1;
static GMainLoop* loop;

/* The whole of a message file; NULL when it cannot be read. */
static char* readFile(const char* path, long* size) {
    FILE* file = fopen(path, "rb");
    if (!file)
        return NULL;
    fseek(file, 0, SEEK_END);
    *size = ftell(file);
    fseek(file, 0, SEEK_SET);
    char* data = malloc(*size ? (size_t)*size : 1);
    if (data && fread(data, 1, (size_t)*size, file) != (size_t)*size) {
        free(data);
        data = NULL;
    }
    fclose(file);
    return data;
}

static void* session(void* unused) {
    (void)unused;
    const char* error = NULL;
    PVIRTUALCHANNELENTRY entry = krv_channel_host_load(args[1], &error);
    if (!entry) {
        fprintf(stderr, "noqt_host: %s\n", error);
        return NULL;
    }
    KrvChannelHost* host = krv_channel_host_new();
    if (!krv_channel_host_enter(host, entry) || !krv_channel_host_registered(host)) {
        krv_channel_host_free(host);
        return NULL;
    }
    krv_channel_host_event(host, CHANNEL_EVENT_INITIALIZED);
    krv_channel_host_event(host, CHANNEL_EVENT_CONNECTED);
    int delivered = krv_channel_host_opened(host);
    for (int f = 2; delivered && f < argCount; ++f) {
        long size = 0;
        char* data = readFile(args[f], &size);
        if (!data) {
            fprintf(stderr, "noqt_host: cannot read %s\n", args[f]);
            delivered = 0;
            break;
        }
        if (size > 0)
            krv_channel_host_send(host, data, (size_t)size, 1600);
        free(data);
    }
    krv_channel_host_event(host, CHANNEL_EVENT_DISCONNECTED);
    krv_channel_host_event(host, CHANNEL_EVENT_TERMINATED);
    krv_channel_host_free(host);
    status = delivered ? 0 : 1;
    if (loop)
        g_main_loop_quit(loop);
    return NULL;
}

int main(int argc, char** argv) {
    if (argc > 1 && strcmp(argv[1], "--glib") == 0) {
        loop = g_main_loop_new(NULL, FALSE);
        --argc;
        ++argv;
    }
    if (argc < 3) {
        fprintf(stderr, "usage: noqt_host [--glib] PLUGIN MESSAGE_FILE...\n");
        return 2;
    }
    argCount = argc;
    args = argv;
    pthread_t thread;
    pthread_create(&thread, NULL, session, NULL);
    /* Holds the default context for as long as the session runs. */
    if (loop)
        g_main_loop_run(loop);
    pthread_join(thread, NULL);
    return status;
}
