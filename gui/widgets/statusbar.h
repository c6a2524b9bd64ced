// The strip at the top of every screen ("statusBar" in the status bar
// area). From left to right: up to two buttons, a one-line text, a row of
// small status icons, the date and the time; a thin shaded line runs along
// its bottom edge. The clock ticks every second while the bar is visible
// and shows the current time at once when the bar is shown.
//
// The buttons share the width of the button area by the widths of their
// captions (ButtonWidthOptimizer); their slots are connected to the
// enclosing screen like those of the menu bar.
//
// The text is kept as a dynamic property under a name of the caller's
// choice ("INTERFACE" for the scanner's connection); the text line always
// shows the text set last, as plain text, elided ("…") when it does not fit
// beside the icons. A name must not be a property of QWidget.
//
// Status icons are kept by id and placed in ascending id order from the
// right end of the text area leftwards. An icon can carry a mark in its
// lower right corner: a green check mark or a red cross.
//
// Event-loop thread only.
#pragma once

#include <QMap>
#include <QPixmap>
#include <QString>
#include <QWidget>

class AutoConnectableBar;
class QLabel;

class StatusBar : public QWidget {
    Q_OBJECT

public:
    enum StatusIndicator : int {
        INDICATOR_NONE = 0,
        INDICATOR_OK = 1,   // green check mark
        INDICATOR_ERROR = 2 // red cross
    };

    explicit StatusBar(QWidget *parent);

    // The button bar, for the screens' setButtons and setTextOfButton.
    AutoConnectableBar *autoConnectableBar() const { return bar; }

    // Lays out text, icons, date and time.
    void reLayout();
    // The icon with its mark: wider and higher by the mark's overhang.
    QPixmap overlayIcon(const QPixmap &pixmap, StatusIndicator sta) const;

    // The id of the clock's timer.
    int clockTimerId() const { return timerId; }

public slots:
    // Adds, replaces or (with a null pixmap) removes the icon of that id.
    void setIcon(const QString &id, const QPixmap &pixmap, StatusBar::StatusIndicator sta);
    void setIcon(const QString &id, const QPixmap &pixmap);
    void setText(const QString &id, const QString &text);
    void updateDateTime();
    void buttonsChanged(bool newsize);

protected:
    bool event(QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void setupUi();
    void showText(const QString &text);

    int timerId = 0;
    AutoConnectableBar *bar = nullptr;
    QLabel *line = nullptr;
    QLabel *date = nullptr;
    QLabel *time = nullptr;
    QLabel *text = nullptr;
    // The text set last, shown elided when it does not fit.
    QString fullText;
    QMap<QString, QLabel *> icons;
};
