#include "tools/krvtestserver/pointershapes.h"

#include "platform/rdp/compat/freerdpcompat.h"
#include "tools/krvtestserver/serverlog.h"

#include <QByteArray>
#include <QImage>

#include <freerdp/freerdp.h>
#include <freerdp/update.h>

namespace rdpcompat = krv::rdpcompat;

namespace {

enum class PointerStep { Shape, Hidden, Default, Cached, Done };

constexpr UINT16 kPointerSide = 32;
constexpr UINT16 kPointerHotX = 3;
constexpr UINT16 kPointerHotY = 5;

// The shape: its left half red, its right half blue, its lowest quarter transparent.
void sendPointerShape(rdpUpdate* update) {
    QImage shape(kPointerSide, kPointerSide, QImage::Format_ARGB32);
    for (int y = 0; y < kPointerSide; ++y)
        for (int x = 0; x < kPointerSide; ++x)
            shape.setPixel(x, y,
                           y >= kPointerSide * 3 / 4 ? 0x00000000
                           : x < kPointerSide / 2    ? 0xFFFF0000
                                                     : 0xFF0000FF);
    // 32-bit colour rows go bottom-up; the mask is all clear, the colours carry their alpha.
    QByteArray colours;
    for (int y = kPointerSide - 1; y >= 0; --y)
        colours.append(reinterpret_cast<const char*>(shape.constScanLine(y)), kPointerSide * 4);
    QByteArray mask(kPointerSide / 8 * kPointerSide, '\0');
    POINTER_NEW_UPDATE pointer = {};
    pointer.xorBpp = 32;
    pointer.colorPtrAttr.cacheIndex = 0;
    rdpcompat::SetHotSpot(pointer.colorPtrAttr, kPointerHotX, kPointerHotY);
    pointer.colorPtrAttr.width = kPointerSide;
    pointer.colorPtrAttr.height = kPointerSide;
    pointer.colorPtrAttr.lengthXorMask = static_cast<UINT32>(colours.size());
    pointer.colorPtrAttr.xorMaskData = reinterpret_cast<BYTE*>(colours.data());
    pointer.colorPtrAttr.lengthAndMask = static_cast<UINT32>(mask.size());
    pointer.colorPtrAttr.andMaskData = reinterpret_cast<BYTE*>(mask.data());
    update->pointer->PointerNew(update->context, &pointer);
}

void sendPointerStep(rdpUpdate* update, PointerStep step) {
    POINTER_SYSTEM_UPDATE system = {};
    POINTER_CACHED_UPDATE cached = {};
    switch (step) {
    case PointerStep::Shape:
        sendPointerShape(update);
        Say("pointer shape");
        break;
    case PointerStep::Hidden:
        system.type = SYSPTR_NULL;
        update->pointer->PointerSystem(update->context, &system);
        Say("pointer hidden");
        break;
    case PointerStep::Default:
        system.type = SYSPTR_DEFAULT;
        update->pointer->PointerSystem(update->context, &system);
        Say("pointer default");
        break;
    case PointerStep::Cached:
        cached.cacheIndex = 0;
        update->pointer->PointerCached(update->context, &cached);
        Say("pointer cached");
        break;
    case PointerStep::Done:
        break;
    }
}

} // namespace

void PointerShapes::Follow(rdpUpdate* update, int keysPressed) {
    while (next_ <= keysPressed && next_ < static_cast<int>(PointerStep::Done))
        sendPointerStep(update, static_cast<PointerStep>(next_++));
}
