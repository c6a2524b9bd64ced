/*
 * Builds a paged scroll bar out of child widgets and keeps its page indicator in step with the
 * slider. Taps on arrows, radio icons or the body end in setValue or triggerAction; the slider
 * base class then calls sliderChange, which works out the page count and current page again and
 * updates the indicator. A resize goes through sliderChange too, because the choice between radio
 * icons and numbers depends on the height.
 */
#include "scrollbar.h"

#include <algorithm>

#include <QBoxLayout>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>

#include "icontextbutton.h"
#include "screengeometrymanager.h"

QIcon *ScrollBar::iconUp = nullptr;
QIcon *ScrollBar::iconDown = nullptr;
QIcon *ScrollBar::iconRadio = nullptr;
bool ScrollBar::initStatic = false;

namespace {

const int ArrowSideDesign = 36;

// The first picture serves the normal, unchecked button. The arrows put their second picture under
// another mode, the radio icons put theirs under the checked state.
QIcon *twoStateIcon(const QString &first, QIcon::Mode secondMode, QIcon::State secondState, const QString &second)
{
    auto *icon = new QIcon;
    icon->addPixmap(QPixmap(first), QIcon::Normal, QIcon::Off);
    icon->addPixmap(QPixmap(second), secondMode, secondState);
    return icon;
}

} // namespace

QSize ScrollBar::radioIconSize()
{
    static const QSize size = (*ScreenGeometryManager::getInstance())(QSize(15, 15));
    return size;
}

ScrollBar::ScrollBar(QWidget *parent) : QScrollBar(parent)
{
    ScreenGeometryManager *geo = ScreenGeometryManager::getInstance();

    m_pageCountLimit = 5;
    // The parts are made without a parent; the layouts below reparent them into the bar, which
    // then deletes them.
    m_frame = new QLabel;
    m_up = new IconTextButton(nullptr, false);
    m_down = new IconTextButton(nullptr, false);
    m_bar = new QLabel;
    m_bar->setObjectName(QStringLiteral("labelBar"));
    m_up->setAutoRepeat(true);
    m_down->setAutoRepeat(true);

    if (!initStatic) {
        iconUp = twoStateIcon(QStringLiteral("buttons:ARROW_UP_ACTIVE.PNG"), QIcon::Active, QIcon::Off,
                              QStringLiteral("buttons:ARROW_UP_PRESSED.PNG"));
        iconDown = twoStateIcon(QStringLiteral("buttons:ARROW_DOWN_ACTIVE.PNG"), QIcon::Active, QIcon::Off,
                                QStringLiteral("buttons:ARROW_DOWN_PRESSED.PNG"));
        iconRadio = twoStateIcon(QStringLiteral("buttons:RADIOBUTTON_INACTIVE.PNG"), QIcon::Normal, QIcon::On,
                                 QStringLiteral("buttons:RADIOBUTTON_ACTIVE.PNG"));
    }

    // The arrows are touch targets as wide as a key of the keyboard (36
    // design pixels), however small their pictures.
    const QSize arrow = geo->scaleXSquared(ArrowSideDesign);
    m_up->setIcon(*iconUp);
    m_up->setMinimumSize(m_up->minimumSizeHint().expandedTo(arrow));
    m_up->setObjectName(QStringLiteral("barUp"));
    m_down->setIcon(*iconDown);
    m_down->setMinimumSize(m_down->minimumSizeHint().expandedTo(arrow));
    m_down->setObjectName(QStringLiteral("barDown"));

    auto *outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_frame);

    auto *frameLayout = new QVBoxLayout(m_frame);
    frameLayout->setAlignment(Qt::AlignCenter);
    frameLayout->setSpacing(0);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->addWidget(m_bar);

    auto *barLayout = new QVBoxLayout(m_bar);
    barLayout->setSpacing(0);
    barLayout->setContentsMargins(geo->scaleX(2), geo->scaleY(2), geo->scaleX(2), geo->scaleY(2));
    m_indicatorLayout = new QBoxLayout(QBoxLayout::TopToBottom);
    barLayout->addWidget(m_up);
    // Equal stretches above and below keep the indicator centred between the arrows.
    barLayout->addStretch(100);
    barLayout->addLayout(m_indicatorLayout);
    barLayout->addStretch(100);
    barLayout->addWidget(m_down);

    // Half the width as radius makes the ends semicircles: 20px for a width of 40. sizeBar reads
    // the up arrow's minimum width, so this has to come after setMinimumSize above.
    m_bar->setStyleSheet(QStringLiteral("border-radius: %1px;").arg(sizeBar().width() / 2));

    m_pageNumber = new QLabel;
    m_pageNumber->setObjectName(QStringLiteral("indicatorPageNumber"));
    m_pageNumber->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_pageLine = new QLabel;
    m_pageLine->setObjectName(QStringLiteral("indicatorLine"));
    m_pageCount = new QLabel;
    m_pageCount->setObjectName(QStringLiteral("indicatorPageCount"));
    m_pageCount->setAlignment(Qt::AlignHCenter | Qt::AlignBottom | Qt::AlignVCenter);
    m_indicatorLayout->setSpacing(geo->scaleY(3));
    m_indicatorLayout->setContentsMargins(0, 0, 0, 0);
    m_indicatorLayout->addWidget(m_pageNumber);
    m_indicatorLayout->addWidget(m_pageLine);
    m_indicatorLayout->addWidget(m_pageCount);
    // The page numbers in the size of the layout's smallest labels.
    QFont numbers = geo->font();
    numbers.setPointSize((*geo)(FontSize(1)));
    m_pageNumber->setFont(numbers);
    m_pageCount->setFont(numbers);
    // Hidden explicitly, so that showing the bar does not show them and isNumberMode is false
    // until sliderChange decides.
    m_pageNumber->hide();
    m_pageLine->hide();
    m_pageCount->hide();

    setMinimumWidth(sizeBar().width());

    connect(m_up, &QAbstractButton::clicked, this, &ScrollBar::clickedFirst);
    connect(m_down, &QAbstractButton::clicked, this, &ScrollBar::clickedSecond);
    // The ids are page indexes. idClicked comes from clicks only, so the setChecked in
    // sliderChange does not lead back here.
    connect(&m_radioGroup, &QButtonGroup::idClicked, this, &ScrollBar::setSliderValue);
    initStatic = true;
}

