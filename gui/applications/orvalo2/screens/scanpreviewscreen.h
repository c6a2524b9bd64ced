// The screen of one phase of a scan ("ScanPreviewScreen"), opened by the
// scanning step: the scanner's mode and the patient line above the slot
// status display, which shows the live preview ("scanning" true) or the
// insert-plate animations, and a bar of the step's buttons plus the erase
// button, which switches the scanner's plate eraser ("Erasor").
//
// Parameters: "scanning", "buttons" (entries of the menu bar; with
// "ButtonProblem" a "Problembehebung" button follows them), "modus" (the
// mode's name), "namelabel" (translation key of the name caption), "name",
// "numSlots", "singleAnimationWidget" (one wide animation instead of one per
// slot), "txtHelp", "stopping" (the scan is being ended: the screen says
// what it waits for).
//
// The bar keeps four places for the step's buttons (empty places stay) and
// puts the erase button in the fifth, so that no button takes another's
// place when the step opens the next phase.
//
// "ButtonEnd" and "ButtonForward" emit stopRequest(), disable themselves
// and show the waiting text until the step opens its next screen; the erase button toggles the eraser; any other button closes
// the screen with {"button": id}. In the waiting view the mode label
// follows the controller's "Mode" (polled once a second while the screen
// is open).
//
// Event-loop thread only; the preview's read of "PreviewData" runs in the
// display's tick.
#pragma once

#include <QByteArray>
#include <QString>

#include "operativescreen.h"

class QLabel;
class ScanPreview;
class SlotInformation;

class ScanPreviewScreen : public OperativeScreen {
    Q_OBJECT

public:
    explicit ScanPreviewScreen(QWidget *parent = nullptr);

    void screenInit(const QVariantMap &params) override;
    void screenDeinit() override;

    // "Erasor" is not 0.
    bool getEraseStatus() const;
    QString getEraseStatusText() const;
    void updateEraseButton();

    QLabel *modeLabel() const { return m_modeLabel; }
    QLabel *nameLabel() const { return m_nameLabel; }
    QLabel *modeCaption() const { return m_modeCaption; }
    QLabel *nameCaption() const { return m_nameCaption; }
    SlotInformation *slotDisplay() const { return m_slots; }
    // "Der Scan wird beendet ...", shown while the scan is being ended.
    QLabel *stoppingText() const { return m_stopping; }
    // What the waiting scan wants ("waiting"), null without one.
    QLabel *waitingText() const { return m_waiting; }
    ScanPreview *preview() const { return m_preview; }

signals:
    void stopRequest();

public slots:
    void buttonClicked(const QString &id);
    void propertyChanged(int id);
    void refreshPreviewData(QByteArray &buffer);

private:
    bool m_scanning = false;
    QLabel *m_modeCaption = nullptr;
    QLabel *m_modeLabel = nullptr;
    QLabel *m_nameCaption = nullptr;
    QLabel *m_nameLabel = nullptr;
    QLabel *m_stopping = nullptr;
    QLabel *m_waiting = nullptr;
    SlotInformation *m_slots = nullptr;
    ScanPreview *m_preview = nullptr;
};
