#include "tools/krvtestserver/testdesktop.h"

#include "tools/krvtestserver/serverlog.h"
#include "tools/support/tooloptions.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QFont>
#include <QPainter>

#include <freerdp/codec/color.h>
#include <freerdp/codec/planar.h>
#include <freerdp/freerdp.h>
#include <freerdp/peer.h>
#include <freerdp/settings.h>
#include <freerdp/update.h>

#include <algorithm>

namespace {

// The plain desktop's colour, and the benchmark's pause between the first picture and the
// frames, so that the client's own work of connecting is over when they start.
const QColor kPlainColour(0x1F, 0x6F, 0x8B);
constexpr std::chrono::seconds kFramesPause(1);

// A checkerboard of magenta and green 8-pixel squares, colours no desktop has elsewhere.
void drawMark(QPainter& painter, int left, int top) {
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            painter.fillRect(left + x * 8, top + y * 8, 8, 8,
                             (x + y) % 2 ? QColor(0x00, 0xFF, 0x00) : QColor(0xFF, 0x00, 0xFF));
}

} // namespace

QImage DesktopPicture(QSize size, const QString& label, int frame) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(label.isEmpty() ? kPlainColour
                                 : QColor::fromHsv(static_cast<int>(qHash(label) % 360), 170, 150));
    {
        QPainter painter(&picture);
        painter.setPen(Qt::white);
        QFont font = painter.font();
        font.setPixelSize(18);
        painter.setFont(font);
        painter.drawText(QRect(0, 0, size.width(), 60), Qt::AlignCenter,
                         QStringLiteral("krvtestserver: the ticketing desktop"));
        if (!label.isEmpty()) {
            font.setPixelSize(std::max(12, size.height() / 10));
            font.setBold(true);
            painter.setFont(font);
            painter.drawText(picture.rect(), Qt::AlignCenter, label);
            // Its corners, so that a picture cut off or moved shows at once.
            for (const QPoint corner :
                 {QPoint(0, 0), QPoint(size.width() - 32, 0), QPoint(0, size.height() - 32),
                  QPoint(size.width() - 32, size.height() - 32)})
                drawMark(painter, corner.x(), corner.y());
        }
    }
    // The benchmark's frames: every other one inverted, so that each differs from the one
    // before in every pixel.
    if (frame % 2 == 1)
        picture.invertPixels();
    return picture;
}

DesktopSender::DesktopSender(freerdp_peer* client, const DesktopOptions& options)
    : client_(client), options_(options) {}

void DesktopSender::Show() {
    rdpSettings* settings = client_->context->settings;
    const QSize size(
        static_cast<int>(freerdp_settings_get_uint32(settings, FreeRDP_DesktopWidth)),
        static_cast<int>(freerdp_settings_get_uint32(settings, FreeRDP_DesktopHeight)));
    const bool planar = options_.planarTile > 0;
    if (size.isEmpty() ||
        (!planar && !freerdp_settings_get_bool(settings, FreeRDP_SurfaceCommandsEnabled)))
        return;
    size_ = size;
    const QImage picture =
        options_.draw ? options_.draw(size) : DesktopPicture(size, options_.label);
    // The picture goes out first: the client's time to it is not the PNG's.
    if (!planar)
        send(picture);
    else if (!sendPlanar(picture))
        Say("a planar bitmap cannot be made");
    if (!options_.pictureFile.isEmpty()) {
        // Written whole under another name and renamed: a test never reads half a picture.
        QByteArray png;
        QBuffer buffer(&png);
        QFile::remove(options_.pictureFile);
        if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG") ||
            !krvtool::WriteFileAtomically(options_.pictureFile, png, krvtool::kPublicFile))
            Say("picture-file cannot be written");
    }
    Say("desktop %dx%d", size.width(), size.height());
    if (options_.framesSeconds > 0) {
        frames_[0] = DesktopPicture(size, options_.label, 1);
        frames_[1] = DesktopPicture(size, options_.label, 2);
        framesFrom_ = std::chrono::steady_clock::now() + kFramesPause;
        framesUntil_ = framesFrom_ + std::chrono::seconds(options_.framesSeconds);
        framesDone_ = false;
    }
}

void DesktopSender::Redraw() {
    if (options_.draw && !size_.isEmpty())
        send(options_.draw(size_));
}

