// The server's progress lines on standard output ("listening PORT", "connected", "sent N", ...):
// tests and the demonstration read them as they come, so each goes out whole and at once.
#pragma once

// Prints one line made as printf makes it, with its line end, and flushes it. Safe from any
// thread (the clipboard side runs on a thread of its own).
void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
