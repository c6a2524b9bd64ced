/*
 * Turns fixed design rectangles into the start screen's layout on first use, then builds the pie,
 * the two labels and the timer in screenInit. Two sources drive the same pie value: each timer
 * tick adds one degree to whatever is there, while a percentage report replaces it after
 * conversion to degrees. The setters check for a null widget, so calls made before screenInit have
 * no effect.
 */
#include "baseinitscreen.h"

#include <QLabel>

#include <algorithm>
#include <limits>

#include "contentrealm.h"
#include "pieprogress.h"
#include "pieprogressfassade.h"
#include "progressdecorator.h"
#include "propertydatabase.h"
#include "screengeometrymanager.h"

namespace {

constexpr int TickInterval = 200;

// Design values of the 480x272 screen.
const QPoint PieOffsetDesign(80, 80);
const QPoint PieMidpointDesign(240, 136);
const QSize PieSizeDesign(160, 160);

// The offset and the size keep the pie circular: their y and height are
// scaled with the x factor.
const QPoint &PIE_OFFSET()
{
    // Scaled at the first call and then kept, so the geometry manager is not needed during static
    // initialisation; a later change of geometry is not picked up.
    static const QPoint value = (*ScreenGeometryManager::getInstance())(PieOffsetDesign, true);
    return value;
}

const QPoint &PIE_MIDPOINT()
{
    static const QPoint value = (*ScreenGeometryManager::getInstance())(PieMidpointDesign);
    return value;
}

const QSize &PIE_SIZE()
{
    static const QSize value = (*ScreenGeometryManager::getInstance())(PieSizeDesign, true);
    return value;
}

const QRect &PIE_AREA()
{
    // In design units the top left corner is (240 - 80, 136 - 80) = (160, 56), which with a size
    // of 160 x 160 centres the pie on (240, 136).
    static const QRect value(PIE_MIDPOINT() - PIE_OFFSET(), PIE_SIZE());
    return value;
}

const QRect &HEADLINE_AREA()
{
    static const QRect value = (*ScreenGeometryManager::getInstance())(QRect(0, 10, 480, 40));
    return value;
}

const QRect &INIT_AREA()
{
    static const QRect value = (*ScreenGeometryManager::getInstance())(QRect(0, 230, 480, 40));
    return value;
}

} // namespace

BaseInitScreen::BaseInitScreen(QWidget *parent) : FullScreen(parent) {}

BaseInitScreen::~BaseInitScreen() = default;

QRect BaseInitScreen::pieArea()
{
    return PIE_AREA();
}

QRect BaseInitScreen::headlineArea()
{
    return HEADLINE_AREA();
}

QRect BaseInitScreen::initArea()
{
    return INIT_AREA();
}

void BaseInitScreen::screenInit(const QVariantMap &params)
{
    FullScreen::screenInit(params);

    if (!m_pie) {
        m_pie = new PieProgressFassade(centralArea);
        const QRect area = PIE_AREA();
        const int margin = m_pie->margin();
        m_pie->circle()->resize(area.size());
        m_pie->circle()->move(area.topLeft() + QPoint(margin, margin));
        // The size is twice the circle's centre, so both widgets share that centre. With margin m
        // the design width is 160 + 2 * (160 + m) = 480 + 2m.
        m_pie->needle()->resize(area.width() + 2 * (area.left() + margin), area.height() + 2 * (area.top() + margin));
        m_pie->hideNeedle();
    }

    if (!m_headline)
        m_headline = makeLabel(HEADLINE_AREA(),
                               PropertyDatabase::getInstance()->find(QStringLiteral("UI/iniscreenname")).value);
    if (!m_initLine)
        m_initLine = makeLabel(INIT_AREA(), tr("Initialisierung ..."));

    // A repeated screenInit must not connect the slot twice, or every tick would advance the pie
    // by two degrees.
    connect(&m_timer, &QTimer::timeout, this, &BaseInitScreen::timeout, Qt::UniqueConnection);
    m_timer.start(TickInterval);
}

QLabel *BaseInitScreen::makeLabel(const QRect &area, const QString &text)
{
    auto *label = new QLabel(this);
    label->setGeometry(area);
    label->setText(text);
    QFont labelFont(font().family());
    labelFont.setPointSize((*geometryManager)(FontSize(6)));
    label->setFont(labelFont);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // Qt keeps a child hidden when it is added to a parent that is already visible, so the label
    // is shown explicitly.
    label->show();
    return label;
}

void BaseInitScreen::setHeadLine(const QString &text)
{
    if (m_headline)
        m_headline->setText(text);
}

void BaseInitScreen::setInitLine(const QString &text)
{
    if (m_initLine)
        m_initLine->setText(text);
}

// 33 percent gives 11880 / 100 = 118 degrees. The clamp matters for huge input: 1193046472 percent
// gives 4294967299, which a bare cast to int could wrap to a plausible 3.
int BaseInitScreen::degrees(int percent)
{
    // In 64 bits, so that a huge report cannot overflow; it stays far out
    // of the pie's range.
    const qint64 value = qint64(percent) * 360 / 100;
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

void BaseInitScreen::setProgress(int percent)
{
    if (m_pie)
        m_pie->setValue(degrees(percent));
}

void BaseInitScreen::setAltBorderList(const QList<int> &percents)
{
    if (!m_pie)
        return;
    QList<int> borders;
    borders.reserve(percents.size());
    for (int percent : percents)
        borders.append(degrees(percent));
    m_pie->setAltBorderList(borders);
}

void BaseInitScreen::finalInit(bool ok)
{
    emit initDone(ok);
}

// From zero and without reports, a full turn takes 360 ticks, or 72 seconds.
void BaseInitScreen::timeout()
{
    if (m_pie)
        m_pie->setValue(m_pie->value() + 1);
}
