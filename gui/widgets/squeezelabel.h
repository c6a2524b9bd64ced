// A one-line label that shortens its text with an ellipsis when the text is
// wider than its contents rectangle: at the left, in the middle or at the
// right, by its elide mode. The shortened text replaces the label's text at
// the next paint; the full text is not kept, so a label that grows later
// keeps the shortened text until a new one is set.
#pragma once

#include <QLabel>

class SqueezeLabel : public QLabel {
    Q_OBJECT

public:
    // Elides in the middle.
    explicit SqueezeLabel(QWidget *parent = nullptr);
    SqueezeLabel(Qt::TextElideMode mode, QWidget *parent);

    // Takes effect at the next paint; no repaint is requested.
    void setElideMode(Qt::TextElideMode mode) { m_mode = mode; }
    Qt::TextElideMode elideMode() const { return m_mode; }

    // The text the label shows at the current width and font, once it has
    // been painted: the text when it fits, else its shortened form (or the
    // whole text, clipped, when even that does not fit).
    QString displayedText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    enum Fit { Fits, Shortened, NeverFits };
    // Whether the text fits; when it does not, its shortened form.
    Fit fit(QString *elided) const;

    Qt::TextElideMode m_mode = Qt::ElideMiddle;
};