void DesktopSender::Tick() {
    if (framesDone_)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now < framesFrom_)
        return;
    if (sentFrames_ == 0)
        Say("frames-start");
    if (now >= framesUntil_) {
        framesDone_ = true;
        Say("frames %d", sentFrames_);
        return;
    }
    // Due on a fixed beat; a client that falls behind gets the frames back to back.
    const auto due =
        framesFrom_ + std::chrono::microseconds(1000000LL * sentFrames_ / options_.framesPerSecond);
    if (now >= due) {
        send(frames_[sentFrames_ % 2]);
        ++sentFrames_;
    }
}

bool DesktopSender::MayEnd() const {
    return framesDone_ && (options_.endFile.isEmpty() || QFile::exists(options_.endFile));
}

// Uncompressed surface bits in strips small enough for one fast-path update each.
void DesktopSender::send(const QImage& picture) {
    const int width = picture.width();
    const int rowsPerStrip = std::max(1, 60000 / (width * 4));
    rdpUpdate* update = client_->context->update;
    for (int top = 0; top < picture.height(); top += rowsPerStrip) {
        const int rows = std::min(rowsPerStrip, picture.height() - top);
        SURFACE_BITS_COMMAND cmd = {};
        cmd.cmdType = CMDTYPE_SET_SURFACE_BITS;
        cmd.destLeft = 0;
        cmd.destTop = static_cast<UINT32>(top);
        cmd.destRight = static_cast<UINT32>(width);
        cmd.destBottom = static_cast<UINT32>(top + rows);
        cmd.bmp.bpp = 32;
        cmd.bmp.codecID = RDP_CODEC_ID_NONE;
        cmd.bmp.width = static_cast<UINT16>(width);
        cmd.bmp.height = static_cast<UINT16>(rows);
        // Uncompressed rows go bottom-up.
        QImage strip = picture.copy(0, top, width, rows).mirrored(false, true);
        cmd.bmp.bitmapDataLength = static_cast<UINT32>(strip.sizeInBytes());
        cmd.bmp.bitmapData = strip.bits();
        cmd.skipCompression = TRUE;
        update->SurfaceBits(update->context, &cmd);
    }
}

// One bitmap update for each tile, left to right and top to bottom.
bool DesktopSender::sendPlanar(const QImage& picture) {
    const auto side = static_cast<UINT32>(options_.planarTile);
    BITMAP_PLANAR_CONTEXT* planar = freerdp_bitmap_planar_context_new(
        PLANAR_FORMAT_HEADER_RLE | PLANAR_FORMAT_HEADER_NA, side, side);
    if (!planar)
        return false;
    rdpUpdate* update = client_->context->update;
    const auto stride = static_cast<UINT32>(picture.bytesPerLine());
    bool sent = true;
    for (int top = 0; sent && top < picture.height(); top += options_.planarTile) {
        for (int left = 0; sent && left < picture.width(); left += options_.planarTile) {
            const auto width =
                static_cast<UINT32>(std::min(options_.planarTile, picture.width() - left));
            const auto height =
                static_cast<UINT32>(std::min(options_.planarTile, picture.height() - top));
            UINT32 length = 0;
            BYTE* data = freerdp_bitmap_compress_planar(
                planar, picture.constScanLine(top) + static_cast<qsizetype>(left) * 4,
                PIXEL_FORMAT_BGRX32, width, height, stride, nullptr, &length);
            if (!data) {
                sent = false;
                break;
            }
            BITMAP_DATA tile = {};
            tile.destLeft = static_cast<UINT32>(left);
            tile.destTop = static_cast<UINT32>(top);
            tile.destRight = tile.destLeft + width - 1;
            tile.destBottom = tile.destTop + height - 1;
            tile.width = width;
            tile.height = height;
            tile.bitsPerPixel = 32;
            tile.compressed = TRUE;
            tile.bitmapDataStream = data;
            tile.bitmapLength = length;
            tile.cbCompMainBodySize = length;
            tile.cbScanWidth = width * 4;
            tile.cbUncompressedSize = width * height * 4;
            BITMAP_UPDATE bitmaps = {};
            bitmaps.number = 1;
            bitmaps.rectangles = &tile;
            sent = update->BitmapUpdate(update->context, &bitmaps) == TRUE;
            free(data);
        }
    }
    freerdp_bitmap_planar_context_free(planar);
    return sent;
}
