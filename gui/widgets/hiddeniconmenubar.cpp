/*
 * Builds two containers beside the bar and switches between them. A change of the button set
 * arrives through buttonsChangedEvent at buttonsChanged(), which computes the grid and both
 * rectangles, closes the bar and places the buttons. Opening and closing then apply m_openedRect
 * or m_hiddenRect and toggle visibility. m_closed decides whether paintEvent() draws and whether
 * eventFilter() touches the timer. The scroll bar's value is the page number that
 * showMenuButtons() turns into a range of visible buttons.
 */
#include "hiddeniconmenubar.h"

#include <algorithm>

#include <QDebug>
#include <QEvent>
#include <QIcon>
#include <QPainter>
#include <QTimer>

#include "guialarmobserver.h"
#include "icontextbutton.h"
#include "screengeometrymanager.h"
#include "scrollbar.h"
#include "timeoutsetting.h"

namespace {

// n / d, plus one when there is a remainder.
int roundUp(int n, int d)
{
    // 7 buttons in rows of 3 give 2 + 1 = 3; n = 0 gives 0. d must not be 0, which is why the grid
    // below has at least one row and one column.
    return n / d + (n % d ? 1 : 0);
}

} // namespace

HiddenIconMenuBar::HiddenIconMenuBar(QList<MenuEntry> entries, QPixmap menuIcon, QPoint position, const QString &name,
                                     QWidget *parent, bool closeToLeft, int columns, int rows, bool closed)
    : AutoConnectableBar(parent, nullptr), m_menuIcon(menuIcon), m_position(position), m_closeToLeft(closeToLeft),
      m_closed(closed), m_geometry(ScreenGeometryManager::getInstance()), m_wantedRows(rows), m_wantedColumns(columns)
{
    if (menuIcon.isNull())
        printCritical("widgets/HiddenIconMenuBar", 14, "!menuIcon.isNull()", "image corrupted");
    if (m_wantedRows > 0 && m_wantedColumns > 0)
        m_wantedRows = 0;

    m_timer = new QTimer(this);
    m_timer->setInterval(timeoutSetting("HiddenIconMenuBar", 3000));
    // The timer repeats by nature, but MenuCloseClicked() stops it, so it fires once per opening.
    connect(m_timer, &QTimer::timeout, this, &HiddenIconMenuBar::MenuCloseClicked);

    m_panel = new QWidget(parent);
    m_openContainer = new QWidget(parent);
    m_scrollBar = new ScrollBar(m_panel);
    m_scrollBar->setPageStep(1);
    m_panel->installEventFilter(this);
    m_scrollBar->installEventFilter(this);

    // Must come before setButtons(): it connects buttonsChangedEvent, and a change signalled
    // earlier would not be laid out.
    createControlButtons(name);
    setButtons(entries);
    // Also when built on a screen that is already shown: the bar paints the
    // open panel's background.
    show();
}

HiddenIconMenuBar::~HiddenIconMenuBar()
{
    clear();
    delete m_timer;
    // eventFilter() tests this pointer, so an event filtered while the panel is being deleted
    // below does not reach the dead timer. The containers are QPointers: one the parent has
    // already destroyed reads as null, and deleting null does nothing.
    m_timer = nullptr;
    // The containers belong to the parent; a bar deleted before its parent
    // takes them along, so no open button is left without its bar.
    delete m_panel.data();
    delete m_openContainer.data();
}

void HiddenIconMenuBar::createControlButtons(const QString &name)
{
    const QPixmap closePicture(m_closeToLeft ? QStringLiteral("buttons:MENUCLOSE_TOLEFT.PNG")
                                             : QStringLiteral("buttons:MENUCLOSE_TORIGHT.PNG"));
    m_closeButton = new IconTextButton(m_panel, false);
    if (closePicture.isNull()) {
        // Without the picture the strip still has to be visible, so a blank text and a gradient
        // stand in for the icon.
        m_closeButton->setText(QStringLiteral(" "));
        m_closeButton->setStyleSheet(
            QStringLiteral("background: qlineargradient(spread:pad, x1:0, y1:0, x2:1, y2:0, stop:0 rgb(39,79,91), "
                           "stop:0.30 rgb(73,112,126), stop:1 rgb(107,145,161)) ;"));
    } else {
        m_closeButton->setIcon(QIcon(closePicture));
        m_closeButton->setIconSize(closePicture.size());
    }
    m_closeButton->setObjectName(name + QStringLiteral("Close"));
    m_closeButton->setVisible(true);

    m_openButton = new IconTextButton(m_openContainer, false);
    m_openButton->setIcon(QIcon(m_menuIcon));
    m_openButton->setIconSize(m_menuIcon.size());
    m_openButton->setObjectName(name);
    m_openButton->setVisible(true);

    connect(m_openButton, &QAbstractButton::clicked, this, &HiddenIconMenuBar::MenuOpenClicked);
    connect(m_closeButton, &QAbstractButton::clicked, this, &HiddenIconMenuBar::MenuCloseClicked);
    connect(m_scrollBar, &QAbstractSlider::valueChanged, this, &HiddenIconMenuBar::scrollbarChanged);
    connect(this, &AutoConnectableBar::buttonsChangedEvent, this, &HiddenIconMenuBar::buttonsChanged);
}