// A scroll area shows its bar only while the bar's size hint is not empty,
// so the height is at least one pixel; the area takes only the width.
QSize ScrollBar::sizeHint() const
{
    return minimumSize().expandedTo(QSize(0, 1));
}

QSize ScrollBar::minimumSizeHint() const
{
    return sizeHint();
}

// Only stores the limit; the indicator follows at the next sliderChange.
void ScrollBar::setPageCountLimitForRadioButtons(int limit)
{
    m_pageCountLimit = limit;
}

int ScrollBar::calcPageCount()
{
    const int step = pageStep();
    if (step == 0)
        return 0;
    // A range of 0 to 250 with step 100 gives a span of 350 and (350 + 99) / 100 = 4 pages. The
    // wide type keeps the sum from overflowing for large ranges.
    const long long span = (long long)step + maximum() - minimum();
    return int((span + step - 1) / step);
}

int ScrollBar::calcActualPage()
{
    const int step = pageStep();
    if (step == 0)
        return 0;
    // The maximum need not be a multiple of the step. With 0 to 250 and step 100, value 250 would
    // divide to page 2, although the last of the four pages is 3.
    if (value() < maximum())
        return value() / step;
    return qMax(0, calcPageCount() - 1);
}

QSize ScrollBar::sizeBar() const
{
    const int arrow = std::max(m_up->sizeHint().width(), m_up->minimumWidth());
    // The 4 covers the left and right margins of 2 that the bar's layout sets. The height is the
    // current one, so resizeEvent has to apply the result again.
    return QSize(arrow + ScreenGeometryManager::getInstance()->scaleX(4), height());
}

bool ScrollBar::isNumberMode() const
{
    // isHidden tells whether the label itself was hidden, so the answer holds even while the whole
    // bar is off screen.
    return !m_pageCount->isHidden();
}

void ScrollBar::setSliderValue(int page)
{
    // With step 100 page 2 starts at 200; setValue clamps a page before the first or past the last
    // into the range.
    setValue(page * pageStep());
}

void ScrollBar::clickedFirst()
{
    // Without a page step there are no pages to turn, so the arrow falls back to a single step.
    if (m_arrowsTurnPages && pageStep() > 0) {
        setSliderValue(qMax(0, calcActualPage() - 1));
        return;
    }
    triggerAction(QAbstractSlider::SliderSingleStepSub);
}

