/*
 * Builds the strip's child widgets once and then places them by hand, without a Qt layout. A text
 * set by id travels through a dynamic property: setProperty raises a change event, event() catches
 * it and showText stores the full text. Changes of text, icons and size all end in reLayout, which
 * works from the right edge leftwards and gives the text what the icons leave. The button row is
 * laid out separately, by buttonsChanged, whenever the bar signals a change. The clock labels are
 * filled by a one-second timer and on every show event.
 */
#include "statusbar.h"

#include <algorithm>

#include <QAbstractButton>
#include <QDateTime>
#include <QDebug>
#include <QDynamicPropertyChangeEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimerEvent>

#include "autoconnectablebar.h"
#include "buttonwidthoptimizer.h"
#include "languagemanager.h"
#include "screengeometrymanager.h"
#include "styledbackground.h"

namespace {

// The design geometry of the 480x272 screen, scaled once on first use: the
// screen type is set before the first screen is built and stays.
struct StatusGeometry {
    QRect GEO_STATUSLINE; // span of text, icons, date and time
    QRect GEO_BUTTONAREA; // the button bar and its row of buttons
    QRect GEO_TEXTAREA;   // first geometries of the labels, until the
    QRect GEO_DATEAREA;   // first layout
    QRect GEO_TIMEAREA;
    int GEO_TIMEWIDTH;
    int GEO_DATEWIDTH;
    int GEO_SPACING;
};

const StatusGeometry &statusGeometry()
{
    static const StatusGeometry g = [] {
        const ScreenGeometryManager &geo = *ScreenGeometryManager::getInstance();
        const QRect labels = geo(QRect(0, 0, 177, 25));
        // The values go by member order: the three equal label rectangles fill text, date and time
        // area, then come the time width (40), the date width (80) and the spacing (3) in design
        // units. Reordering the struct's fields means reordering this list.
        return StatusGeometry{
            geo(QRect(177, 0, 303, 25)), geo(QRect(0, 0, 177, 25)), labels, labels, labels, geo(QPoint(40, 0)).x(),
            geo(QPoint(80, 0)).x(),      geo(QPoint(3, 0)).x()};
    }();
    return g;
}

constexpr int ClockInterval = 1000; // ms
constexpr int LineHeight = 3;
constexpr int VisibleButtons = 2;

const char *const LineStyle =
    "background: qlineargradient(spread:pad, x1:0, y1:1, x2:0, y2:0, stop:0 rgba(224, 240, 246, 255), "
    "stop:1 rgba(184, 200, 206, 255))";

QLabel *makeLabel(QWidget *parent, const char *name, const QFont &font)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(font);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

} // namespace

StatusBar::StatusBar(QWidget *parent) : QWidget(parent)
{
    // Must come first: it creates bar, which the connect below needs.
    setupUi();
    timerId = startTimer(ClockInterval);
    connect(bar, &AutoConnectableBar::buttonsChangedEvent, this, &StatusBar::buttonsChanged);
}

void StatusBar::setupUi()
{
    const ScreenGeometryManager &geo = *ScreenGeometryManager::getInstance();
    const StatusGeometry &g = statusGeometry();
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("StatusBarClass"));

    QFont barFont = parentWidget() ? parentWidget()->font() : font();
    barFont.setPointSize(geo(FontSize(0)));
    setFont(barFont);

    bar = new AutoConnectableBar(this, nullptr);
    bar->setFont(barFont);

    line = new QLabel(this);
    line->setObjectName(QStringLiteral("line"));
    line->setStyleSheet(QString::fromLatin1(LineStyle));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    QFont labelFont = barFont;
    labelFont.setPointSize(geo(FontSize(1)));
    date = makeLabel(this, "date", labelFont);
    time = makeLabel(this, "time", labelFont);
    text = makeLabel(this, "text", labelFont);
    // The text can come from outside (the user id a PC announces): shown as
    // it is, never as markup.
    text->setTextFormat(Qt::PlainText);

    bar->setGeometry(g.GEO_BUTTONAREA);
    text->setGeometry(g.GEO_TEXTAREA);
    date->setGeometry(g.GEO_DATEAREA);
    time->setGeometry(g.GEO_TIMEAREA);

    // The children are hidden but still exist, so the other methods can use their pointers without
    // a check.
    if (geo.areaType(AREA_STATUSBAR) == 1) {
        time->hide();
        date->hide();
        text->hide();
        bar->hide();
        line->hide();
    }
}

