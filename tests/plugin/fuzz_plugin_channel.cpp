// libFuzzer harness over the channel itself: one session per input, whose bytes are a sequence
// of init events and chunks (any flags, lengths and announced totals) delivered to the real
// entry points. Message boxes are answered at once; report and PDF outputs do nothing here.
#include "ulib.h"
#include "ulibplugin.h"

#include <QApplication>
#include <cstdint>
#include <cstdlib>

void OutputPreparedReport(class TfStatus&, const QByteArray&, const QString&, bool, int, bool) {}
void OutputPdf(const QByteArray&, const QString&, int, bool) {}

namespace {

int gInitHandle;
PCHANNEL_INIT_EVENT_FN gInit;
PCHANNEL_OPEN_EVENT_FN gOpen;
DWORD gOpenHandle;

UINT VCAPITYPE hostInit(LPVOID* handle, PCHANNEL_DEF defs, INT, ULONG,
                        PCHANNEL_INIT_EVENT_FN proc) {
    *handle = &gInitHandle;
    defs[0].options |= CHANNEL_OPTION_INITIALIZED;
    gInit = proc;
    return CHANNEL_RC_OK;
}
UINT VCAPITYPE hostOpen(LPVOID, LPDWORD handle, PCHAR, PCHANNEL_OPEN_EVENT_FN proc) {
    *handle = ++gOpenHandle;
    gOpen = proc;
    return CHANNEL_RC_OK;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Kept to the end of the process: Qt cannot be torn down from an exit handler once the
    // windows have added their font.
    static auto* app = new QApplication(*argc, *argv);
    (void)app;
    SetMessageBoxHandler([](TMessageBoxKind, const QString&) { return true; });
    return 0;
}

// Each record: an operation byte. High bit set: an init event (low four bits). Otherwise a
// chunk: flags in the low two bits, bit 6 announces more than the plug-in accepts, then two
// bytes of announced total, one byte of length and that many bytes of data.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CHANNEL_ENTRY_POINTS points{};
    points.cbSize = sizeof(points);
    points.pVirtualChannelInit = hostInit;
    points.pVirtualChannelOpen = hostOpen;
    if (!VirtualChannelEntry(&points))
        std::abort();
    gInit(&gInitHandle, CHANNEL_EVENT_INITIALIZED, nullptr, 0);
    gInit(&gInitHandle, CHANNEL_EVENT_CONNECTED, nullptr, 0);
    size_t i = 0;
    while (i < size) {
        const uint8_t op = data[i++];
        if (op & 0x80) {
            const UINT event = op & 0x0F;
            if (event != CHANNEL_EVENT_TERMINATED)
                gInit(&gInitHandle, event, nullptr, 0);
            continue;
        }
        if (i + 3 > size)
            break;
        UINT32 total = static_cast<UINT32>(data[i] | data[i + 1] << 8);
        if (op & 0x40)
            total = 0xFFFFFFFFu;
        size_t length = data[i + 2];
        i += 3;
        length = std::min(length, size - i);
        // The chunk is copied so that a read past it is caught.
        QByteArray chunk(reinterpret_cast<const char*>(data + i), static_cast<qsizetype>(length));
        i += length;
        gOpen(gOpenHandle, CHANNEL_EVENT_DATA_RECEIVED, chunk.data(), static_cast<UINT32>(length),
              total, op & 3);
    }
    gInit(&gInitHandle, CHANNEL_EVENT_TERMINATED, nullptr, 0);
    QCoreApplication::processEvents();
    if (LiveSessionCount() != 0)
        std::abort();
    return 0;
}
