// The client update of the main window's first idle moment.
#pragma once

class TClientDM;

// When the configuration announces a newer build than the running one, downloads the signed
// update package, extracts it and opens its first entry (the new setup program), then asks
// the application to end. True when the setup program was started: the caller closes the main
// window and skips the rest of its start-up. Any failure lets start-up go on with this build;
// a failed download has shown its warning. A packaged installation (its program folder is not
// the user's to write) does not start the setup program: the user is told how the downloaded
// update is installed, and start-up goes on.
bool RunClientUpdate(TClientDM& dm);
