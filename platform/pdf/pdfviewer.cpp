// The fit to the whole page, and hand mode: dragging with the left button scrolls the pages.
#include "platform/pdf/pdfviewer.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPdfDocument>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

namespace krv::pdf {

PdfViewer::PdfViewer(QWidget* parent) : QPdfView(parent) {
    setPageMode(PageMode::MultiPage);
    QPalette grey = palette();
    grey.setColor(QPalette::Dark, QColor(128, 128, 128));
    grey.setColor(QPalette::Window, QColor(128, 128, 128));
    grey.setColor(QPalette::Base, QColor(128, 128, 128));
    setPalette(grey);
    setBackgroundRole(QPalette::Dark);
    viewport()->setCursor(Qt::OpenHandCursor);
    connect(this, &QPdfView::zoomModeChanged, this, &PdfViewer::zoomChosen);
    connect(this, &QPdfView::zoomFactorChanged, this, &PdfViewer::zoomChosen);
}

void PdfViewer::setActiveDocument(QPdfDocument* document) {
    disconnect(documentLoaded_);
    setDocument(document);
    if (document)
        documentLoaded_ = connect(document, &QPdfDocument::statusChanged, this, &PdfViewer::fit);
    fit();
}

void PdfViewer::setFitWholePage(bool fit) {
    fitWholePage_ = fit;
    this->fit();
}

void PdfViewer::zoomChosen() {
    if (fitting_)
        return;
    fitWholePage_ = zoomMode() == ZoomMode::FitInView;
    fit();
}

// Qt's own fit leaves the document's bottom margin out of its sums, so the foot of the page is
// cut off under a scroll bar; the viewer fits by itself instead, with a zoom that lets the
// largest page, the document's margins and the spacing below the page fit the room the view
// has. A document of several pages keeps a vertical scroll bar, whose width is not room.
void PdfViewer::fit() {
    if (!fitWholePage_ || !document() || document()->status() != QPdfDocument::Status::Ready)
        return;
    QSizeF points;
    for (int page = 0; page < document()->pageCount(); ++page)
        points = points.expandedTo(document()->pagePointSize(page));
    if (points.isEmpty())
        return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double resolution = (screen ? screen->logicalDotsPerInch() : 96.0) / 72.0;
    QSize room = maximumViewportSize();
    if (pageMode() == PageMode::MultiPage && document()->pageCount() > 1)
        room.rwidth() -=
            style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    const QMargins margins = documentMargins();
    // One pixel kept free against the rounding of the page's size.
    const double width = room.width() - margins.left() - margins.right() - 1;
    const double height = room.height() - margins.top() - margins.bottom() - pageSpacing() - 1;
    const double zoom = std::max(0.01, std::min(width / (points.width() * resolution),
                                                height / (points.height() * resolution)));
    fitting_ = true;
    setZoomMode(ZoomMode::Custom);
    setZoomFactor(zoom);
    fitting_ = false;
}

void PdfViewer::resizeEvent(QResizeEvent* event) {
    QPdfView::resizeEvent(event);
    fit();
}

void PdfViewer::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QPdfView::mousePressEvent(event);
    dragging_ = true;
    last_ = event->position().toPoint();
    viewport()->setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void PdfViewer::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_)
        return QPdfView::mouseMoveEvent(event);
    const QPoint now = event->position().toPoint();
    const QPoint delta = now - last_;
    last_ = now;
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta.x());
    verticalScrollBar()->setValue(verticalScrollBar()->value() - delta.y());
    event->accept();
}

void PdfViewer::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton)
        return QPdfView::mouseReleaseEvent(event);
    dragging_ = false;
    viewport()->setCursor(Qt::OpenHandCursor);
    event->accept();
}

} // namespace krv::pdf
