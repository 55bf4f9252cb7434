#include "tools/krvtestserver/serverlog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

std::mutex lineMutex;

} // namespace

void Say(const char* format, ...) {
    std::lock_guard lock(lineMutex);
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
