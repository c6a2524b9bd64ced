// The networks in reach, registered as "WlanSearchScreen": starts a scan of
// the WLAN client under the message "WLAN Suche ...", polls the scan every
// 100 ms (timer "pollTimer"), waits 3000 ms more once it is over (timer
// "settleTimer"), then lists one row per network with its name and quality
// in per cent. A tapped row closes with {"ok": true, "node": the network as
// a WlanBssData}; "ButtonAbort", or the confirmed message that nothing was
// found, closes with {"ok": false}.
//
// Network names come from the air and are shown as plain text.
//
// Event-loop thread only.
#pragma once

#include <QList>
#include <QPointer>

#include "operativescreen.h"
#include "wlandevice.h"

class QTimer;
class ScrollList;

class WlanSearchScreen : public OperativeScreen {
    Q_OBJECT

public:
    explicit WlanSearchScreen(QWidget *parent = nullptr);

    void screenInit(const QVariantMap &params) override;
    void screenChildClosed(const QVariantMap &result) override;
    void screenDeinit() override;

    const QList<WlanBssData> &networks() const { return m_networks; }
    ScrollList *scrollList() const { return m_list; }

public slots:
    void buttonClicked(const QString &id);
    void buttonClicked(int row);

private:
    void poll();
    void showResults();

    WlanDevice *m_wlan;
    QList<WlanBssData> m_networks;
    QPointer<BaseScreen> m_searching;
    ScrollList *m_list;
    QTimer *m_poll;
    QTimer *m_settle;
};