void StatusBar::reLayout()
{
    const StatusGeometry &g = statusGeometry();
    const QRect &r = g.GEO_STATUSLINE;
    const int h = r.height();
    const int s = g.GEO_SPACING;
    // QRect::right() is left + width - 1, so one is added to get the edge just past the area: 177
    // + 303 = 480 in design units.
    const int cursor = r.right() + 1;

    const int timeLeft = cursor - s - g.GEO_TIMEWIDTH;
    time->setGeometry(timeLeft, 0, g.GEO_TIMEWIDTH, h);
    // In design units the time starts at 480 - 3 - 40 = 437 and the date at 437 - 3 - 80 = 354.
    // The area for text and icons below then runs from 180 to 353, 174 wide.
    const int dateLeft = timeLeft - s - g.GEO_DATEWIDTH;
    date->setGeometry(dateLeft, 0, g.GEO_DATEWIDTH, h);

    const QRect area(QPoint(r.left() + s, 0), QPoint(dateLeft - 1, h - 1));
    text->setGeometry(area);

    // q is the width used up at the right end of the area, gaps included. With a spacing of 3 and
    // a first icon 16 wide, q becomes 19 and the icon's left edge is 354 - 19 = 335; after its own
    // gap q is 22, which leaves the text 174 - 22 = 152.
    int q = s;
    for (auto it = icons.cbegin(); it != icons.cend(); ++it) {
        QLabel *icon = it.value();
        q += icon->width();
        icon->move(area.right() + 1 - q, (h - icon->height()) / 2);
        // A child created after its parent became visible stays hidden until it is shown
        // explicitly.
        icon->show();
        qDebug() << "Icon" << it.key() << "Pos:" << icon->geometry();
        q += s;
    }
    // The fixed size of the previous layout limits the setGeometry call above, so the width is
    // really set here, where both size limits are replaced.
    text->setFixedSize(area.width() - q, h);
    // Elided from fullText and not from the label's own text, so that a removed icon brings back
    // the letters that were cut before.
    text->setText(text->fontMetrics().elidedText(fullText, Qt::ElideRight, text->width()));
}

QPixmap StatusBar::overlayIcon(const QPixmap &pixmap, StatusIndicator sta) const
{
    // a is half the side of the mark. With a = 4 and a 16 x 16 icon the mark is 8 x 8, the result
    // 18 x 18 and the mark is drawn at 10, 10, so it ends exactly at the result's edge.
    const int a = ScreenGeometryManager::getInstance()->scaleX(4);
    QPixmap mark(2 * a, 2 * a);
    mark.fill(Qt::transparent);
    // Without an indicator the mark stays transparent, but the result is enlarged all the same, so
    // an icon keeps its size when its indicator changes.
    if (sta == INDICATOR_OK || sta == INDICATOR_ERROR) {
        // This painter ends with the block, before mark is itself drawn into the result.
        QPainter painter(&mark);
        QPen pen(sta == INDICATOR_OK ? QColor(0, 255, 0, 255) : QColor(255, 0, 0, 255));
        pen.setWidth(2);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        if (sta == INDICATOR_OK) {
            painter.drawLine(0, a - 1, a, 2 * a - 1);
            painter.drawLine(a, 2 * a - 1, 2 * a - 1, 0);
        } else {
            painter.drawLine(0, 0, 2 * a - 1, 2 * a - 1);
            painter.drawLine(0, 2 * a - 1, 2 * a - 1, 0);
        }
    }

    QPixmap result(pixmap.width() + a - 2, pixmap.height() + a - 2);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.drawPixmap(0, 0, pixmap);
    painter.drawPixmap(pixmap.width() - a - 2, pixmap.height() - a - 2, mark);
    return result;
}

void StatusBar::setIcon(const QString &id, const QPixmap &pixmap, StatusBar::StatusIndicator sta)
{
    const auto it = icons.find(id);
    if (pixmap.isNull()) {
        if (it != icons.end()) {
            QLabel *icon = it.value();
            // Taken out of the map before reLayout runs, which would otherwise place and show the
            // label again. The label lives until the event loop deletes it, hence the hide.
            // Removing an unknown id only lays out anew.
            icons.erase(it);
            icon->hide();
            icon->deleteLater();
        }
    } else {
        const bool isNew = it == icons.end();
        QLabel *icon = isNew ? new QLabel(this) : it.value();
        if (isNew) {
            icon->setObjectName(id);
            icons.insert(id, icon);
        }
        const QPixmap marked = overlayIcon(pixmap, sta);
        icon->setPixmap(marked);
        // reLayout reads the icon's width and height, so the size must be set before it is called.
        icon->setFixedSize(marked.size());
        if (isNew)
            icon->move(0, 0);
    }
    reLayout();
}

