// The command layer "Command" (with its mirror "GlobalDcp") on the small
// test controller of scannerpeer.h, for the failures a real controller
// cannot be made to show: a refused list, metadata read, write or delete.
#pragma once

#include <memory>
#include <vector>

#include <QList>

#include "connectorwatch.h"
#include "dcpconnector.h"
#include "dcpvrocommand.h"
#include "propertydatabase.h"
#include "scannerpeer.h"
#include "waitfor.h"

class PeerCommand {
public:
    PeerCommand() = default;
    PeerCommand(const PeerCommand &) = delete;
    PeerCommand &operator=(const PeerCommand &) = delete;
    ~PeerCommand()
    {
        AbstractConnector::removeConnector(QStringLiteral("Command"));
        AbstractConnector::removeConnector(QStringLiteral("GlobalDcp"));
    }

    bool open()
    {
        mirror.setDatabase(&db);
        mirror.connectionString = QStringLiteral("tcp://127.0.0.1:%1").arg(peer.device.port());
        ConnectorWatch mirrorWatch;
        mirrorWatch.watch(mirror);
        AbstractConnector::appendConnector(QStringLiteral("GlobalDcp"), &mirror);
        mirror.start();
        if (!waitFor([&] { return mirrorWatch.inits == 1; }) || !mirrorWatch.success)
            return false;
        ConnectorWatch watch;
        watch.watch(command);
        command.connectionString = QStringLiteral("GlobalDcp");
        command.setReceiveTimeout(100);
        AbstractConnector::appendConnector(QStringLiteral("Command"), &command);
        command.start();
        return waitFor([&] { return watch.inits == 1; }) && watch.success;
    }

    // The card's image ids as the controller answers them.
    void setImageIds(const QList<unsigned int> &ids)
    {
        std::vector<uint8_t> bytes;
        for (unsigned int id : ids)
            bytes.insert(bytes.end(), {uint8_t(id >> 24), uint8_t(id >> 16), uint8_t(id >> 8), uint8_t(id)});
        peer.device.setBytes("SaImageList", bytes);
    }
    // The ids whose metadata was fetched since the last call.
    QList<int> fetchedIds()
    {
        QList<int> ids;
        for (const TestDevice::Exchange &e : peer.device.exchanges())
            if (e.write && e.name == "SaSelectImage") {
                int32_t v = 0;
                for (uint8_t b : e.data)
                    v = (v << 8) | b;
                ids.append(v);
            }
        peer.device.clearExchanges();
        return ids;
    }

    ScannerPeer peer;
    PropertyDatabase db;
    DcpConnector mirror;
    DcpVroCommand command;
};
