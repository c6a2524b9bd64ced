// A frame drawn only from coloured child labels: an L-shaped mark in each
// corner and a thin line along each edge between the marks, one corner
// length away from them. The parts follow the frame's size on every resize
// and take one colour through a style sheet; style sheets reach them by the
// class name CorneredFrameLabel. Sizes are in pixels, unscaled.
#pragma once

#include <QFrame>
#include <QLabel>

class QColor;

// One part of a cornered frame.
class CorneredFrameLabel : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;
};

class CorneredFrame : public QFrame {
    Q_OBJECT

public:
    // The parts, in the order in which they are created.
    enum Part {
        TopLeftHorizontal,
        TopLeftVertical,
        TopRightHorizontal,
        TopRightVertical,
        BottomLeftHorizontal,
        BottomLeftVertical,
        BottomRightHorizontal,
        BottomRightVertical,
        LeftLine,
        TopLine,
        RightLine,
        BottomLine,
        PartCount
    };

    // Corner length 10, corner thickness 4, line thickness 2; the parts are
    // laid out at the first resize.
    explicit CorneredFrame(QWidget *parent);

    // Stores the sizes and lays the parts out at once. The lines run in the
    // middle of the corner bars' thickness.
    void setFrameSizes(int cornerLength, int cornerThickness, int lineThickness);
    // "background:rgb(r,g,b);" for every part.
    void setFrameColor(const QColor &color);

    CorneredFrameLabel *part(Part which) const { return m_parts[which]; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutParts();

    CorneredFrameLabel *m_parts[PartCount];
    int m_cornerLength = 10;
    int m_cornerThickness = 4;
    int m_lineThickness = 2;
    int m_lineOffset = 1;
};
