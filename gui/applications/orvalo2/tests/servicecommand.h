// The recording command layer of the service screens' tests: commands are
// written with their value as well ("DiagAction=2"), since the service
// actions of setOpmode and Recover travel as commands. Registered as
// "Command" on first use in place of RecordingCommand::instance().
#pragma once

#include "recordingcommand.h"

class ServiceCommand : public RecordingCommand {
public:
    static ServiceCommand &instance()
    {
        static ServiceCommand *command = [] {
            auto *c = new ServiceCommand;
            AbstractConnector::appendConnector(QStringLiteral("Command"), c);
            return c;
        }();
        return *command;
    }

    int setProperty(const DcpProperty *property, DCValue *value) override
    {
        if (!property || value->type != DC_COMMAND)
            return RecordingCommand::setProperty(property, value);
        calls.append(property->name + QLatin1Char('=') + QString::number(value->value.i));
        return failures.value(property->name, 0);
    }
};
