/*
 * Provides the button and the helpers for its icons and touch size. minimumSizeHint() is the
 * centre: it fetches a translated text, measures it and caches the result, and paintEvent() asks
 * for the hint first and lays out icon and text from the same numbers. A language change just
 * empties the caches and repaints, which leads back through the hint to a new translation.
 */
#include "icontextbutton.h"

#include <QEvent>
#include <QIcon>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include "languagemanager.h"
#include "screengeometrymanager.h"

namespace {

int iconTextSpacing()
{
    // Scaled on the first call and kept, so a later change of scale has no effect here.
    static const int spacing = ScreenGeometryManager::getInstance()->scaleY(10);
    return spacing;
}

} // namespace

// A size of 40 by 20 in a rectangle of 100 by 50 at the origin lands at (30, 15). A larger size
// sticks out on both sides: 103 in 100 starts at -1.
QRect getCenterRect(const QRect &rect, const QSize &size)
{
    const int x = rect.left() + (rect.width() - size.width()) / 2;
    const int y = rect.top() + (rect.height() - size.height()) / 2;
    return QRect(x, y, size.width(), size.height()).normalized();
}

QIcon buttonIcon(const QString &normal, const QString &active, const QString &disabled)
{
    QIcon icon;
    icon.addPixmap(QPixmap(normal), QIcon::Normal, QIcon::Off);
    icon.addPixmap(QPixmap(active), QIcon::Active, QIcon::Off);
    // Without a picture of its own the disabled look is left to Qt, which derives it from the
    // others.
    if (!disabled.isEmpty())
        icon.addPixmap(QPixmap(disabled), QIcon::Disabled, QIcon::Off);
    return icon;
}

QIcon arrowButtonIcon(const QString &direction)
{
    const QString base = QStringLiteral("buttons:ARROW_") + direction;
    return buttonIcon(base + QStringLiteral("_ACTIVE.PNG"), base + QStringLiteral("_PRESSED.PNG"),
                      base + QStringLiteral("_INACTIVE.PNG"));
}

QRect touchTargetAround(const QRect &picture)
{
    const int side = ScreenGeometryManager::getInstance()->smallestTouchSide();
    const QSize target = picture.size().expandedTo(QSize(side, side));
    // The minus 1 matches QRect::center(), which works with the last pixel inside. A picture at
    // 10, 20 wide, has its centre at 19; a target of 40 then starts at 19 - 19 = 0, and an
    // unchanged size of 20 at 19 - 9 = 10, exactly on the picture.
    return QRect(picture.center() - QPoint((target.width() - 1) / 2, (target.height() - 1) / 2), target);
}

void keepTouchSize(QWidget *button)
{
    const int side = ScreenGeometryManager::getInstance()->smallestTouchSide();
    button->setMinimumSize(button->minimumSize().expandedTo(QSize(side, side)));
}

IconTextButton::IconTextButton(QWidget *parent, bool textFromObjectName)
    : QAbstractButton(parent), m_textFromObjectName(textFromObjectName)
{
    // A size of 0 by 0 marks the icon size as not set; minimumSizeHint() then takes it from the
    // icon.
    setIconSize(QSize(0, 0));
    ScreenGeometryManager *geo = ScreenGeometryManager::getInstance();
    QFont f = geo->font();
    f.setPointSize((*geo)(FontSize(7)));
    setFont(f);
}

QSize IconTextButton::sizeHint() const
{
    return minimumSizeHint();
}

// With icon and text the width is the icon's alone, so a long text does not widen the hint. An
// icon of 40 by 40, a text 12 high and a spacing of 10 give 40 by 62.
QSize IconTextButton::minimumSizeHint() const
{
    IconTextButton *self = const_cast<IconTextButton *>(this);
    if (iconSize() == QSize(0, 0))
        self->setIconSize(icon().actualSize(QSize(10000, 10000), QIcon::Normal, QIcon::Off));

    bool measure = false;
    if (m_textFromObjectName) {
        if (objectName() != m_cachedObjectName) {
            // Stored before setText(), so a hint requested while the text is being set does not
            // translate again.
            m_cachedObjectName = objectName();
            self->setText(LanguageManager::getInstance()->translateCommon(objectName()));
            measure = true;
        }
    } else if (text() != m_cachedText) {
        measure = true;
    }
    if (measure) {
        m_cachedText = text();
        if (text().isEmpty()) {
            m_textSize = QSize(0, 0);
        } else {
            const QFontMetrics metrics(font());
            m_textSize = QSize(metrics.horizontalAdvance(text()),
                               metrics.height() * (1 + text().count(QLatin1Char('\n'))));
        }
    }

    if (icon().isNull())
        return m_textSize;
    if (text().isEmpty())
        return iconSize();
    return QSize(iconSize().width(), m_textSize.height() + iconSize().height() + iconTextSpacing());
}

void IconTextButton::initStyleOption(QStyleOptionButton *option) const
{
    option->initFrom(this);
    option->features = QStyleOptionButton::None;
    // Keyboard focus is not drawn; the focus state is used for a button held down instead.
    option->state &= ~QStyle::State_HasFocus;
    if (isDown())
        option->state |= QStyle::State_Sunken | QStyle::State_HasFocus;
    // Checked reads as pressed in: the style fills an "on" bevel that is
    // not sunken with a dithered checkerboard.
    if (isChecked())
        option->state |= QStyle::State_On | QStyle::State_Sunken;
}

void IconTextButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, this);

    // Must come before text() and m_textSize are used below, because the hint brings both up to
    // date.
    const QSize hint = sizeHint();
    const QRect content = getCenterRect(QRect(QPoint(0, 0), size()), hint);
    if (!icon().isNull()) {
        const QRect iconRow(content.left(), content.top(), content.width(), iconSize().height());
        option.icon = icon();
        option.iconSize = iconSize();
        option.rect = getCenterRect(iconRow, iconSize());
        style()->drawControl(QStyle::CE_PushButtonLabel, &option, &painter, this);
    }
    if (!text().isEmpty()) {
        // The option is reused, so the icon is removed or the label would draw it a second time
        // with the text.
        option.icon = QIcon();
        option.iconSize = QSize(0, 0);
        option.text = text();
        // The text takes the bottom of the content: with a hint 62 high and a text 12 high it
        // starts at 50, below the icon's 40 and the spacing of 10. A text wider than the icon
        // hangs over on both sides.
        const QRect textRow(QPoint(content.left(), content.top() + hint.height() - m_textSize.height()),
                            content.bottomRight());
        option.rect = getCenterRect(textRow, m_textSize);
        style()->drawControl(QStyle::CE_PushButtonLabel, &option, &painter, this);
    }
}

void IconTextButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        if (m_textFromObjectName) {
            // An empty cached name differs from the object name, so the next hint translates and
            // measures again; update() brings that about through paintEvent().
            m_cachedObjectName.clear();
            m_cachedText.clear();
            update();
        }
        return;
    }
    // The button's own handling: a button disabled while held is released,
    // so its auto-repeat stops.
    QAbstractButton::changeEvent(event);
}
