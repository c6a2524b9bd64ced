// The filter of the event history "EventFilterSelectScreen": four check
// boxes, one per importance (fault and warning on top, notice and
// information below), each with its icon and name. The parameter "filter"
// is the mask to show (bit 0 fault, 1 warning, 2 notice, 3 information;
// missing: nothing checked). "ButtonOk" closes with {"filter": the new
// mask}, "ButtonAbort" with an empty result, so the opener reads back the
// mask it passed in.
//
// Texts in the context "EventFilterSelectScreen". Event-loop thread only.
#pragma once

#include <QButtonGroup>
#include <QList>

#include "menuentry.h"
#include "operativescreen.h"
#include "screengeometrymanager.h"

class IconTextButton;
class QIcon;
class QLabel;

class EventFilterSelectScreen : public OperativeScreen {
    Q_OBJECT

public:
    explicit EventFilterSelectScreen(QWidget *parent = nullptr);
    ~EventFilterSelectScreen() override;

    void screenInit(const QVariantMap &params) override;

    // The check boxes, ids 0 (fault) to 3 (information).
    QButtonGroup *checkBoxes() { return &m_group; }

protected slots:
    void on_ButtonOk_clicked();
    void on_ButtonAbort_clicked();

private:
    IconTextButton *createCheckBox(const QRect &rect, const QIcon &icon, bool checked);
    QLabel *createLabel(const QRect &rect, const QString &text, FontSize size);
    QLabel *createLabelPixmap(const QRect &rect, const QString &path);

    QButtonGroup m_group;
    QList<MenuEntry> m_entries;
};
