// Touch-screen calibration, "TSCalibratorScreen". It opens the touch device
// (raw samples, beside the window system's own touch input), leads the user
// through five targets (top left, top right, bottom right, bottom left,
// centre), fits the linear map from raw to display coordinates by least
// squares and, after "ButtonOk", writes tslib's calibration file (one line
// of seven numbers and a NUL byte: x factors and constant for display x,
// the same for display y, the divisor 65536) and restarts the touch input,
// closing with {"button": "ButtonOK"}. "ButtonAbort" closes with an empty
// result and leaves the file alone.
//
// A target without any accepted sample, or points that give no fit (all on
// one line), end the calibration with "Kalibrierung: Fehler!"; the user
// leaves with "ButtonAbort" and starts again. When the device cannot be
// opened or configured a message says so and no target is shown.
//
// The file (TSLIB_CALIBFILE, else /etc/pointercal) is replaced whole: a new
// file beside it (mode 0644, created exclusively) is written, synced and
// renamed over it; a symbolic link in its place is replaced, not followed.
// When that fails the screen shows "Kalibrierung: Fehler!", stays open and
// the touch input is not restarted.
//
// The screen uses the full height above the menu bar: status bar and info
// line are hidden, so positions in the content area are screen positions.
// Texts in the context "TSCalibratorScreen" (the two device failures are
// shown untranslated). Event-loop thread only.
#pragma once

#include <QList>
#include <QPoint>

#include "menuentry.h"
#include "operativescreen.h"

struct tsdev;
class CalibCrossHair;
class QLabel;

// The five measured points and the fit: coefficients 0 to 2 are constant,
// raw-x factor and raw-y factor of display x (scaled by 65536), 3 to 5 the
// same for display y, 6 the divisor.
struct calibr {
    int rawX[5];
    int displayX[5];
    int rawY[5];
    int displayY[5];
    int coefficients[7];
};

class TSCalibratorScreen : public OperativeScreen {
    Q_OBJECT

public:
    explicit TSCalibratorScreen(QWidget *parent = nullptr);
    ~TSCalibratorScreen() override;

    // The least-squares fit of the five points: 1 with the coefficients
    // filled in, 0 when the points give none (determinant too small).
    static int perform_calibration(calibr *c);

    // The calibration file's content for the coefficients, with its NUL.
    static QByteArray calibrationText(const calibr &c);

    const calibr &calibration() const { return m_calibration; }
    int pointIndex() const { return m_pointIndex; }
    const QList<QPoint> &targets() const { return m_targets; }
    CalibCrossHair *crossHair() const { return m_crossHair; }
    QLabel *messageLabel() const { return m_message; }
    tsdev *device() const { return m_device; }

public slots:
    void pointDone(const QPoint &midPoint, const QPoint &devPoint, bool ok);

protected slots:
    void on_ButtonAbort_clicked();
    void on_ButtonOk_clicked();

private:
    // Opens and configures the device; false (after telling the user) when
    // it cannot be read.
    bool openTsDriver();
    void refuse(const QString &text);
    void nextPoint();
    void showFailure();

    tsdev *m_device = nullptr;
    calibr m_calibration{};
    int m_pointIndex = 0;
    QList<QPoint> m_targets;
    QList<MenuEntry> m_entries;
    CalibCrossHair *m_crossHair = nullptr;
    QLabel *m_message = nullptr;
};
