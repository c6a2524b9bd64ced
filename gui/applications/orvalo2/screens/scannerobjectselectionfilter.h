// The imaged objects switched on and off, registered as
// "ScannerObjectSelectionFilter". It shows nothing itself: it opens
// "GenericValueRecordScreen" at once with its own parameters and "records",
// one on/off switch per "ObjectEnable" setting that reads 0 or 1 (a word
// reads 0), labelled with the object's name; -1 stays off and is not
// listed. When the record screen closes, whatever its button, the object
// selection manager rereads its disabled objects and this screen closes
// with the record screen's result.
//
// Event-loop thread only.
#pragma once

#include "operativescreen.h"

class ScannerObjectSelectionFilter : public OperativeScreen {
    Q_OBJECT

public:
    explicit ScannerObjectSelectionFilter(QWidget *parent = nullptr);

    QString getScreenHeadline() const override;
    void screenInit(const QVariantMap &params) override;
    void screenChildClosed(const QVariantMap &result) override;
};
