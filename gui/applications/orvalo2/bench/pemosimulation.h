// The Pemo controller on its simulated board for the benchmarks: its
// shipped settings with a console port of its own, in a folder of its own,
// on a free loopback port.
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>

#include "programrun.h"

struct PemoSimulation {
    pid_t pid = -1;
    int port = -1;
};

// The started controller; pid -1 when the folder, a port or the settings
// were missing.
inline PemoSimulation startPemoSimulation(const QTemporaryDir &root, const char *deviceIni, const char *program)
{
    PemoSimulation sim;
    const int consolePort = freePort();
    QFile shipped(QString::fromUtf8(deviceIni));
    if (!root.isValid() || consolePort <= 0 || !shipped.open(QIODevice::ReadOnly))
        return sim;
    const std::string ini = shipped.readAll().toStdString() + "\n[Console]\nPort=" + std::to_string(consolePort) + "\n";
    QDir().mkpath(root.filePath(QStringLiteral("opt")));
    QFile out(root.filePath(QStringLiteral("opt/device.ini")));
    if (!out.open(QIODevice::WriteOnly) || out.write(ini.data(), qint64(ini.size())) != qint64(ini.size()))
        return sim;
    out.close();
    const std::string dir = root.path().toStdString();
    sim.pid = launchController({program, "-sim"}, dir, dir + "/out.txt", &sim.port);
    return sim;
}