void StatusBar::setIcon(const QString &id, const QPixmap &pixmap)
{
    setIcon(id, pixmap, INDICATOR_NONE);
}

void StatusBar::setText(const QString &id, const QString &text)
{
    // The normal path is setProperty, the change event, event() and then showText. Example for the
    // shortcut: A is set to x, B to y, then A to x again; the property of A is unchanged, yet the
    // line must go from y back to x.
    const QByteArray name = id.toUtf8();
    // Qt sends no change event when the value stays the same; the text
    // line shows it all the same, since it may show another id's text now.
    if (property(name.constData()) == QVariant(text))
        showText(text);
    else
        setProperty(name.constData(), text);
}

void StatusBar::showText(const QString &value)
{
    fullText = value;
    reLayout();
}

void StatusBar::updateDateTime()
{
    // One reading serves both labels, so date and time cannot come from different sides of
    // midnight.
    const QDateTime now = QDateTime::currentDateTime();
    LanguageManager *language = LanguageManager::getInstance();
    time->setText(language->translateTime(now, LanguageManager::DATETIME_SHORT));
    date->setText(language->translateDate(now, LanguageManager::DATETIME_NORMAL));
}

namespace {

int neededWidth(QAbstractButton *button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    // The margins are what the style keeps from the button's present width: a button 100 wide with
    // contents of 88 has 12, so a caption of 50 needs 62. An invalid contents rectangle counts as
    // no margins.
    const int margins = contents.isValid() ? std::max(0, button->width() - contents.width()) : 0;
    return button->fontMetrics().horizontalAdvance(button->text()) + margins;
}

} // namespace

void StatusBar::buttonsChanged(bool)
{
    const QRect &r = statusGeometry().GEO_BUTTONAREA;
    ButtonWidthOptimizer optimizer(VisibleButtons, unsigned(r.width()), 50, 200);
    const QList<QAbstractButton *> all = bar->buttons();
    const int placed = std::min(int(all.size()), VisibleButtons);
    // A caption is the room its text needs on the button: the text in the
    // button's font and the style's margins around a button's contents (the
    // text alone left "Meldungen (1)" cut).
    for (int i = 0; i < placed; ++i)
        optimizer.append(all[i]->isHidden() ? 0u : unsigned(neededWidth(all[i])));
    // Hidden buttons were appended as well, with 0, so index i means the same button in the
    // optimizer and in the list. Buttons after the second are not placed here.
    optimizer.optimize();
    int x = r.left();
    for (int i = 0; i < placed; ++i) {
        const int w = optimizer.width(unsigned(i));
        all[i]->setGeometry(x, r.top(), w, r.height());
        x += w;
    }
}

bool StatusBar::event(QEvent *e)
{
    if (e->type() == QEvent::DynamicPropertyChange) {
        const QByteArray name = static_cast<QDynamicPropertyChangeEvent *>(e)->propertyName();
        // Qt keeps dynamic properties of its own under this prefix, and they must not appear as
        // text. Any other dynamic property set on the bar does appear, even one set without
        // setText.
        if (!name.startsWith("_q_")) {
            showText(property(name.constData()).toString());
            return true;
        }
    }
    return QWidget::event(e);
}

void StatusBar::timerEvent(QTimerEvent *e)
{
    // The timer keeps running while the bar is hidden; only the work is skipped, and showEvent
    // makes up for it.
    if (isVisible() && e->timerId() == timerId)
        updateDateTime();
}

void StatusBar::paintEvent(QPaintEvent *)
{
    paintStyledBackground(this);
}

void StatusBar::resizeEvent(QResizeEvent *e)
{
    reLayout();
    line->setGeometry(0, height() - LineHeight, width(), LineHeight);
    QWidget::resizeEvent(e);
}

void StatusBar::showEvent(QShowEvent *e)
{
    updateDateTime();
    QWidget::showEvent(e);
}
