// The touch scroll bar of the paged lists and text views: a rounded column
// with an up arrow at the top, a down arrow at the bottom and a page
// indicator between them. The indicator is a column of radio icons, one per
// page with the current page checked, or, when the pages are too many for
// the room, the current page number above the page count. The standard
// scroll bar is not drawn.
//
// An arrow tap moves one step (the arrows repeat while held), a radio icon
// jumps to its page, and in number mode a tap on the upper or lower half of
// the bar between the arrows moves one page back or forward. A scroll area
// takes the bar with setVerticalScrollBar and owns it from then on.
//
// Object names for the style sheet and the self-tests: "barUp", "barDown",
// "labelBar", "indicatorPageNumber", "indicatorLine", "indicatorPageCount"
// and "bar0", "bar1", ... for the radio icons.
#pragma once

#include <QButtonGroup>
#include <QList>
#include <QScrollBar>
#include <QSize>

class IconTextButton;
class QBoxLayout;
class QIcon;
class QLabel;

class ScrollBar : public QScrollBar {
    Q_OBJECT

public:
    explicit ScrollBar(QWidget *parent);

    // Both the widget's minimum size (at least one pixel high).
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // With true an arrow tap turns one page of the indicator (to the start
    // of the page before or after the current one) instead of one step, so
    // that the indicator follows every tap. False at first.
    void setArrowsTurnPages(bool pages) { m_arrowsTurnPages = pages; }
    bool arrowsTurnPages() const { return m_arrowsTurnPages; }

    // Up to this many pages the indicator shows radio icons (5 at first).
    void setPageCountLimitForRadioButtons(int limit);
    int pageCountLimitForRadioButtons() const { return m_pageCountLimit; }

    // Pages of the slider's range: 0 without a page step, otherwise
    // (page step + maximum - minimum) / page step, rounded up.
    int calcPageCount();
    // The page of the value: value / page step below the maximum, the last
    // page at the maximum, 0 without a page step.
    int calcActualPage();
    // The rounded body: the up arrow's width plus a margin, and the bar's
    // height.
    QSize sizeBar() const;

    // The parts, for screens that style them and for the tests.
    IconTextButton *upButton() const { return m_up; }
    IconTextButton *downButton() const { return m_down; }
    QLabel *barLabel() const { return m_bar; }
    QLabel *pageNumberLabel() const { return m_pageNumber; }
    QLabel *pageLineLabel() const { return m_pageLine; }
    QLabel *pageCountLabel() const { return m_pageCount; }
    // The radio icons made so far (surplus ones are hidden, never deleted).
    QList<QAbstractButton *> radioButtons() const { return m_radioGroup.buttons(); }
    // True while the indicator shows page numbers.
    bool isNumberMode() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void sliderChange(QAbstractSlider::SliderChange change) override;

private slots:
    void setSliderValue(int page);
    void clickedFirst();
    void clickedSecond();

private:
    static QSize radioIconSize();

    IconTextButton *m_up = nullptr;
    IconTextButton *m_down = nullptr;
    QLabel *m_bar = nullptr;
    QButtonGroup m_radioGroup;
    QLabel *m_frame = nullptr;
    QLabel *m_pageNumber = nullptr;
    QLabel *m_pageLine = nullptr;
    QLabel *m_pageCount = nullptr;
    QBoxLayout *m_indicatorLayout = nullptr;
    int m_pageCountLimit = 5;
    bool m_arrowsTurnPages = false;

    // Shared by all scroll bars, built by the first one and kept for the
    // life of the program.
    static QIcon *iconUp;
    static QIcon *iconDown;
    static QIcon *iconRadio;
    static bool initStatic;
};
