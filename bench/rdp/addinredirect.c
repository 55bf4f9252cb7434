/* Preloaded into stock xfreerdp by bench_rdp. FreeRDP looks for a channel's add-in only in its
 * own installation folder; this hands it the add-in libKRVRdp-client.so from the folder named
 * by $KRV_BENCH_ADDIN_DIR instead, so that the stock client runs the build's add-in (and the
 * plug-in beside it) as it runs an installed one, and nothing is installed on the machine.
 * Every other library is loaded as asked. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

__attribute__((visibility("default"))) void* dlopen(const char* file, int mode) {
    static void* (*next)(const char*, int) = NULL;
    const char* folder = getenv("KRV_BENCH_ADDIN_DIR");
    const char* name = file ? strrchr(file, '/') : NULL;
    char path[4096];
    if (!next)
        next = (void* (*)(const char*, int))dlsym(RTLD_NEXT, "dlopen");
    if (folder && name && strcmp(name, "/libKRVRdp-client.so") == 0 &&
        snprintf(path, sizeof path, "%s%s", folder, name) < (int)sizeof path)
        return next(path, mode);
    return next(file, mode);
}
