/*
 * Puts a ring, an inner pie and a needle layer together into one round indicator. The inner pie is
 * no widget on the screen: it lends the ring its range and palette, and the ring paints it. Values
 * are set and read through the needle, which is given the ring as its progress object, while the
 * markers go to the ring directly.
 */
#include "pieprogressfassade.h"

#include <QLinearGradient>
#include <QRadialGradient>

#include "pieprogress.h"
#include "progressdecorator.h"

namespace {

QLinearGradient verticalGradient(const QColor &top, const QColor &bottom)
{
    // In StretchToDeviceMode the coordinates are fractions of the paint device, so the top colour
    // fills the upper 30 percent and then fades to the bottom colour at the lower edge.
    QLinearGradient gradient(QPointF(0.5, 0.3), QPointF(0.5, 1.0));
    gradient.setCoordinateMode(QGradient::StretchToDeviceMode);
    gradient.setColorAt(0.0, top);
    gradient.setColorAt(1.0, bottom);
    return gradient;
}

} // namespace

PieProgressFassade::PieProgressFassade(QWidget *parent) : QWidget(parent)
{
    m_circle = new CircleProgress(nullptr);
    m_circle->setStyleSheet(QStringLiteral("QWidget{background-color: transparent;}"));
    m_needle = new NeedleProgressDecorator2(nullptr);
    m_innerPie = new PieProgress(nullptr);
    m_innerPie->setRange(0, 360);

    const QBrush shine(verticalGradient(QColor(0xff, 0xff, 0xff), QColor(0xaa, 0xaa, 0xaa)));
    // The tint stays even up to 0.8 * 0.55 = 0.44 of the size from the centre and darkens only
    // near the rim.
    QRadialGradient glassGradient(QPointF(0.5, 0.5), 0.55, QPointF(0.5, 0.5));
    glassGradient.setCoordinateMode(QGradient::StretchToDeviceMode);
    glassGradient.setColorAt(0.8, QColor(0xff, 0xff, 0xff, 200));
    glassGradient.setColorAt(1.0, QColor(0xdc, 0xdc, 0xdc, 200));
    const QBrush glass(glassGradient);
    const QBrush green(verticalGradient(QColor(0x45, 0xff, 0x45), QColor(0x09, 0xc4, 0x09)));
    const QBrush blue(verticalGradient(QColor(0x65, 0xb0, 0xca), QColor(0x47, 0x92, 0xac)));

    QPalette inner = m_innerPie->palette();
    inner.setBrush(QPalette::Active, QPalette::Base, shine);
    inner.setBrush(QPalette::Active, QPalette::Shadow, glass);
    inner.setBrush(QPalette::Active, QPalette::AlternateBase, QColor(0x99, 0xb5, 0xc0));
    inner.setBrush(QPalette::Inactive, QPalette::AlternateBase, QColor(0x99, 0xb5, 0xc0));
    inner.setBrush(QPalette::Inactive, QPalette::WindowText, shine);
    // drawPie uses Active WindowText for the progress sector and Disabled WindowText for the part
    // up to the last marker reached, so that part turns green and the rest of the progress is
    // blue.
    inner.setBrush(QPalette::Active, QPalette::WindowText, blue);
    inner.setBrush(QPalette::Disabled, QPalette::WindowText, green);
    m_innerPie->setPalette(inner);

    m_circle->addFurtherBar(m_innerPie);
    m_circle->setRange(0, 360);
    m_circle->setValue(0);
    m_circle->setPenWidth(1);
    m_circle->setBorderWidth(6);
    // Starts as a copy, so the green of the Disabled group holds for the ring as well.
    QPalette ring = inner;
    ring.setBrush(QPalette::Active, QPalette::Base, shine);
    ring.setBrush(QPalette::Active, QPalette::Shadow, glass);
    ring.setBrush(QPalette::Active, QPalette::AlternateBase, QColor(0xf4, 0xf4, 0xf4));
    ring.setBrush(QPalette::Inactive, QPalette::AlternateBase, QColor(0xf4, 0xf4, 0xf4));
    ring.setBrush(QPalette::Inactive, QPalette::WindowText, shine);
    ring.setBrush(QPalette::Active, QPalette::WindowText, shine);
    m_circle->setPalette(ring);

    m_needle->setProgressObject(m_circle);
    // The layer starts on the ring's value, not in the progress bar's reset
    // state below the range.
    m_needle->setValue(m_circle->value());
    m_circle->setParent(this);
    // Parented after the ring, the needle lies above it, since later children are stacked on top.
    m_needle->setParent(this);
    m_needle->setLineWidth(2);

    m_circle->resize(m_pieSize, m_pieSize);
    m_circle->move(m_margin, m_margin);
    // Larger than the ring by the margin on every side, so both share one centre: with a pie of
    // 200 and a margin of 10, it is at 110 for both.
    m_needle->resize(m_pieSize + 2 * m_margin, m_pieSize + 2 * m_margin);
    m_needle->move(0, 0);
    // Without this explicit hide the needle would appear together with its parent.
    m_needle->hide();
}

PieProgressFassade::~PieProgressFassade()
{
    // The inner pie has no parent and the ring does not own it, so it is deleted here; ring and
    // needle go as children.
    delete m_innerPie;
}

void PieProgressFassade::setValue(int value)
{
    m_needle->setValue(value);
}

void PieProgressFassade::setValue(GenericValueRecord valueRecord)
{
    bool ok = false;
    // Text that is no whole decimal number, such as "12.5" or an empty one, counts as 0.
    const int value = valueRecord.value.toInt(&ok, 10);
    setValue(ok ? value : 0);
}

int PieProgressFassade::value() const
{
    return m_needle->value();
}

void PieProgressFassade::showNeedle()
{
    m_needle->show();
}

void PieProgressFassade::hideNeedle()
{
    m_needle->hide();
}

void PieProgressFassade::setAltBorderList(const QList<int> &borders)
{
    m_circle->setAltBorderList(borders);
    // The needle layer covers the ring, so it is repainted along with it.
    m_needle->update();
}
