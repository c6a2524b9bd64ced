// The command layer on a real controller at a URL, as the program runs it:
// the mirror "GlobalDcp" on a database of its own and the command object
// "Command" over it, both started and registered. The names are removed
// again when the object ends.
#pragma once

#include <QString>

#include "connectorwatch.h"
#include "dcpconnector.h"
#include "dcpvrocommand.h"
#include "propertydatabase.h"
#include "waitfor.h"

class ControllerConnection {
public:
    ControllerConnection() = default;
    ControllerConnection(const ControllerConnection &) = delete;
    ControllerConnection &operator=(const ControllerConnection &) = delete;
    ~ControllerConnection()
    {
        AbstractConnector::removeConnector(QStringLiteral("Command"));
        AbstractConnector::removeConnector(QStringLiteral("GlobalDcp"));
    }

    // True once both connectors have come up. The controller takes a while
    // to listen after its start: the mirror tries `tries` times, 100 ms
    // apart, within `timeoutMs`.
    bool open(const QString &url, int tries, int timeoutMs)
    {
        ConnectorWatch mirrorWatch;
        mirrorWatch.watch(mirror);
        mirror.setDatabase(&db);
        mirror.setOpenRetry(tries, 100);
        mirror.connectionString = url;
        AbstractConnector::appendConnector(QStringLiteral("GlobalDcp"), &mirror);
        mirror.start();
        if (!waitFor([&] { return mirrorWatch.inits == 1; }, timeoutMs) || !mirrorWatch.success)
            return false;

        ConnectorWatch watch;
        watch.watch(command);
        command.connectionString = QStringLiteral("GlobalDcp");
        AbstractConnector::appendConnector(QStringLiteral("Command"), &command);
        command.start();
        return waitFor([&] { return watch.inits == 1; }) && watch.success;
    }

    // The controller's state through the layer's own read; -1 when it failed.
    int systemState()
    {
        DCValue v{};
        v.type = DC_INT;
        return command.getProperty(command.findProperty(QStringLiteral("SystemState")), &v) == 0 ? v.value.i : -1;
    }

    PropertyDatabase db;
    DcpConnector mirror;
    DcpVroCommand command;
};
