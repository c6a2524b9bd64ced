// A button bar that sits on a screen as one small icon (the open button)
// and, when that icon is tapped, opens into a panel of icon buttons in a
// grid, paged by a scroll bar when they do not fit. The close strip, the
// auto-close timer (the setting "gui/SliderTimeOut", 3000 ms without it)
// or the owning screen (MenuCloseClicked()) closes it again.
//
// As every AutoConnectableBar it is configured with MenuEntry records and
// connects its buttons by name to the slots of the screen that contains it
// ("ButtonGamma" reaches on_ButtonGamma_clicked()). A tap on a menu button
// does not close the panel; the screen decides. While a finger is on the
// panel (a button, the scroll bar, the panel itself) the auto-close timer
// waits, and it starts anew when the finger lifts: a panel in use stays.
//
// The bar, the panel container (menu buttons, close strip, scroll bar) and
// the open container (open button) are siblings under the bar's parent; the
// containers lie above the bar, which paints the panel's background while
// the panel is open. Distances are design values scaled with the
// horizontal factor in both directions; cells are as large as the menu
// icon, unscaled.
//
// Event-loop thread only.
#pragma once

#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include "autoconnectablebar.h"
#include "menuentry.h"

class IconTextButton;
class QTimer;
class ScreenGeometryManager;
class ScrollBar;

class HiddenIconMenuBar : public AutoConnectableBar {
    Q_OBJECT

public:
    // position: the wanted top-left corner of the panel and of the open
    // button in the parent's coordinates. closeToLeft: the close strip at
    // the right of the grid (pointing left), else at the panel's left edge.
    // Columns win when both columns and rows are above 0; neither gives 2
    // columns by 3 rows. The bar ends closed whatever closed says.
    HiddenIconMenuBar(QList<MenuEntry> entries, QPixmap menuIcon, QPoint position, const QString &name, QWidget *parent,
                      bool closeToLeft, int columns, int rows, bool closed);
    ~HiddenIconMenuBar() override;

    // Every menu button is an IconTextButton in the panel container.
    QAbstractButton *createButton() override;

    bool isClosed() const { return m_closed; }
    int rows() const { return m_rows; }
    int columns() const { return m_columns; }
    int pages() const { return m_pages; }
    QRect openedRect() const { return m_openedRect; }
    QRect hiddenRect() const { return m_hiddenRect; }
    QWidget *panel() const { return m_panel; }
    QWidget *openContainer() const { return m_openContainer; }
    IconTextButton *openButton() const { return m_openButton; }
    IconTextButton *closeButton() const { return m_closeButton; }
    ScrollBar *scrollBar() const { return m_scrollBar; }
    QTimer *timer() const { return m_timer; }

public slots:
    // Closes the panel (also for the owning screen, after a tap on one of
    // its buttons).
    void MenuCloseClicked();

protected slots:
    void MenuOpenClicked();
    void scrollbarChanged(int value);
    void buttonsChanged(bool newsize);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void createControlButtons(const QString &name);
    void computeGeometry();
    void computePanelGeometry();
    QRect computeButtonGeometry(int column, int row) const;
    void showMenuButtons();
    int s(int designValue) const;
    // The width of the close strip.
    int closeWidth() const;

    QPixmap m_menuIcon;
    QPoint m_position;
    bool m_closeToLeft;
    bool m_closed;
    int m_rows = 0;
    int m_columns = 0;
    QTimer *m_timer = nullptr;
    QRect m_openedRect;
    QRect m_hiddenRect;
    QPointer<QWidget> m_panel;
    QPointer<QWidget> m_openContainer;
    ScreenGeometryManager *m_geometry;
    IconTextButton *m_closeButton = nullptr;
    IconTextButton *m_openButton = nullptr;
    ScrollBar *m_scrollBar = nullptr;
    int m_wantedRows;
    int m_wantedColumns;
    int m_pages = 0;
};
