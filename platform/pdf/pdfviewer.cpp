// Hand mode: dragging with the left button scrolls the pages.
#include "pdfviewer.h"

#include <QMouseEvent>
#include <QScrollBar>

namespace krv::pdf {

PdfViewer::PdfViewer(QWidget* parent) : QPdfView(parent) {
    setPageMode(PageMode::MultiPage);
    setZoomMode(ZoomMode::FitInView);
    QPalette grey = palette();
    grey.setColor(QPalette::Dark, QColor(128, 128, 128));
    grey.setColor(QPalette::Window, QColor(128, 128, 128));
    grey.setColor(QPalette::Base, QColor(128, 128, 128));
    setPalette(grey);
    setBackgroundRole(QPalette::Dark);
    viewport()->setCursor(Qt::OpenHandCursor);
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
