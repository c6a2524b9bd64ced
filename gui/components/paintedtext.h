// Texts that a widget paints itself (axis digits, gauge values, names on a
// drawing), drawn through these functions: they draw as QPainter::drawText
// does and tell each text to the listener when one is set, so that a
// program test can judge them as it judges the texts of labels. Without a
// listener they only draw.
//
// Event-loop thread only.
#pragma once

#include <QRect>
#include <QString>

#include <functional>

class QPainter;
class QPointF;
class QRectF;
class QWidget;

namespace paintedtext {

struct Text {
    // The widget painted on (null when the painter's device is no widget).
    const QWidget *widget = nullptr;
    QString text;
    // Where the text lies, in the widget's coordinates.
    QRect area;
    // The font's pixel size as it reaches the device.
    int pixelSize = 0;
};

using Listener = std::function<void(const Text &)>;
// An empty listener stops the telling.
void setListener(Listener listener);

void draw(QPainter &painter, const QPointF &baseline, const QString &text);
void draw(QPainter &painter, const QRectF &rect, int flags, const QString &text);

} // namespace paintedtext
