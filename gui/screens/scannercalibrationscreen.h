// The display settings entry "ScannerCalibrationScreen": no content of its
// own; "mode" 1 opens the spin-box screen on the backlight brightness (in
// percent, 1 to 99), whose every valid change goes at once to the backlight
// file and then to "variables/Brightness"; "mode" 2 opens the touch
// calibration "TSCalibratorScreen"; 0 or no mode closes at once; any other
// mode is reported as an internal error. The screen closes with an empty
// result as soon as the screen it opened closes.
//
// Texts in the translation context "ScannerCalibrationScreen".
// Event-loop thread only.
#pragma once

#include "genericvaluerecord.h"
#include "operativescreen.h"

class ScannerCalibrationScreen : public OperativeScreen {
    Q_OBJECT

public:
    explicit ScannerCalibrationScreen(QWidget *parent = nullptr);

    void screenInit(const QVariantMap &params) override;
    void screenChildClosed(const QVariantMap &result) override;

    void executeMode(int mode);

    // The real path of the backlight's brightness file.
    static QString brightnessFile();

public slots:
    void valueChanged(GenericValueRecord &record);
};
