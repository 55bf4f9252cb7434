#include "platform/rdp/sessioncodecs.h"

#include "platform/rdp/rdpcallbacks.h"

#include <freerdp/codecs.h>
#include <freerdp/settings.h>

#include <algorithm>
#include <malloc.h>

namespace krv {

namespace {

// Servers send bitmaps in tiles of at most this side; larger ones grow the decoder.
constexpr UINT32 kTileSide = 64;

SessionCodecs& codecsOf(rdpContext* context) {
    return reinterpret_cast<SessionContext*>(context)->codecs;
}

// A planar decoder for `width` × `height` in place of the one there: made first, so that the
// last stays whole when it cannot be.
bool replacePlanar(rdpCodecs* codecs, SessionCodecs& known, UINT32 width, UINT32 height) {
    BITMAP_PLANAR_CONTEXT* planar = freerdp_bitmap_planar_context_new(0, width, height);
    if (!planar)
        return false;
    freerdp_bitmap_planar_context_free(codecs->planar);
    codecs->planar = planar;
    known.planarWidth = width;
    known.planarHeight = height;
    return true;
}

BOOL decompressBitmap(rdpContext* context, rdpBitmap* bitmap, const BYTE* data, UINT32 width,
                      UINT32 height, UINT32 bpp, UINT32 length, BOOL compressed, UINT32 codecId) {
    SessionCodecs& known = codecsOf(context);
    rdpCodecs* codecs = context->codecs;
    // GDI decodes compressed bitmaps of 32 bits per pixel with the planar decoder.
    if (compressed && bpp == 32 && codecs &&
        (width > known.planarWidth || height > known.planarHeight)) {
        // One larger than the desktop is refused: the decoder FreeRDP makes for the desktop has
        // no room for it either.
        const rdpSettings* settings = context->settings;
        if (width > freerdp_settings_get_uint32(settings, FreeRDP_DesktopWidth) ||
            height > freerdp_settings_get_uint32(settings, FreeRDP_DesktopHeight) ||
            !replacePlanar(codecs, known, std::max(width, known.planarWidth),
                           std::max(height, known.planarHeight)))
            return FALSE;
    }
    return known.engineDecompress(context, bitmap, data, width, height, bpp, length, compressed,
                                  codecId);
}

} // namespace

void ForgetCodecs(SessionCodecs& codecs) {
    codecs.planarWidth = 0;
    codecs.planarHeight = 0;
}

void KeepUsedCodecs(rdpContext* context, SessionCodecs& known) {
    rdpCodecs* codecs = context->codecs;
    if (!codecs)
        return;
    const rdpSettings* settings = context->settings;
    if (!freerdp_settings_get_bool(settings, FreeRDP_SupportGraphicsPipeline)) {
        h264_context_free(codecs->h264);
        codecs->h264 = nullptr;
        progressive_context_free(codecs->progressive);
        codecs->progressive = nullptr;
        clear_context_free(codecs->clear);
        codecs->clear = nullptr;
    }
    if (!freerdp_settings_get_bool(settings, FreeRDP_RemoteFxCodec)) {
        rfx_context_free(codecs->rfx);
        codecs->rfx = nullptr;
    }
    if (!replacePlanar(codecs, known, kTileSide, kTileSide) && codecs->planar) {
        // FreeRDP made its decoder for the desktop at the connect.
        known.planarWidth = freerdp_settings_get_uint32(settings, FreeRDP_DesktopWidth);
        known.planarHeight = freerdp_settings_get_uint32(settings, FreeRDP_DesktopHeight);
    }
    // What they held in the heap goes back to the system now, not once the heap's top is free.
    malloc_trim(0);
}

void RegisterBitmapDecoding(rdpContext* context, SessionCodecs& known) {
    rdpBitmap bitmap = *context->graphics->Bitmap_Prototype;
    known.engineDecompress = bitmap.Decompress;
    bitmap.Decompress = decompressBitmap;
    graphics_register_bitmap(context->graphics, &bitmap);
}

} // namespace krv
