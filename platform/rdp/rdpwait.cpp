/*
 * Stores the socket number thread-locally, so threads do not overwrite each other's.
 */
#include "platform/rdp/rdpwait.h"

namespace krv {

namespace {

thread_local int tSessionSocket = -1;

} // namespace

void SetSessionSocket(int fd) {
    tSessionSocket = fd;
}

int SessionSocket() {
    return tSessionSocket;
}

} // namespace krv
