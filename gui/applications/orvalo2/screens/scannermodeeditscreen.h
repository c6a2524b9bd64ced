// The list of the scan modes, registered as "ScannerModeEditScreen": one
// check box per mode of any category with an object-class flag, and the
// buttons to create a new mode, copy, edit, view or delete the checked one
// (with "readOnly" only to view it). Each mode is edited in
// "ScannerModeEditWorkflow" ("userMinForHidden" is passed on when given);
// what it saves goes into the store at once. "ButtonBack" sends the mode
// list to the scanner when the store was changed here; when the scanner
// does not take it, a warning says so and the screen stays open, so that
// Back can be tried again (the store keeps the changes).
//
// Event-loop thread only.
#pragma once

#include <QList>

#include "operativescreen.h"

class ScrollList;
struct ScanMode;

class ScannerModeEditScreen : public OperativeScreen
{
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
