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
// slot), "txtHelp".
//
// "ButtonEnd" and "ButtonForward" emit stopRequest() and disable
// themselves; the erase button toggles the eraser; any other button closes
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

class ScanPreviewScreen : public OperativeScreen
{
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
    SlotInformation *m_slots = nullptr;
    ScanPreview *m_preview = nullptr;
};
