// The push button of the touch interface: an icon above a one- or
// multi-line text, both centred, on the style's push-button bevel.
// Optionally its text is the translation of its object name, kept up to
// date across language changes.
#pragma once

#include <QAbstractButton>
#include <QRect>
#include <QSize>
#include <QString>

class QIcon;
class QStyleOptionButton;

// The rectangle of the size centred on rect (offsets truncated toward zero).
QRect getCenterRect(const QRect &rect, const QSize &size);

// An icon of pictures for the normal, the active (pressed) and, when named,
// the disabled mode, all in the off state.
QIcon buttonIcon(const QString &normal, const QString &active, const QString &disabled = QString());

// The icon of an arrow button: "buttons:ARROW_<direction>" with "_ACTIVE.PNG"
// for the normal, "_PRESSED.PNG" for the active and "_INACTIVE.PNG" for the
// disabled mode; direction "LEFT", "RIGHT", "UP" or "DOWN".
QIcon arrowButtonIcon(const QString &direction);

// The touch target of a button whose picture lies at `picture`: at least
// the layout's smallest button on either side
// (ScreenGeometryManager::smallestTouchSide), centred on the picture.
QRect touchTargetAround(const QRect &picture);
// The button's minimum size raised to the layout's smallest button.
void keepTouchSize(QWidget *button);

class IconTextButton : public QAbstractButton {
    Q_OBJECT

public:
    IconTextButton(QWidget *parent, bool textFromObjectName);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void initStyleOption(QStyleOptionButton *option) const;

private:
    // Caches of the measured text; the size hint is computed in const
    // operations and fills them on the way.
    mutable QSize m_textSize{-1, -1};
    mutable QString m_cachedText;
    mutable QString m_cachedObjectName;
    const bool m_textFromObjectName;
};
