#include "scannerxrayloceditscreen.h"

#include <QStringList>

#include "propertydatabase.h"

void XRayLocation::setValueFromDatabase(const QString &key)
{
    const int underscore = key.lastIndexOf(QLatin1Char('_'));
    if (underscore < 0)
        return;
    const QString field = key.left(underscore);
    GenericValueRecord *record = field == QLatin1String("XrayLocations/XRayStationName") ? &name
        : field == QLatin1String("XrayLocations/XRayTubeCurrent")                    ? &current
        : field == QLatin1String("XrayLocations/KVP")                                ? &voltage
        : field == QLatin1String("XrayLocations/ExposureTime")                       ? &exposure
        : field == QLatin1String("XrayLocations/ImageAndFluoroscopyAreaDoseProduct") ? &dose
                                                                                     : nullptr;
    if (record)
        *record = PropertyDatabase::getInstance()->find(key);
}

QMap<int, XRayLocation> ScannerXRayLocEditScreen::getLocations()
{
    QMap<int, XRayLocation> locations;
    for (const QString &key : PropertyDatabase::getInstance()->allKeys(QStringLiteral("XrayLocations"))) {
        const int underscore = key.lastIndexOf(QLatin1Char('_'));
        if (underscore < 0)
            continue;
        // Digits only: the templates ("KVP_#") and signed texts name no
        // station.
        const QString suffix = key.mid(underscore + 1);
        bool ok = !suffix.isEmpty();
        for (const QChar c : suffix)
            ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const int number = ok ? suffix.toInt(&ok, 10) : 0;
        if (ok)
            locations[number].setValueFromDatabase(key);
    }
    return locations;
}