// In a range of 0 to 250 with step 100, a tap on page 2 asks for 300 and lands on 250, which
// calcActualPage counts as page 3.
void ScrollBar::clickedSecond()
{
    if (m_arrowsTurnPages && pageStep() > 0) {
        // setValue stops at the maximum: the last page.
        setSliderValue(qMin(calcActualPage() + 1, qMax(0, calcPageCount() - 1)));
        return;
    }
    triggerAction(QAbstractSlider::SliderSingleStepAdd);
}

void ScrollBar::mousePressEvent(QMouseEvent *event)
{
    if (!isNumberMode())
        return;
    // A quarter of an arrow's height beyond each arrow does not turn pages. With arrows 36 high
    // and a bar of 200, a is 45: 46 to 99 goes back, 101 to 154 goes forward.
    const int a = int(m_up->height() * 1.25);
    const int h = height();
    const int y = event->position().toPoint().y();
    int page = calcActualPage();
    if (a < y && y < h / 2)
        --page;
    else if (y > h / 2 && y < h - a)
        ++page;
    // This also runs when neither half was hit, and then moves a value inside a page to that
    // page's start.
    setValue(page * pageStep());
}

// Both handlers are empty so that QScrollBar does not track a drag of its own slider, which is not
// drawn.
void ScrollBar::mouseReleaseEvent(QMouseEvent *) {}

void ScrollBar::mouseMoveEvent(QMouseEvent *) {}

void ScrollBar::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
}

void ScrollBar::resizeEvent(QResizeEvent *event)
{
    const QSize bar = sizeBar();
    m_bar->setMinimumSize(bar);
    m_bar->setMaximumSize(bar);
    QScrollBar::resizeEvent(event);
    // Passed as a range change because only range and step changes make missing radio icons, and a
    // taller bar may now have room for them.
    sliderChange(QAbstractSlider::SliderRangeChange);
}

void ScrollBar::sliderChange(QAbstractSlider::SliderChange change)
{
    int pages = calcPageCount();
    // A single page needs no indicator, so it counts as none and gets no radio icon.
    if (pages == 1)
        pages = 0;
    const int current = calcActualPage();

    const QSize iconSize = radioIconSize();
    // Each radio icon is a touch target of the smallest button size.
    const int radioHeight = std::max(iconSize.height(), ScreenGeometryManager::getInstance()->smallestTouchSide());
    const int needed = radioHeight * pages + m_indicatorLayout->spacing() * (pages - 1);
    // Two and a half arrow heights are kept free. With icons 30 high, spacing 3, arrows 36 and a
    // bar of 240 the room is 150: four pages need 129 and get icons, five need 162 and get
    // numbers.
    const bool radioMode = pages <= m_pageCountLimit && needed < height() - 2.5 * m_up->minimumHeight();

    QList<QAbstractButton *> radios = m_radioGroup.buttons();
    if (radioMode) {
        if (change == QAbstractSlider::SliderRangeChange || change == QAbstractSlider::SliderStepsChange) {
            // Icons are never removed from the group, so its size is the next free id and each id
            // equals the icon's index in the list.
            for (int j = int(radios.size()); j < pages; ++j) {
                auto *radio = new IconTextButton(nullptr, false);
                radio->setObjectName(QStringLiteral("bar%1").arg(j));
                radio->setIconSize(iconSize);
                radio->setIcon(*iconRadio);
                radio->setCheckable(true);
                keepTouchSize(radio);
                m_radioGroup.addButton(radio, j);
                m_indicatorLayout->addWidget(radio);
                radios.append(radio);
            }
        }
        for (int j = 0; j < radios.size(); ++j)
            radios[j]->setVisible(j < pages);
        m_pageNumber->hide();
        m_pageLine->hide();
        m_pageCount->hide();
        // With one page or none the list may be empty while current is 0.
        if (current < radios.size())
            radios[current]->setChecked(true);
    } else {
        for (QAbstractButton *radio : radios)
            radio->hide();
        m_pageNumber->show();
        m_pageLine->show();
        m_pageCount->show();
        m_pageNumber->setText(QString::number(current + 1));
        m_pageCount->setText(QString::number(pages));
    }
}
