/*
 * Turns the "ObjectEnable" settings into a list of switches, hands it to the record screen and
 * waits for that screen to close. The object selection manager supplies the labels beforehand and
 * reloads its filter afterwards.
 */
#include "scannerobjectselectionfilter.h"

#include "genericvaluerecord.h"
#include "propertydatabase.h"
#include "scannerobjectselectionmanager.h"
#include "screenmanager.h"

REGISTER_SCREEN(ScannerObjectSelectionFilter)

namespace {

const QString RecordScreen = QStringLiteral("GenericValueRecordScreen");

} // namespace

ScannerObjectSelectionFilter::ScannerObjectSelectionFilter(QWidget *parent) : OperativeScreen(parent) {}

QString ScannerObjectSelectionFilter::getScreenHeadline() const
{
    return QString();
}

void ScannerObjectSelectionFilter::screenInit(const QVariantMap &params)
{
    // Markers are not set on this screen: it is never seen.
    Q_UNUSED(params);
    PropertyDatabase *db = PropertyDatabase::getInstance();
    const ScannerObjectSelectionManager *objects = ScannerObjectSelectionManager::getInstance();
    QList<GenericValueRecord> records;
    const QStringList keys = db->allKeys(QStringLiteral("ObjectEnable"));
    for (const QString &key : keys) {
        GenericValueRecord record = db->find(key);
        bool ok = false;
        // ok tells a real number from other text, which also converts to 0 but is listed.
        const int value = record.value.toInt(&ok, 10);
        if (ok && value != 0 && value != 1)
            continue;
        record.pattern = QStringLiteral("[0-1]");
        record.initAnnouncement();
        // The part of the key after the last "/" is the object's reference; getObjectName returns
        // it unchanged when no area names it.
        record.label = objects->getObjectName(key.section(QLatin1Char('/'), -1));
        records.append(record);
    }
    parameters.insert(QStringLiteral("records"), QVariant::fromValue(records));
    openScreen(RecordScreen, parameters);
}

void ScannerObjectSelectionFilter::screenChildClosed(const QVariantMap &result)
{
    // Another child closing does not touch the filter, but this screen closes in either case.
    if (result.value(QStringLiteral("screenname")).toString() == RecordScreen)
        ScannerObjectSelectionManager::getInstance()->loadObjectFilter();
    closeScreen(result);
}