QAbstractButton *HiddenIconMenuBar::createButton()
{
    auto *button = new IconTextButton(m_panel, false);
    button->setIconSize(m_menuIcon.size());
    // The panel does not see presses its buttons accept, so each menu button needs the filter
    // itself to hold the auto-close timer.
    button->installEventFilter(this);
    return button;
}

// Only watches: the event always goes on to the base, whose result is returned. The filter runs
// before the button's own handling, so a release starts the timer first, and a close triggered by
// the resulting click stops it again.
bool HiddenIconMenuBar::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_closed && m_timer) {
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::TouchBegin)
            m_timer->stop();
        else if (type == QEvent::MouseButtonRelease || type == QEvent::TouchEnd)
            m_timer->start();
    }
    return AutoConnectableBar::eventFilter(watched, event);
}

int HiddenIconMenuBar::s(int designValue) const
{
    return m_geometry->scaleX(designValue);
}

int HiddenIconMenuBar::closeWidth() const
{
    return std::max(s(15), m_geometry->smallestTouchSide());
}

void HiddenIconMenuBar::computeGeometry()
{
    computePanelGeometry();
}

// Derives the grid, the page count and both rectangles from the number of buttons. Wanted columns
// come first, then the fixed 2 by 3 grid, then wanted rows.
void HiddenIconMenuBar::computePanelGeometry()
{
    const int n = int(buttons().size());
    if (m_wantedColumns >= 1) {
        m_columns = m_wantedColumns;
        m_rows = roundUp(n, m_columns);
        // Rows beyond the third go to further pages: 7 buttons in 2 columns would need 4 rows, get
        // 3, and so make 2 pages of 6 places.
        if (m_rows > 3)
            m_rows = 3;
        if (m_rows == 0)
            m_rows = 1;
    } else if (m_wantedRows < 1) {
        m_columns = 2;
        m_rows = 3;
    } else {
        if (n >= 7 && m_wantedRows == 1)
            m_wantedRows = 2;
        m_rows = m_wantedRows;
        m_columns = roundUp(n, m_rows);
        // Up to 6 columns stay on one page; beyond that the grid falls back to 3 columns and
        // pages. With 2 rows, 12 buttons give 6 columns, while 13 would need 7 and get 3 columns
        // on 3 pages.
        if (m_columns > 6)
            m_columns = 3;
        if (m_columns == 0)
            m_columns = 1;
    }
    m_pages = roundUp(n, m_rows * m_columns);
    // Without buttons m_pages is 0 and the maximum asked for is -1; the slider raises it to the
    // minimum, so the range is 0 to 0.
    m_scrollBar->setRange(0, m_pages - 1);

    const int iconW = m_menuIcon.width();
    const int iconH = m_menuIcon.height();
    const int height = s(7 * m_rows + 7) + m_rows * iconH;
    // The close strip is a touch target of the layout's smallest size, and
    // a second page's scroll bar takes at least its arrows' room. The strip
    // on the right widens the panel
    // (on the left it fits into the columns' margin).
    const int wider = m_closeToLeft ? closeWidth() - s(15) : 0;
    const int barRoom = std::max(iconW, int(1.25 * m_scrollBar->sizeHint().width()));
    int width = m_pages <= 1 ? s(7 * m_columns + 15) + m_columns * iconW + wider
                             : s(7 * m_columns + 29) + m_columns * iconW + barRoom + wider;
    // The last column ends at m_columns * (iconW + s(7)). The sum above scales its distances in
    // one go and may round differently, so this keeps the strip from starting inside that column.
    if (m_closeToLeft && m_pages <= 1)
        width = std::max(width, m_columns * (iconW + s(7)) + closeWidth());

    // Moves the panel left or up until it keeps s(7) from the parent's right and bottom edges.
    // With a parent 480 wide, s(7) = 7 and a panel 200 wide, x = 300 becomes 273. The hidden
    // rectangle below keeps the unmoved position, so the icon stays where it was asked for.
    QPoint topLeft = m_position;
    if (QWidget *owner = parentWidget()) {
        const int right = owner->width() - s(7);
        const int bottom = owner->height() - s(7);
        if (topLeft.x() + width > right)
            topLeft.setX(right - width);
        if (topLeft.y() + height > bottom)
            topLeft.setY(bottom - height);
    }
    m_openedRect = QRect(topLeft, QSize(width, height));
    m_hiddenRect = QRect(m_position, m_menuIcon.size());
    setGeometry(m_openedRect);
    m_panel->setGeometry(m_openedRect);
    m_openContainer->setGeometry(m_hiddenRect);
    qDebug() << "PanelRect (opened): " << m_openedRect;
    qDebug() << "PanelRect (hidden): " << m_hiddenRect;
    qDebug() << "cols " << m_columns << "rows " << m_rows << " pagesQuantity: " << m_pages;
}

