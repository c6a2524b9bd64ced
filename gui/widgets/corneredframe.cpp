/*
 * Builds the frame from twelve labels, created once as children, so Qt deletes them with the
 * frame. A resize of the frame and a change of the stored sizes both end in layoutParts(), which
 * computes the geometry of the parts anew from the widget's size and those values; the colour is
 * set apart from that.
 */
#include "corneredframe.h"

#include <QColor>

CorneredFrame::CorneredFrame(QWidget *parent) : QFrame(parent)
{
    for (CorneredFrameLabel *&part : m_parts)
        part = new CorneredFrameLabel(this);
}

void CorneredFrame::setFrameSizes(int cornerLength, int cornerThickness, int lineThickness)
{
    m_cornerLength = cornerLength;
    m_cornerThickness = cornerThickness;
    m_lineThickness = lineThickness;
    // The half rounds down: corner bars of 5 pixels and lines of 2 give an offset of 1, one free
    // pixel outside and two inside.
    m_lineOffset = (cornerThickness - lineThickness) / 2;
    layoutParts();
}

void CorneredFrame::setFrameColor(const QColor &color)
{
    const QString sheet =
        QStringLiteral("background:rgb(%1,%2,%3);").arg(color.red()).arg(color.green()).arg(color.blue());
    for (CorneredFrameLabel *part : m_parts)
        part->setStyleSheet(sheet);
}

void CorneredFrame::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    layoutParts();
}

void CorneredFrame::layoutParts()
{
    const int w = width();
    const int h = height();
    const int l = m_cornerLength;
    const int t = m_cornerThickness;
    const int i = m_lineThickness;
    const int o = m_lineOffset;
    // Left, top, right and bottom pixel, each inclusive. A line that would
    // end before it starts (a frame smaller than four corner lengths) gets
    // no size and is not shown.
    auto place = [this](Part which, int x1, int y1, int x2, int y2) {
        m_parts[which]->setGeometry(x1, y1, std::max(0, x2 - x1 + 1), std::max(0, y2 - y1 + 1));
    };
    place(TopLeftHorizontal, 0, 0, l - 1, t - 1);
    place(TopLeftVertical, 0, 0, t - 1, l - 1);
    place(TopRightHorizontal, w - l, 0, w - 1, t - 1);
    place(TopRightVertical, w - t, 0, w - 1, l - 1);
    place(BottomLeftHorizontal, 0, h - t, l - 1, h - 1);
    place(BottomLeftVertical, 0, h - l, t - 1, h - 1);
    place(BottomRightHorizontal, w - l, h - t, w - 1, h - 1);
    place(BottomRightVertical, w - t, h - l, w - 1, h - 1);
    // In a frame 100 wide with the default sizes, the top line runs from pixel 20 to 79 in rows 1
    // and 2.
    place(LeftLine, o, 2 * l, o + i - 1, h - 1 - 2 * l);
    place(TopLine, 2 * l, o, w - 1 - 2 * l, o + i - 1);
    place(RightLine, w - o - i, 2 * l, w - o - 1, h - 1 - 2 * l);
    place(BottomLine, 2 * l, h - o - i, w - 1 - 2 * l, h - o - 1);
}
