// Counts what a connector reports (initDone, errorCommunication); the
// counts are taken in the event-loop thread, where the signals arrive
// queued.
#pragma once

#include <atomic>

#include <QCoreApplication>
#include <QObject>

#include "abstractconnector.h"

struct ConnectorWatch {
    std::atomic<int> inits{0};
    std::atomic<bool> success{false};
    std::atomic<int> errors{0};

    void watch(AbstractConnector &connector)
    {
        QObject::connect(&connector, &AbstractConnector::initDone, &m_context, [this](bool ok) {
            success = ok;
            ++inits;
        });
        QObject::connect(&connector, &AbstractConnector::errorCommunication, &m_context, [this] { ++errors; });
    }

private:
    QObject m_context;
};
