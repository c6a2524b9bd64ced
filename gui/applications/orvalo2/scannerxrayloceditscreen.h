// The X-ray stations of the settings database (group "XrayLocations"): one
// station per number n, its five values under the keys
// "XrayLocations/XRayStationName_n", "XrayLocations/XRayTubeCurrent_n",
// "XrayLocations/KVP_n", "XrayLocations/ExposureTime_n" and
// "XrayLocations/ImageAndFluoroscopyAreaDoseProduct_n". A key created for a
// station takes its attributes (label, unit, limits) from the template of
// its field, the same key with "#" for the number.
//
// The editor "ScannerXRayLocEditScreen" lists the stations by name, one
// check box each; "ButtonNew" adds a station with the templates' defaults
// named "default X-ray <n>", "ButtonDelete" removes the checked one (never
// the last one), "ButtonEdit" opens its five values in the record screen.
// New and removed stations reach the database, through the connector
// "PropConnector", only with "ButtonOk"; "ButtonAbort" leaves without
// writing. Values of a stored station edited in the record screen are
// stored by that screen at once. It reads no parameters and closes with an
// empty result.
//
// Event-loop thread only.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include "genericvaluerecord.h"
#include "operativescreen.h"

class ScrollList;

class XRayLocation {
public:
    XRayLocation() = default;

    const QString &getName() const { return name.value; }
    const QString &getCurrent() const { return current.value; }
    const QString &getVoltage() const { return voltage.value; }
    const QString &getExposure() const { return exposure.value; }
    const QString &getDose() const { return dose.value; }

    // Keeps a fixed name (modifier 1).
    void setName(const QString &text);
    // Marks the station new and gives each field the record of its
    // template; a field without a template keeps its record.
    void fillDefault();
    // For the full key of a station field ("XrayLocations/KVP_3"): that
    // field's record becomes a copy of the database's record of the key.
    // A key without "_" or of another field changes nothing.
    void setValueFromDatabase(const QString &key);
    // Stores the station under number n: a new one by creating its five
    // keys, a stored one by updating its five records.
    void toDatabase(int n);
    // Destroys the five keys; records without an id remove nothing.
    void removeFromDatabase();
    // The five records as "GenericValueRecord" variants, in field order.
    QList<QVariant> toVariantList() const;
    // Takes exactly five records, in field order; any other count is an
    // internal error and changes nothing.
    void setRecordList(const QList<GenericValueRecord> &records);

    // A station made in the editor and not yet stored.
    bool isNew = false;

private:
    GenericValueRecord name;
    GenericValueRecord current;
    GenericValueRecord voltage;
    GenericValueRecord exposure;
    GenericValueRecord dose;
};

class ScannerXRayLocEditScreen : public OperativeScreen {
    Q_OBJECT

public:
    explicit ScannerXRayLocEditScreen(QWidget *parent = nullptr);

    // Every station of the database by ascending number: each key of the
    // group whose text after its last "_" is a decimal number belongs to
    // the station of that number. Empty when none is configured.
    static QMap<int, XRayLocation> getLocations();

    void screenInit(const QVariantMap &params) override;
    void screenChildClosed(const QVariantMap &result) override;

    virtual void createXRayLocation();
    virtual void deleteXRayLocation();
    virtual void editXRayLocation();

    const QMap<int, XRayLocation> &locations() const { return m_locations; }
    ScrollList *list() const { return m_list; }

public slots:
    // A tap on the list entry of that index.
    virtual void buttonClicked(int btnId);
    // A tap on a bar button.
    virtual void buttonClicked(const QString &id);

private:
    void createButtons();
    void checkButtons();
    void commit();

    QMap<int, XRayLocation> m_locations;
    QList<XRayLocation> m_deleted;
    int m_selected = -1;
    QMap<int, XRayLocation>::iterator itSelected;
    ScrollList *m_list = nullptr;
};
