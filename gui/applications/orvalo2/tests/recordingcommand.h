// A command layer "Command" without a controller, for the scan screens'
// tests in the process: it offers the properties the scan screens use,
// writes every write and command into calls ("Mode=49", "Start",
// "DiagAction=202", ...), fails the names the test asks to fail with their
// code, and answers reads from values the test sets ("Mode", the text
// properties, "PreviewData" with a length that may be an error code).
// Registered for the whole program on first use, since Scanner() keeps the
// first command layer it finds.
#pragma once

#include <cstring>
#include <map>

#include <QByteArray>
#include <QMap>
#include <QStringList>

#include "dcpvrocommand.h"

class RecordingCommand : public DcpVroCommand {
public:
    static RecordingCommand &instance()
    {
        static RecordingCommand *command = [] {
            auto *c = new RecordingCommand;
            AbstractConnector::appendConnector(QStringLiteral("Command"), c);
            return c;
        }();
        return *command;
    }

    void reset()
    {
        calls.clear();
        failures.clear();
        numbers.clear();
        texts.clear();
        previewLength = 0;
    }
    QString callText() const { return calls.join(QLatin1Char(' ')); }
    DcpProperty *findProperty(const QString &name) override
    {
        static const QMap<QString, PropertyType> types{{QStringLiteral("Mode"), DC_INT},
                                                       {QStringLiteral("Erasor"), DC_INT},
                                                       {QStringLiteral("CreateImage"), DC_INT},
                                                       {QStringLiteral("PreviewLength"), DC_INT},
                                                       {QStringLiteral("PreviewHeight"), DC_INT},
                                                       {QStringLiteral("DiagAction"), DC_INT},
                                                       {QStringLiteral("SaSelectImage"), DC_INT},
                                                       {QStringLiteral("Start"), DC_COMMAND},
                                                       {QStringLiteral("StopRequest"), DC_COMMAND},
                                                       {QStringLiteral("ImageMetaData"), DC_STRING},
                                                       {QStringLiteral("SaImageMetaData"), DC_STRING},
                                                       {QStringLiteral("SmActiveJob"), DC_STRING},
                                                       {QStringLiteral("SmJobRemove"), DC_STRING},
                                                       {QStringLiteral("ImageList"), DC_BUFFER},
                                                       {QStringLiteral("PreviewData"), DC_BUFFER}};
        if (!types.contains(name))
            return nullptr;
        DcpProperty &p = properties[name];
        p.name = name;
        p.type = types.value(name);
        return &p;
    }

    int setProperty(const DcpProperty *property, DCValue *value) override
    {
        if (!property)
            return -2;
        QString call = property->name;
        if (value->type == DC_STRING || value->type == DC_BUFFER)
            call += QLatin1Char('=') + QString::fromUtf8(static_cast<const char *>(value->value.p));
        else if (value->type != DC_COMMAND)
            call += QLatin1Char('=') + QString::number(value->value.i);
        // Metadata texts are long: only their name is kept.
        if (property->name.contains(QLatin1String("MetaData")))
            call = property->name;
        calls.append(call);
        if (value->type != DC_COMMAND && value->type != DC_STRING && value->type != DC_BUFFER)
            numbers[property->name] = value->value.i;
        return failures.value(property->name, 0);
    }

    int getProperty(DcpProperty *property, DCValue *value) override
    {
        if (!property)
            return -2;
        const int failure = failures.value(property->name, 0);
        if (failure != 0)
            return failure;
        if (property->name == QLatin1String("PreviewData")) {
            if (previewLength < 0)
                return previewLength;
            value->len = uint32_t(std::min<int>(previewLength, int(value->len)));
            std::memset(value->value.p, 0x80, value->len);
            return 0;
        }
        if (value->type == DC_STRING || value->type == DC_BUFFER) {
            const QByteArray text = texts.value(property->name);
            const uint32_t n = uint32_t(std::min<qsizetype>(text.size(), qsizetype(value->len) - 1));
            std::memcpy(value->value.p, text.constData(), n);
            static_cast<char *>(value->value.p)[n] = 0;
            value->len = value->type == DC_STRING ? n + 1 : n;
            return 0;
        }
        value->value.i = numbers.value(property->name, 0);
        return 0;
    }

    QStringList calls;
    QMap<QString, int> failures;
    QMap<QString, int> numbers;
    QMap<QString, QByteArray> texts;
    // The bytes a preview read hands out, or its negative code.
    int previewLength = 0;

private:
    std::map<QString, DcpProperty> properties;
};
