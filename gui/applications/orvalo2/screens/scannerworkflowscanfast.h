// The quick scan workflows: from a home-screen button straight to scanning
// with only a scan mode chosen, then the scan's images. A conductor screen
// (marker "scannerworkflow") with three states, each a screen above it:
//   STATE_MODE             the mode choice ("ScannerModeSelectionScreen")
//                          over the workflow's class of modes; a single mode
//                          is taken without asking, no mode is a message;
//   STATE_SCANNING         the scanning step ("ScannerWorkflowScanning");
//   STATE_IMAGEPROCESSING  the image browser ("ImageProcessorScreen") with
//                          the session's images ("single" in the PemoView
//                          layout); its close ends the workflow.
// The chosen mode goes to "imagedata/AcquisitionModeID" and is remembered in
// the subclass's key (created through "PropConnector" when missing), so the
// next quick start of the kind goes straight to scanning, as long as the
// remembered mode is one that the workflow offers (its classes and
// categories); else the mode is asked for again.
//
// Without a storage card ("StoragePath" empty) the workflow shows "Keine
// Speicherkarte vorhanden." and ends; the card going away outside scanning
// does the same. Metadata the controller refuses opens no scanning step: a
// warning, whose close counts as "ButtonBack" from scanning.
//
// Registered: ScannerWorkflowScanQuickAll (all object classes),
// ScannerWorkflowScanQuickIntra (intraoral; shares the remembered mode of
// the first), ScannerWorkflowScanQuickOpg (OPG) and ScannerWorkflowScanService
// (all classes, nothing remembered).
//
// Event-loop thread only.
#pragma once

#include <QString>

#include "operativescreen.h"

class ScannerWorkflowScanQuick : public OperativeScreen {
    Q_OBJECT

public:
    enum State { STATE_MODE = 1, STATE_SCANNING = 2, STATE_IMAGEPROCESSING = 3, STATE_ENDED = 4 };

    explicit ScannerWorkflowScanQuick(QWidget *parent = nullptr);

    QString getScreenHeadline() const override;
    void screenInit(const QVariantMap &params) override;
    void screenChildClosed(const QVariantMap &result) override;
    void screenDeinit() override;

    // The settings key of the remembered mode; empty: nothing remembered.
    virtual QString getLastAcquisitionMode() const = 0;
    // The object-class flags of the modes offered.
    virtual unsigned int getModeFlags() const = 0;
    // 127 below user level 2, else 255.
    virtual int getModeCategory() const;

    int state() const { return m_state; }

    // Shows the state after the step; true when the workflow has ended.
    bool nextScreen(int step);
    bool initWorkflow();

public slots:
    void propertyChanged(const int id);

private:
    void showNoCard();

    int m_state = STATE_MODE;
};

class ScannerWorkflowScanQuickAll : public ScannerWorkflowScanQuick {
    Q_OBJECT

public:
    explicit ScannerWorkflowScanQuickAll(QWidget *parent = nullptr) : ScannerWorkflowScanQuick(parent) {}
    QString getLastAcquisitionMode() const override;
    unsigned int getModeFlags() const override { return 0xffffff; }
};

class ScannerWorkflowScanQuickIntra : public ScannerWorkflowScanQuick {
    Q_OBJECT

public:
    explicit ScannerWorkflowScanQuickIntra(QWidget *parent = nullptr) : ScannerWorkflowScanQuick(parent) {}
    QString getLastAcquisitionMode() const override;
    unsigned int getModeFlags() const override { return 1; }
};

class ScannerWorkflowScanQuickOpg : public ScannerWorkflowScanQuick {
    Q_OBJECT

public:
    explicit ScannerWorkflowScanQuickOpg(QWidget *parent = nullptr) : ScannerWorkflowScanQuick(parent) {}
    QString getLastAcquisitionMode() const override;
    unsigned int getModeFlags() const override { return 16; }
};

class ScannerWorkflowScanService : public ScannerWorkflowScanQuick {
    Q_OBJECT

public:
    explicit ScannerWorkflowScanService(QWidget *parent = nullptr) : ScannerWorkflowScanQuick(parent) {}
    QString getLastAcquisitionMode() const override { return QString(); }
    unsigned int getModeFlags() const override { return 0xffffff; }
};
