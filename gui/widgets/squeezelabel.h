// A one-line label that shortens its text with an ellipsis when the text is
// wider than the label: at the left, in the middle or at the right, by its
// elide mode. The text itself stays as it was set.
#pragma once

#include <QLabel>

class SqueezeLabel : public QLabel
{
    Q_OBJECT

public:
    // Elides in the middle.
    explicit SqueezeLabel(QWidget *parent = nullptr);
    SqueezeLabel(Qt::TextElideMode mode, QWidget *parent);

    // Takes effect at the next paint.
    void setElideMode(Qt::TextElideMode mode) { m_mode = mode; }
    Qt::TextElideMode elideMode() const { return m_mode; }

    // The text as it is painted at the current width and font.
    QString displayedText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::TextElideMode m_mode = Qt::ElideMiddle;
};
