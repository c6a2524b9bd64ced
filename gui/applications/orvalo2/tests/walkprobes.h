// What the program walks share: a second protocol client beside the
// program's own that acts as a PC, the start of a connector, and probes of
// what a screen shows.
#pragma once

#include <QAbstractButton>
#include <QStringList>
#include <QTest>

#include "abstractconnector.h"
#include "basescreen.h"
#include "commandvalues.h"
#include "dcpconnector.h"
#include "dcpvrocommand.h"
#include "propertydatabase.h"

// The PC beside the user interface: a mirror on a database of its own and a
// command object over it.
struct TestClient {
    PropertyDatabase database;
    DcpConnector mirror;
    DcpVroCommand command;

    bool connected() { return command.isConnected(); }
    int writeInt(const char *name, int value)
    {
        DCValue v = commandvalues::integer(DC_INT, value);
        return command.setProperty(command.findProperty(QString::fromLatin1(name)), &v);
    }
    int writeText(const char *name, const QByteArray &text)
    {
        DCValue v = commandvalues::bytes(DC_STRING, text, int(text.size()) + 1);
        return command.setProperty(command.findProperty(QString::fromLatin1(name)), &v);
    }
    QString value(const char *name) { return database.find(QString::fromLatin1(name)).value; }
    // The controller's state as it is now, not as last polled.
    int state()
    {
        DCValue v = commandvalues::integer(DC_INT, -1);
        return command.getProperty(command.findProperty(QStringLiteral("SystemState")), &v) == 0 ? v.value.i : -1;
    }
};

// Registers the connector under the name and starts it; true once it
// reported a good start (a minute at most).
inline bool startConnector(AbstractConnector *connector, const QString &name, const QString &connection)
{
    int done = 0;
    bool ok = false;
    // The connector thread reports; the answer is taken in this thread, by
    // its event loop (the receiver's end disconnects it).
    QObject receiver;
    QObject::connect(connector, &AbstractConnector::initDone, &receiver, [&](bool success) {
        ++done;
        ok = success;
    });
    connector->connectionString = connection;
    AbstractConnector::appendConnector(name, connector);
    connector->start();
    return QTest::qWaitFor([&] { return done > 0; }, 60000) && ok;
}

// The visible bar buttons of a screen: "<id>=<text>", "(off)" when
// disabled, joined by "|" (help and messages left out).
inline QString barButtons(BaseScreen *s)
{
    QStringList ids;
    for (QAbstractButton *b : s->findChildren<QAbstractButton *>())
        if (b->isVisible() && b->objectName().startsWith(QLatin1String("Button")) &&
            b->objectName() != QLatin1String("ButtonHelp") && b->objectName() != QLatin1String("ButtonMessages"))
            ids.append(b->objectName() + QLatin1Char('=') + b->text() +
                       (b->isEnabled() ? QString() : QStringLiteral("(off)")));
    return ids.join(QLatin1Char('|'));
}
