/*
 * Shows the pages of a prepared report in one scrollable column, each centred on the widest page.
 * The layout pass stores the top of each page and the size of the column, in pixels at the current
 * zoom; painting, page lookup and the scroll bars all work from these values. A change of zoom
 * therefore has to run the layout again, while a resize only needs new scroll ranges. Painting
 * turns the exposed area into column coordinates and draws just the pages that meet it.
 */
#include "platform/report/reportpages.h"

#include "platform/report/reportrender.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <limits>

namespace krv::report {

PagesView::PagesView(const PreparedReport& report, QWidget* parent)
    : QAbstractScrollArea(parent), report_(report) {
    QPalette p = viewport()->palette();
    p.setColor(QPalette::Window, QColor(128, 128, 128));
    viewport()->setPalette(p);
    viewport()->setAutoFillBackground(true);
    setBackgroundRole(QPalette::Dark);
    relayout();
}

void PagesView::setZoom(double zoom) {
    zoom_ = std::clamp(zoom, 0.1, 8.0);
    relayout();
}

// The rectangle is in the page's own unscaled units, because paintEvent fills it under the page's
// translation and zoom. A page number outside the report simply highlights nothing.
void PagesView::setHighlight(int page, QRectF rect) {
    highlightPage_ = page;
    highlight_ = rect;
    viewport()->update();
}

QRect PagesView::pageRect(int page) const {
    const QSize s = pageSize(page);
    return QRect(QPoint(kGap + (width_ - s.width()) / 2, int(tops_.at(size_t(page)))), s);
}

int PagesView::pageAt(qint64 y) const {
    if (tops_.empty())
        return 0;
    // The last page that starts above y, counting the gap below each page as its own.
    const auto after = std::upper_bound(tops_.begin(), tops_.end(), y);
    return int(std::max<std::ptrdiff_t>(0, (after - tops_.begin()) - 1));
}

void PagesView::ensureVisible(int x, int y, int margin) {
    const QSize room = viewport()->size();
    QScrollBar* v = verticalScrollBar();
    QScrollBar* h = horizontalScrollBar();
    if (y - margin < v->value())
        v->setValue(y - margin);
    else if (y + margin > v->value() + room.height())
        v->setValue(y + margin - room.height());
    const int left = x - columnLeft();
    if (left - margin < h->value())
        h->setValue(left - margin);
    else if (left + margin > h->value() + room.width())
        h->setValue(left + margin - room.width());
}

void PagesView::relayout() {
    tops_.resize(report_.pages.size());
    qint64 y = kGap;
    width_ = 0;
    for (size_t p = 0; p < tops_.size(); ++p) {
        tops_[p] = y;
        const QSize s = pageSize(int(p));
        y += s.height() + kGap;
        width_ = std::max(width_, s.width());
    }
    // Includes the gap after the last page; an empty report is one gap high.
    height_ = y;
    updateBars();
    viewport()->update();
}

void PagesView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateBars();
}

void PagesView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect shown = event->rect().translated(-columnLeft(), top());
    for (int p = pageAt(shown.top()); p < int(tops_.size()); ++p) {
        const QRect r = pageRect(p);
        // Tops only grow with the page number, so no later page can be visible either.
        if (r.top() > shown.bottom())
            break;
        if (!r.intersects(shown))
            continue;
        const QRect at = r.translated(columnLeft(), -top());
        painter.fillRect(at.translated(3, 3), QColor(80, 80, 80));
        painter.fillRect(at, Qt::white);
        // Without save and restore, the shift and zoom of one page would add to those of the next.
        painter.save();
        painter.translate(at.topLeft());
        painter.scale(zoom_, zoom_);
        RenderPage(painter, report_, p);
        if (p == highlightPage_)
            painter.fillRect(highlight_, QColor(255, 220, 0, 110));
        painter.restore();
    }
}

int PagesView::columnLeft() const {
    const int column = width_ + 2 * kGap;
    // A column of 600 in a viewport of 1000 starts at 200; a wider one starts at 0, less the
    // scrolled distance.
    return std::max(0, (viewport()->width() - column) / 2) - horizontalScrollBar()->value();
}

void PagesView::updateBars() {
    const QSize room = viewport()->size();
    // Scroll bars hold int values, so a taller column is capped before the cast.
    const qint64 tall = std::min<qint64>(height_, std::numeric_limits<int>::max());
    verticalScrollBar()->setRange(0, int(std::max<qint64>(0, tall - room.height())));
    verticalScrollBar()->setPageStep(room.height());
    verticalScrollBar()->setSingleStep(40);
    horizontalScrollBar()->setRange(0, std::max(0, width_ + 2 * kGap - room.width()));
    horizontalScrollBar()->setPageStep(room.width());
    horizontalScrollBar()->setSingleStep(20);
}

} // namespace krv::report
