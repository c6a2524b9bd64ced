// The base of the start screen that the application opens first: a full
// screen with a headline (the property "UI/iniscreenname"), a progress pie
// in the middle and a status line at the bottom. While start-up runs the
// pie creeps forward by one degree every 200 ms; the subclass, which does
// the start-up work, reports its progress in percent (setProgress), may
// mark its steps on the ring (setAltBorderList), changes the texts, and
// reports the end with finalInit, which emits initDone(bool) to the
// application.
//
// The pie, the labels and the running timer exist from screenInit on; a
// subclass calls the base screenInit first. Before it, the progress
// operations, the text setters and a tick do nothing.
//
// Event-loop thread only.
#pragma once

#include <QList>
#include <QRect>
#include <QTimer>

#include "fullscreen.h"

class PieProgressFassade;
class QLabel;

class BaseInitScreen : public FullScreen {
    Q_OBJECT

public:
    explicit BaseInitScreen(QWidget *parent = nullptr);
    ~BaseInitScreen() override;

    void screenInit(const QVariantMap &params) override;

    // The texts are shown unchanged (no translation).
    void setHeadLine(const QString &text);
    void setInitLine(const QString &text);
    // Sets the pie to percent * 360 / 100 degrees (truncated); values that
    // give more than a full turn or less than none are ignored by the pie.
    void setProgress(int percent);
    // The separator marks of the ring, converted like setProgress.
    void setAltBorderList(const QList<int> &percents);
    // Emits initDone(ok); the pie keeps running until the screen closes.
    void finalInit(bool ok);

    // Null until screenInit.
    PieProgressFassade *pie() const { return m_pie; }
    QLabel *headLineLabel() const { return m_headline; }
    QLabel *initLineLabel() const { return m_initLine; }
    // The 200 ms tick (its timeout() reaches the slot timeout()).
    QTimer *tickTimer() { return &m_timer; }

    // The layout on the current screen type, scaled once per process.
    static QRect pieArea();
    static QRect headlineArea();
    static QRect initArea();

signals:
    void initDone(bool ok);

public slots:
    // Advances the pie by one degree; the pie stops at 360.
    void timeout();

private:
    static int degrees(int percent);
    QLabel *makeLabel(const QRect &area, const QString &text);

    PieProgressFassade *m_pie = nullptr;
    QTimer m_timer;
    QLabel *m_headline = nullptr;
    QLabel *m_initLine = nullptr;
};
