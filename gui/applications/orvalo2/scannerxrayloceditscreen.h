// The X-ray stations of the settings database (group "XrayLocations"): one
// station per number n, its five values under the keys
// "XrayLocations/XRayStationName_n", "XrayLocations/XRayTubeCurrent_n",
// "XrayLocations/KVP_n", "XrayLocations/ExposureTime_n" and
// "XrayLocations/ImageAndFluoroscopyAreaDoseProduct_n".
#pragma once

#include <QMap>
#include <QString>

#include "genericvaluerecord.h"

class XRayLocation
{
public:
    XRayLocation() = default;

    const QString &getName() const { return name.value; }
    const QString &getCurrent() const { return current.value; }
    const QString &getVoltage() const { return voltage.value; }
    const QString &getExposure() const { return exposure.value; }
    const QString &getDose() const { return dose.value; }

    // For the full key of a station field ("XrayLocations/KVP_3"): that
    // field's record becomes a copy of the database's record of the key.
    // A key without "_" or of another field changes nothing.
    void setValueFromDatabase(const QString &key);

    // A station made in the editor and not yet stored.
    bool isNew = false;

private:
    GenericValueRecord name;
    GenericValueRecord current;
    GenericValueRecord voltage;
    GenericValueRecord exposure;
    GenericValueRecord dose;
};

class ScannerXRayLocEditScreen
{
public:
    // Every station of the database by ascending number: each key of the
    // group whose text after its last "_" is a decimal number belongs to
    // the station of that number. Empty when none is configured.
    static QMap<int, XRayLocation> getLocations();
};
