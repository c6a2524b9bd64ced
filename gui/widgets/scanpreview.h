// The live preview of the plate being scanned, as a slot widget of the slot
// status display, which drives it with its 200 ms tick. Every six ticks it
// asks for the preview lines waiting at the controller (updatePreviewData)
// and two ticks later draws them: the picture moves down and the newest
// line becomes the top row. After five requests in a row that brought
// nothing it shows an hourglass that creeps down the preview until lines
// come again.
//
// Preview lines are one byte per pixel (grey 0 black to 255 white),
// getPreviewSize().width() bytes each, oldest first; bytes after the last
// whole line are dropped. The scan screens set the controller's line width
// and height from getPreviewSize(), so both sides agree on them.
//
// Event-loop thread only; the receiver of updatePreviewData runs inside the
// emission.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include "isingleslot.h"

class QLabel;

// The preview of the Pemo layout (design 170 by 110) and of every other
// layout (design 435 by 110), width scaled horizontally, height vertically.
QSize GEO_PREVIEW_PEMOVIEW();
QSize GEO_PREVIEW_TARSELVIEW();

class ScanPreview : public ISingleSlot {
    Q_OBJECT

public:
    explicit ScanPreview(QWidget *parent);
    ~ScanPreview() override;

    // The Pemo preview in the application layout APP_PEMOVIEW, else the
    // wide one.
    static QSize getPreviewSize();

    // Steps through the six-tick cycle; the tick itself is not used.
    void animate(int tick) override;

    // Puts the whole lines of the argument into the picture, newest on top,
    // and shows it. Before the first resize there is no picture: the lines
    // are dropped.
    void putLines(const QByteArray &lines);
    void updatePixmap();

    const QImage &previewImage() const { return m_image; }
    QSize previewSize() const { return m_previewSize; }
    QLabel *pictureLabel() const { return m_picture; }
    QLabel *waitLabel() const { return m_wait; }
    int step() const { return m_step; }
    int emptyFetches() const { return m_emptyFetches; }
    int lowestWaitPosition() const { return m_lowestWait; }

signals:
    // The buffer's size is its capacity: the receiver fills in at most that
    // many bytes of whole lines and sets the size to what it filled in
    // (0 for none, also after a failed read).
    void updatePreviewData(QByteArray &buffer);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_picture = nullptr;
    QLabel *m_wait = nullptr;
    QImage m_image;
    QSize m_previewSize;
    QByteArray m_buffer;
    int m_step = 0;
    int m_capacity = 0;
    int m_emptyFetches = 0;
    int m_lowestWait = 0;
};
