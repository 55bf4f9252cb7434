// The PDF viewer: pages on a grey ground, zoomed to fit the whole page, moved with the mouse
// like a hand pushing paper.
#pragma once

#include <QMetaObject>
#include <QPdfView>
#include <QPoint>

namespace krv::pdf {

class PdfViewer : public QPdfView {
    Q_OBJECT
public:
    explicit PdfViewer(QWidget* parent = nullptr);

    // Shows the document (active) or nothing (inactive), keeping the viewer's settings.
    void setActiveDocument(QPdfDocument* document);
    bool isActive() const { return document() != nullptr; }

    // Whether the zoom keeps the whole of every page in view, refitted whenever the document
    // loads or the view changes size (the default). Setting a zoom of one's own ends it;
    // asking for ZoomMode::FitInView brings it back.
    bool fitsWholePage() const { return fitWholePage_; }
    void setFitWholePage(bool fit);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void fit();
    void zoomChosen();

    bool dragging_ = false;
    QPoint last_;
    bool fitWholePage_ = true;
    bool fitting_ = false; // the zoom being set is the fit's own
    QMetaObject::Connection documentLoaded_;
};

} // namespace krv::pdf
