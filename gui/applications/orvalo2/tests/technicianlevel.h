// The technician's level in the service scripts' runs: the password that
// tests/data/service/servicelevel.js types on the user level screen (it
// reads it from "test/password"), and its salted hash for "gui/
// service_password", as the device's installation stores it.
#pragma once

#include <QString>

#include "consolelogin.h"

inline const char *technicianPassword()
{
    // Letters only: the keyboard opens on them, the first in upper case.
    return "Wartung";
}

inline QString technicianPasswordHash()
{
    return QString::fromStdString(consolelogin::makePasswordHash(technicianPassword(), 1000));
}
