// The PDF viewer: pages on a grey ground, zoomed to fit the whole page, moved with the mouse
// like a hand pushing paper.
#pragma once

#include <QPdfView>
#include <QPoint>

namespace krv::pdf {

class PdfViewer : public QPdfView {
    Q_OBJECT
public:
    explicit PdfViewer(QWidget* parent = nullptr);

    // Shows the document (active) or nothing (inactive), keeping the viewer's settings.
    void setActiveDocument(QPdfDocument* document) { setDocument(document); }
    bool isActive() const { return document() != nullptr; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool dragging_ = false;
    QPoint last_;
};

} // namespace krv::pdf
