// A command layer whose controller the test plays: the mode list, the
// metadata file and mode removal, with their results and the values sent.
#pragma once

#include <cstring>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <gtest/gtest.h>

#include "dcpvrocommand.h"

// Replaces the property and file calls of the base class, so that its own logic runs against the
// fields below. A test sets the results first, calls the base class, then looks at sent, removals
// and metaDataReads.
class PlayedCommand : public DcpVroCommand {
public:
    PlayedCommand()
    {
        for (const char *name : {"ModeList", "ModeRemove"}) {
            DcpProperty p;
            p.name = QString::fromLatin1(name);
            // The fifth letter tells the two names apart: L makes ModeList a string, R makes
            // ModeRemove an integer.
            p.type = name[4] == 'L' ? DC_STRING : DC_INT;
            properties[p.name] = p;
        }
    }
    DcpProperty *findProperty(const QString &name) override
    {
        const auto it = properties.find(name);
        return it == properties.end() ? nullptr : &it.value();
    }
    int getProperty(DcpProperty *p, DCValue *v) override
    {
        if (p->name != QLatin1String("ModeList") || readResult != 0)
            return readResult;
        // The terminating NUL of the byte array is offered too: a list of 2 bytes copies 3. A
        // smaller v->len cuts the copy, which then has no NUL.
        const int n = qMin(int(v->len), modeList.size() + 1);
        memcpy(v->value.p, modeList.constData(), size_t(n));
        v->len = uint32_t(n);
        return 0;
    }
    int setProperty(const DcpProperty *p, DCValue *v) override
    {
        if (p->name == QLatin1String("ModeList")) {
            sent.append(QByteArray(static_cast<const char *>(v->value.p), int(v->len)));
            return writeResult;
        }
        removals.append(quint32(v->value.i));
        // An id without an entry in removalCodes succeeds. With code 7 entered for it,
        // lastWriteCode becomes 7 and the call returns -1.
        lastWriteCode = removalCodes.value(quint32(v->value.i), 0);
        return lastWriteCode == 0 ? 0 : -1;
    }
    int getFileToBuffer(QByteArray &buffer, const QString &remote) override
    {
        EXPECT_EQ(remote, QStringLiteral("/opt/ONetMode.xml"));
        ++metaDataReads;
        // A failed read is counted too, but leaves the caller's buffer as it was.
        if (metaDataResult == 0)
            buffer = metaData;
        return metaDataResult;
    }

    QMap<QString, DcpProperty> properties;
    QByteArray modeList;
    int readResult = 0;
    int writeResult = 0;
    QList<QByteArray> sent;
    QList<quint32> removals;
    QMap<quint32, int> removalCodes;
    QByteArray metaData;
    int metaDataResult = 0;
    int metaDataReads = 0;
};
