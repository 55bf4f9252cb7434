/* A program in an xrdp session that writes a file to the static channel "KRVRdp" in one call,
 * as the firm's ticketing application writes a document: through xrdp's channel library, whose
 * three calls it declares (the library ships no header). It needs the session's DISPLAY and runs
 * as the session's user. Prints "written BYTES". Usage: xrdpwrite FILE */
#include <stdio.h>
#include <stdlib.h>

void* WTSVirtualChannelOpen(void* server, unsigned int session, const char* name);
int WTSVirtualChannelWrite(void* channel, const char* data, unsigned int length,
                           unsigned int* written);
int WTSVirtualChannelClose(void* channel);

/* The session the calling program runs in. */
#define CURRENT_SESSION 0xFFFFFFFFu

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: xrdpwrite FILE\n");
        return 2;
    }
    FILE* file = fopen(argv[1], "rb");
    if (!file) {
        perror(argv[1]);
        return 1;
    }
    fseek(file, 0, SEEK_END);
    const long size = ftell(file);
    fseek(file, 0, SEEK_SET);
    char* data = malloc(size > 0 ? (size_t)size : 1);
    if (!data || fread(data, 1, (size_t)size, file) != (size_t)size) {
        fprintf(stderr, "xrdpwrite: cannot read %s\n", argv[1]);
        return 1;
    }
    fclose(file);
    void* channel = WTSVirtualChannelOpen(NULL, CURRENT_SESSION, "KRVRdp");
    if (!channel) {
        fprintf(stderr, "xrdpwrite: the channel KRVRdp does not open\n");
        return 1;
    }
    /* The library may take less than it is given; the rest follows at once. */
    unsigned int done = 0;
    while (done < (unsigned int)size) {
        unsigned int written = 0;
        if (!WTSVirtualChannelWrite(channel, data + done, (unsigned int)size - done, &written) ||
            written == 0)
            break;
        done += written;
    }
    WTSVirtualChannelClose(channel);
    free(data);
    if (done != (unsigned int)size) {
        fprintf(stderr, "xrdpwrite: %u of %ld bytes written\n", done, size);
        return 1;
    }
    printf("written %u\n", done);
    return 0;
}
