/*
 * Plain functions in the form FreeRDP calls, which find the RdpSession in the context and pass the
 * event to it. SessionClientNew installs those for connecting, before any connection exists;
 * RegisterSessionDrawing adds painting and pointers later, once the session's GDI is there. A
 * pointer shape is converted in pointerNew, shown any number of times through pointerSet and
 * deleted in pointerFree.
 */
#include "platform/rdp/rdpcallbacks.h"

#include "platform/rdp/compat/freerdpcompat.h"
#include "platform/rdp/rdpsession.h"

#include <QImage>
#include <QPoint>

#include <freerdp/codec/color.h>
#include <freerdp/gdi/gdi.h>
#include <freerdp/graphics.h>

namespace krv {

namespace {

// The cast holds because SessionContext begins with FreeRDP's own context, which must stay its
// first member. The session field has to be set before any callback comes through here.
RdpSession* sessionOf(freerdp* instance) {
    return reinterpret_cast<SessionContext*>(instance->context)->session;
}

BOOL loadChannels(freerdp* instance) {
    return sessionOf(instance)->OnLoadChannels();
}
BOOL postConnect(freerdp* instance) {
    return sessionOf(instance)->OnPostConnect();
}
void postDisconnect(freerdp* instance) {
    // A connection that failed before its GDI was set up has none to free.
    if (instance->context->gdi)
        gdi_free(instance);
}
// The credentials are given before connecting; nobody is ever asked.
BOOL authenticate(freerdp*, char**, char**, char**) {
    return TRUE;
}
// The session gets its own copy of the certificate's bytes, and its answer goes back to FreeRDP
// unchanged.
int verifyCertificate(freerdp* instance, const BYTE* data, size_t length, const char*, UINT16,
                      DWORD) {
    return sessionOf(instance)->OnVerifyCertificate(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length)));
}
BOOL beginPaint(rdpContext*) {
    return TRUE;
}
// The end of a paint is the only moment the session is told of, when the frame buffer holds the
// finished update.
BOOL endPaint(rdpContext* context) {
    reinterpret_cast<SessionContext*>(context)->session->NoteDrawn();
    return TRUE;
}
BOOL desktopResize(rdpContext* context) {
    return reinterpret_cast<SessionContext*>(context)->session->OnDesktopResize();
}

// The server's pointer shapes, each turned into an image once, when the server defines it; the
// cache of shapes is FreeRDP's.
struct SessionPointer {
    // Must stay first: FreeRDP hands out an rdpPointer* and the callbacks cast it back to the
    // whole struct.
    rdpPointer base;
    // A raw pointer, as FreeRDP allocates the struct and runs no constructor or destructor on it;
    // pointerNew and pointerFree do that work.
    QImage* shape; // null for a shape that could not be taken
};

// The largest pointer the protocol knows.
constexpr UINT32 kMaxPointerSide = 384;

BOOL pointerNew(rdpContext* context, rdpPointer* pointer) {
    auto* own = reinterpret_cast<SessionPointer*>(pointer);
    // Set before the early returns, so that pointerSet and pointerFree find null, not an undefined
    // address.
    own->shape = nullptr;
    // The GDI is needed for its palette, which the conversion below takes. TRUE is returned even
    // so, since an odd pointer shape is no reason to end the session.
    if (pointer->width == 0 || pointer->height == 0 || pointer->width > kMaxPointerSide ||
        pointer->height > kMaxPointerSide || !context->gdi)
        return TRUE;
    QImage shape(static_cast<int>(pointer->width), static_cast<int>(pointer->height),
                 QImage::Format_ARGB32);
    if (shape.isNull() ||
        !freerdp_image_copy_from_pointer_data(
            shape.bits(), PIXEL_FORMAT_BGRA32, static_cast<UINT32>(shape.bytesPerLine()), 0, 0,
            pointer->width, pointer->height, pointer->xorMaskData, pointer->lengthXorMask,
            pointer->andMaskData, pointer->lengthAndMask, pointer->xorBpp, &context->gdi->palette))
        return TRUE; // a shape we cannot read shows the usual arrow, the session goes on
    own->shape = new QImage(std::move(shape));
    return TRUE;
}
// Only the image is freed here; the struct around it is FreeRDP's.
void pointerFree(rdpContext*, rdpPointer* pointer) {
    auto* own = reinterpret_cast<SessionPointer*>(pointer);
    delete own->shape;
    own->shape = nullptr;
}
// The position passed on is the shape's hot spot, not a place on the screen. A null shape goes on
// as it is.
BOOL pointerSet(rdpContext* context, rdpcompat::PointerToSet* pointer) {
    reinterpret_cast<SessionContext*>(context)->session->OnPointer(
        reinterpret_cast<const SessionPointer*>(pointer)->shape,
        QPoint(static_cast<int>(pointer->xPos), static_cast<int>(pointer->yPos)));
    return TRUE;
}
BOOL pointerSetNull(rdpContext* context) {
    reinterpret_cast<SessionContext*>(context)->session->OnPointerHidden();
    return TRUE;
}
BOOL pointerSetDefault(rdpContext* context) {
    // Null asks for the usual arrow, the same as for a shape that could not be read.
    reinterpret_cast<SessionContext*>(context)->session->OnPointer(nullptr, QPoint());
    return TRUE;
}
// The local pointer belongs to the user; the server does not move it.
BOOL pointerSetPosition(rdpContext*, UINT32, UINT32) {
    return TRUE;
}

} // namespace

BOOL SessionClientNew(freerdp* instance, rdpContext*) {
    rdpcompat::SetChannelLoader(instance, loadChannels);
    instance->PostConnect = postConnect;
    instance->PostDisconnect = postDisconnect;
    instance->Authenticate = authenticate;
    instance->VerifyX509Certificate = verifyCertificate;
    return TRUE;
}

BOOL SessionReceiveChannelData(freerdp* instance, UINT16 channelId, const BYTE* data, size_t size,
                               UINT32 flags, size_t totalSize) {
    return sessionOf(instance)->OnChannelData(channelId, data, size, flags, totalSize);
}

void RegisterSessionDrawing(rdpContext* context) {
    context->update->BeginPaint = beginPaint;
    context->update->EndPaint = endPaint;
    context->update->DesktopResize = desktopResize;
    rdpPointer pointer = {};
    // FreeRDP allocates this many bytes for each pointer. With the size of rdpPointer alone,
    // pointerNew would write the image's address past the end.
    pointer.size = sizeof(SessionPointer);
    pointer.New = pointerNew;
    pointer.Free = pointerFree;
    pointer.Set = pointerSet;
    pointer.SetNull = pointerSetNull;
    pointer.SetDefault = pointerSetDefault;
    pointer.SetPosition = pointerSetPosition;
    // FreeRDP copies this description, so it may live on the stack.
    graphics_register_pointer(context->graphics, &pointer);
}

} // namespace krv
