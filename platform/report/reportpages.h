// The preview's pages: the column of pages it scrolls through, and the page list's numbers.
#pragma once

#include "platform/report/preparedreport.h"

#include <QAbstractListModel>
#include <QAbstractScrollArea>
#include <QRectF>
#include <QScrollBar>
#include <vector>

namespace krv::report {

// Pixels around and between the pages.
inline constexpr int kGap = 12;

// All pages one below the other on a grey ground, in a scroll area of its own: the pages are
// placed by their sizes alone (their objects only when they are drawn) and only those in view
// are drawn, so a report of any length opens as fast as a short one, and no widget is made as
// tall as the whole report (Qt caps a widget's height far below a long report's).
class PagesView : public QAbstractScrollArea {
public:
    PagesView(const PreparedReport& report, QWidget* parent);

    double zoom() const { return zoom_; }
    void setZoom(double zoom);
    // Marks `rect` of `page` (in the page's own units), as a found text is.
    void setHighlight(int page, QRectF rect);
    // A page's place in the whole column of pages (before scrolling).
    QRect pageRect(int page) const;
    // The page at `y` of the column; the gap below a page counts as that page's.
    int pageAt(qint64 y) const;
    int top() const { return verticalScrollBar()->value(); }
    void scrollTo(int y) { verticalScrollBar()->setValue(y); }
    // Scrolls so that the point of the column is in view, with a margin.
    void ensureVisible(int x, int y, int margin = 50);
    // Places the pages anew, for a new report or zoom.
    void relayout();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int, int) override { viewport()->update(); }
    void paintEvent(QPaintEvent* event) override;

private:
    QSize pageSize(int page) const { return (report_.pageSize(page) * zoom_).toSize(); }
    // Where the column of pages starts in the viewport: centred when it is narrower.
    int columnLeft() const;
    void updateBars();

    const PreparedReport& report_;
    double zoom_ = 1.0;
    std::vector<qint64> tops_; // each page's top in the column
    qint64 height_ = 0;
    int width_ = 0; // the widest page
    int highlightPage_ = -1;
    QRectF highlight_;
};

// The page list's entries, the page numbers, made as the list shows them.
class PageNumbers : public QAbstractListModel {
public:
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : pages_;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole && index.isValid())
            return QString::number(index.row() + 1);
        return {};
    }
    void setPages(int pages) {
        beginResetModel();
        pages_ = pages;
        endResetModel();
    }

private:
    int pages_ = 0;
};

} // namespace krv::report
