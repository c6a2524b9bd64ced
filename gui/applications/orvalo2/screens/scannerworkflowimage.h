// The card browsing workflows "ScannerWorkflowImageProcessing" (the image
// processor) and "ScannerWorkflowImagePatient" (the patient selection): an
// invisible screen under the browsing screen. It refuses to start without
// a card ("StoragePath" empty), brings the card image cache up to date
// behind a wait message when the card's image list changed, opens the
// browsing screen with the cached records ("imagelist"), closes the
// screens above itself when the card is pulled, and closes itself with the
// browsing screen. Screens it closes itself carry {"noWorkflowClose": true}
// and leave it open.
//
// Texts in the translation context "ScannerWorkflowImage". Event-loop
// thread only.
#pragma once

#include "operativescreen.h"

class ScannerWorkflowImage : public OperativeScreen {
    Q_OBJECT

public:
    explicit ScannerWorkflowImage(QWidget *parent = nullptr);

    void screenInit(const QVariantMap &params) override;
    void screenChildClosed(const QVariantMap &result) override;
    void screenDeinit() override;

    virtual QString getWorkflowScreenName() const = 0;

public slots:
    void propertyChanged(int id);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void startWorkflow();
    void showNoCard();
    // Closes the screens above the workflow, which stays open.
    void closeScreensAbove();
    void stopTimer();

    int m_timer = 0;
};

class ScannerWorkflowImageProcessing : public ScannerWorkflowImage {
    Q_OBJECT

public:
    explicit ScannerWorkflowImageProcessing(QWidget *parent = nullptr) : ScannerWorkflowImage(parent) {}
    QString getWorkflowScreenName() const override { return QStringLiteral("ImageProcessorScreen"); }
};

class ScannerWorkflowImagePatient : public ScannerWorkflowImage {
    Q_OBJECT

public:
    explicit ScannerWorkflowImagePatient(QWidget *parent = nullptr) : ScannerWorkflowImage(parent) {}
    QString getWorkflowScreenName() const override { return QStringLiteral("ImagePatientSelectScreen"); }
};
