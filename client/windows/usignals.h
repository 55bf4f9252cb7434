// Termination requests from the desktop (SIGTERM at logout, SIGINT in a terminal) reach the
// program as an ordinary quit of its event loop, so it ends its sessions and exits cleanly.
#pragma once

void QuitOnTerminationSignals();
