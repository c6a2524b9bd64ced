// The list of the scan modes, registered as "ScannerModeEditScreen": one
// check box per mode of any category with an object-class flag, and the
// buttons to create a new mode, copy, edit, view or delete the checked one
// (with "readOnly" only to view it). Each mode is edited in
// "ScannerModeEditWorkflow" ("userMinForHidden" is passed on when given);
// what it saves goes into the store at once. "ButtonBack" sends the mode
// list to the scanner when the store was changed here. When the scanner
// does not take it (a list too long for it, or refused), or takes it but
// refuses to remove a deleted mode, a question says which and offers to
// discard the changes: "Ja" reads the scanner's modes into the store again
// and closes the screen; "Nein" keeps the screen and the changes, so that
// they can be mended and Back tried again.
//
// Event-loop thread only.
#pragma once

#include <QList>

#include "operativescreen.h"

class ScrollList;
struct ScanMode;

class ScannerModeEditScreen : public OperativeScreen {
    Q_OBJECT

public:
    explicit ScannerModeEditScreen(QWidget *parent = nullptr);

    void screenInit(const QVariantMap &params) override;
    void screenChildClosed(const QVariantMap &result) override;

    ScrollList *scrollList() const { return m_scrollList; }

private slots:
    void buttonClicked(const QString &id);
    void buttonClicked(int row);

private:
    void createButtons();
    void checkButtons();
    const ScanMode *getSelectedMode() const;
    void openScannerModeEditWorkflow(const ScanMode &mode, bool readOnly);

    ScrollList *m_scrollList = nullptr;
    QList<quint32> m_uuids;
    bool m_modified = false;
};
