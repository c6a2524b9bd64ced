// The simulated controller of a program test: a `vroctrl -sim` (the Pemo or
// the Tarsel build) in a root folder of its own (its SCANNER_ROOT), its
// protocol on a port the kernel picks (start() returns once it listens
// there) and its service console on a loopback port the kernel picks, or
// switched off. It starts from the build's shipped device.ini with the
// test's changes (and short simulated times, launchController) and is stopped with SIGTERM at the end. Files the test
// wants beside the settings (modes.ini, a board's EEPROM, ...) go to
// real("/opt/...") before the start; the Pemo simulation installs its own
// /opt/ONetMode.xml unless one is there.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <string>

#include "programrun.h"

class SimController {
public:
    // The program and its shipped settings: VROCTRL_PEMO_PROGRAM with
    // PEMO_DEVICE_INI, or the Tarsel pair.
    SimController(const char *program, const char *deviceIni) : m_program(program), m_deviceIni(deviceIni) {}
    // A test that picks the build later, after files went to its root.
    SimController() = default;
    void useBuild(const char *program, const char *deviceIni)
    {
        m_program = program;
        m_deviceIni = deviceIni;
    }
    SimController(const SimController &) = delete;
    SimController &operator=(const SimController &) = delete;
    ~SimController() { stop(); }

    // The shipped device.ini as text; empty when it cannot be read.
    std::string shippedIni() const
    {
        QFile f(QString::fromUtf8(m_deviceIni ? m_deviceIni : ""));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }

    // The settings text with `key` of `section` ("[System]") set to value:
    // the key's first line from the section's heading on. Unchanged when
    // the section is not there.
    static std::string withSectionSetting(const std::string &ini, const std::string &section, const std::string &key,
                                          const std::string &value)
    {
        const size_t at = ini.find(section);
        return at == std::string::npos ? ini : ini.substr(0, at) + withSetting(ini.substr(at), key, value);
    }

    // Writes the settings (the console switched off with Port=0) as
    // /opt/device.ini, starts the controller and waits until its
    // server listens; false when a port, the file or the start failed.
    bool start(std::string ini, bool console = true)
    {
        if (!m_program || !root.isValid() || ini.empty())
            return false;
        // The console on a port the kernel picks (consolePortFileOf(root)).
        if (!console)
            ini += "\n[Console]\nPort=0\n";
        if (!QDir().mkpath(real("/opt/log")))
            return false;
        QFile out(real("/opt/device.ini"));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            out.write(ini.data(), qint64(ini.size())) != qint64(ini.size()))
            return false;
        out.close();
        const std::string dir = root.path().toStdString();
        port = 0;
        pid = launchController({m_program, "-sim"}, dir, dir + "/out.txt", &port, 60000,
                               {"PATH=/usr/bin:/bin", consoleEnv(dir)});
        return pid > 0 && port > 0;
    }
    bool startShipped(bool console = true) { return start(shippedIni(), console); }

    // SIGTERM and the wait for the end: the exit code, or -1 (killed after
    // the time-out, ended by a signal, or not running).
    int stop(int timeoutMs = 10000)
    {
        if (pid <= 0)
            return -1;
        kill(pid, SIGTERM);
        const int code = waitExit(pid, timeoutMs);
        pid = -1;
        return code;
    }

    // The real file of a controller path.
    QString real(const char *path) const { return root.path() + QString::fromUtf8(path); }
    QString real(const QString &path) const { return root.path() + path; }
    QString url() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(port); }

    // The log files, oldest generation first.
    QString log() const
    {
        QString all;
        const QDir logs(real("/opt/log"));
        for (const QString &n :
             logs.entryList({QStringLiteral("vro.log*")}, QDir::Files, QDir::Name | QDir::Reversed)) {
            QFile f(logs.filePath(n));
            if (f.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(f.readAll());
        }
        return all;
    }

    // After a failure: the folder stays and its place is told.
    void keep()
    {
        root.setAutoRemove(false);
        std::fprintf(stderr, "the controller's files stay in %s\n", root.path().toLocal8Bit().constData());
    }

    QTemporaryDir root;
    int port = 0;
    pid_t pid = -1;

private:
    const char *m_program = nullptr;
    const char *m_deviceIni = nullptr;
};