// The cell in the panel's coordinates. With the strip on the right, 40 by 40 icons and a scale of
// 1, column 1 in row 2 lies at 7 + 47 = 54 and 7 + 2 * 47 = 101.
QRect HiddenIconMenuBar::computeButtonGeometry(int column, int row) const
{
    const int left = (m_closeToLeft ? s(7) : s(29)) + column * (m_menuIcon.width() + s(7));
    const int top = s(7) + row * (m_menuIcon.height() + s(7));
    return QRect(QPoint(left, top), m_menuIcon.size());
}

void HiddenIconMenuBar::buttonsChanged(bool newsize)
{
    if (newsize)
        return;
    computeGeometry();
    // Must follow computeGeometry(), which sets the bar to the open rectangle and whose setRange()
    // may change the page and so run scrollbarChanged(), showing buttons and starting the timer.
    // Closing undoes all of that.
    MenuCloseClicked();

    const QList<QAbstractButton *> menuButtons = buttons();
    // Pages share the same cells. With 2 columns and 3 rows, button 7 gets column 1 and row 3 % 3
    // = 0, the place of button 1; showMenuButtons() keeps them from being visible together.
    for (int k = 0; k < menuButtons.size(); ++k)
        menuButtons.at(k)->setGeometry(computeButtonGeometry(k % m_columns, (k / m_columns) % m_rows));

    m_openButton->setGeometry(QRect(QPoint(0, 0), m_menuIcon.size()));

    const int panelWidth = m_openedRect.width();
    const int panelHeight = m_openedRect.height();
    const int barWidth = m_scrollBar->sizeHint().width();
    // The factor 1.25 is the one used for barRoom, so the bar lands in the room the width reserved
    // for it.
    const double left = m_closeToLeft ? panelWidth - s(7) - closeWidth() - 1.25 * barWidth
                                      : panelWidth - s(7) - 1.25 * barWidth;
    m_scrollBar->setGeometry(int(left), s(7), barWidth, panelHeight - 2 * s(7));

    // On the right the strip ends the panel, beyond the scroll bar of a
    // second page.
    const int closeLeft = m_closeToLeft ? panelWidth - closeWidth() : 0;
    m_closeButton->setGeometry(closeLeft, 0, closeWidth(), panelHeight);
}

// With 6 places per page, page 1 shows buttons 6 to 11 and hides the rest.
void HiddenIconMenuBar::showMenuButtons()
{
    const int perPage = m_rows * m_columns;
    const int first = m_scrollBar->value() * perPage;
    const QList<QAbstractButton *> menuButtons = buttons();
    for (int k = 0; k < menuButtons.size(); ++k)
        menuButtons.at(k)->setVisible(first <= k && k < first + perPage);
}

void HiddenIconMenuBar::MenuOpenClicked()
{
    qDebug() << "MenuOpenClicked()";
    m_timer->stop();
    setGeometry(m_openedRect);
    // Two columns always have their scroll bar; any grid of two or more
    // pages needs it to reach the further pages.
    m_scrollBar->setVisible(m_columns == 2 || m_pages >= 2);
    // Each opening begins at the first page. valueChanged is not emitted when the value is 0
    // already, so showMenuButtons() is called explicitly as well.
    m_scrollBar->setValue(0);
    showMenuButtons();
    m_closed = false;
    m_panel->show();
    m_openContainer->hide();
    update();
    m_timer->start();
}

// A page change gives the panel its full interval again. The argument is not needed, since
// showMenuButtons() reads the page from the scroll bar.
void HiddenIconMenuBar::scrollbarChanged(int)
{
    m_timer->stop();
    showMenuButtons();
    update();
    m_timer->start();
}

void HiddenIconMenuBar::MenuCloseClicked()
{
    m_timer->stop();
    setGeometry(m_hiddenRect);
    const QList<QAbstractButton *> menuButtons = buttons();
    for (QAbstractButton *button : menuButtons)
        button->hide();
    // From here on eventFilter() ignores a late release, which would otherwise start the timer on
    // a closed bar.
    m_closed = true;
    m_panel->hide();
    m_openContainer->show();
    update();
}

void HiddenIconMenuBar::resizeEvent(QResizeEvent *event)
{
    AutoConnectableBar::resizeEvent(event);
}

void HiddenIconMenuBar::paintEvent(QPaintEvent *event)
{
    if (m_closed)
        return;
    {
        // The inner block ends this painter before the base paints; a widget cannot have two
        // active painters at once.
        QPainter painter(this);
        painter.setBrush(QColor(220, 235, 255));
        painter.drawRect(QRect(QPoint(0, 0), m_openedRect.size()));
    }
    AutoConnectableBar::paintEvent(event);
}
