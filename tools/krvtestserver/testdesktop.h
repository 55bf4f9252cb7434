// What krvtestserver shows on the client's screen: a desktop picture that a test can find and
// check again on the client's screen (a label of its own, coloured corner marks, the picture
// kept in a file when asked), and, for benchmarks, full-screen pictures one after the other for
// a while. Also when the session may end: at once, or once a file a test makes exists.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <chrono>
#include <functional>

struct rdp_freerdp_peer;

struct DesktopOptions {
    QString label;       // drawn large in the middle of the picture, which takes its colour from it
    QString pictureFile; // where the first picture is written (PNG), as the client gets it
    int framesSeconds = 0; // full-screen pictures for that long, a second after the first one
    int framesPerSecond = 30;
    // The first picture as planar-compressed bitmaps in tiles of this side, as servers send
    // bitmaps without surface commands; 0 sends it as surface bits.
    int planarTile = 0;
    QString endFile; // the session ends (as --end says) only once this file exists
    // Draws the desktop instead of the labelled picture (a screen of its own), at every Redraw.
    std::function<QImage(QSize)> draw;
};

// The picture of a desktop of `size`; `frame` > 0 gives the benchmark's pictures, which differ
// from one frame to the next everywhere.
QImage DesktopPicture(QSize size, const QString& label, int frame = 0);

// Shows the client the desktop of one session, from the first picture on.
class DesktopSender {
public:
    DesktopSender(rdp_freerdp_peer* client, const DesktopOptions& options);

    // The first picture, once the session is active; prints "desktop WIDTHxHEIGHT".
    void Show();
    // The picture once more, as `draw` paints it now.
    void Redraw();
    // Sends the next full-screen picture when one is due; prints "frames-start" before the
    // first and "frames N" after the last.
    void Tick();
    // The pictures are all sent, and the end file, when one is asked for, exists.
    bool MayEnd() const;

private:
    void send(const QImage& picture);
    // The picture in planar-compressed bitmaps of options_.planarTile; false when one cannot be
    // compressed.
    bool sendPlanar(const QImage& picture);

    rdp_freerdp_peer* client_;
    const DesktopOptions& options_;
    QSize size_;
    QImage frames_[2];
    int sentFrames_ = 0;
    bool framesDone_ = true;
    std::chrono::steady_clock::time_point framesFrom_;
    std::chrono::steady_clock::time_point framesUntil_;
};
